import { fileURLToPath } from 'node:url'
import { resolve } from 'node:path'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { pageDocument } from './vite-plugins/page-document.js'
import { logoAsset } from './vite-plugins/logo-asset.js'

const webRoot = fileURLToPath(new URL('.', import.meta.url))
const assetsDir = 'assets'
// The C++ build passes its own output folder; a plain `npm run build:web` lands in web/dist.
const outDir = process.env.VELTOR_WEB_OUT ? resolve(process.env.VELTOR_WEB_OUT) : resolve(webRoot, 'dist')

export default defineConfig({
  root: webRoot,
  base: '/',
  plugins: [
    vue(),
    pageDocument({ settingsFile: resolve(webRoot, '../settings.json'), assetsDir }),
    logoAsset({ file: process.env.VELTOR_LOGO && resolve(process.env.VELTOR_LOGO) }),
  ],
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    root: webRoot,
    environment: 'jsdom',
    include: ['tests/**/*.test.js', 'src/framework/tests/**/*.test.js'],
  },
})
