// The component gallery as one script and one style sheet that a test places into the real
// program's page: nothing of it enters the shipped interface.
import { resolve } from 'node:path'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  root: import.meta.dirname,
  plugins: [vue()],
  define: { 'process.env.NODE_ENV': '"production"' },
  build: {
    outDir: resolve(process.env.VELTOR_GALLERY_OUT ?? resolve(import.meta.dirname, 'dist')),
    emptyOutDir: true,
    cssCodeSplit: false,
    reportCompressedSize: false,
    lib: {
      entry: resolve(import.meta.dirname, 'main.js'),
      name: 'VeltorGallery',
      formats: ['iife'],
      fileName: () => 'gallery.js',
      cssFileName: 'gallery',
    },
  },
})
