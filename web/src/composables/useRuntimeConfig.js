import { inject } from 'vue'
import { CONFIG_GLOBAL } from '../config-global.js'

const configKey = Symbol('runtime-config')

const required = {
  public: ['key', 'BASE_URL'],
  app: ['baseURL', 'buildId', 'buildAssetsDir', 'cdnURL'],
}

// Reads and checks the configuration; a document without it cannot run the interface, so
// a missing or malformed one stops the start at once instead of failing later in a page.
export function readRuntimeConfig(scope = globalThis) {
  const config = scope?.[CONFIG_GLOBAL]?.config
  if (!config || typeof config !== 'object') {
    throw new Error('run-time configuration is missing from the page document')
  }
  for (const [group, keys] of Object.entries(required)) {
    for (const key of keys) {
      if (typeof config[group]?.[key] !== 'string') {
        throw new Error(`run-time configuration lacks ${group}.${key}`)
      }
    }
  }
  return deepFreeze(structuredClone(config))
}

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze)
    Object.freeze(value)
  }
  return value
}

export function provideRuntimeConfig(app, config) {
  app.provide(configKey, config)
}

export function useRuntimeConfig() {
  const config = inject(configKey, null)
  if (!config) throw new Error('useRuntimeConfig() called outside the application')
  return config
}
