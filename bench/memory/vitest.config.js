// Runs the main screen's memory benchmark in the web tests' set-up (Vue files, jsdom), with
// the collector exposed so that each sample is taken after a full collection.
import { fileURLToPath } from 'node:url'
import { defineConfig, mergeConfig } from 'vite'
import base from '../../web/vite.config.js'

export default mergeConfig(base, defineConfig({
  test: {
    include: [fileURLToPath(new URL('./main-screen-hour.memory.js', import.meta.url))],
    execArgv: ['--expose-gc'],
    testTimeout: 600000,
  },
}))
