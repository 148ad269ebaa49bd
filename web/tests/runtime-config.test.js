import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { JSDOM } from 'jsdom'
import {
  provideRuntimeConfig,
  readRuntimeConfig,
  useRuntimeConfig,
} from '../src/composables/useRuntimeConfig.js'
import { configScript, makeRuntimeConfig, scriptSafeJson } from '../vite-plugins/runtime-config.js'

const settings = { store_passphrase: 'k3y0abcd', service_base_url: 'https://service.test' }
const build = { buildId: '00000000-0000-4000-8000-000000000000', buildAssetsDir: '/assets/' }

// Runs the document's inline script in a fresh window, as the page does at start.
function publish(config) {
  const dom = new JSDOM(`<body><script>${configScript(config)}</script></body>`, { runScripts: 'dangerously' })
  return dom.window
}

describe('run-time configuration', () => {
  it('takes the passphrase from the settings and leaves BASE_URL empty', () => {
    expect(makeRuntimeConfig(settings, build)).toEqual({
      public: { key: 'k3y0abcd', BASE_URL: '' },
      app: { baseURL: '/', buildId: build.buildId, buildAssetsDir: '/assets/', cdnURL: '' },
    })
  })

  it.each([
    [{ service_base_url: 'https://service.test' }, 'store_passphrase'],
    [{ store_passphrase: '' }, 'store_passphrase'],
    [{ store_passphrase: 'k3y' }, 'store_passphrase'],
    [{ store_passphrase: 'K3Y0ABCD' }, 'store_passphrase'],
    [{ store_passphrase: 'k3y0abcd9' }, 'store_passphrase'],
  ])('refuses settings %j', (bad, name) => {
    expect(() => makeRuntimeConfig(bad, build)).toThrow(name)
  })

  it('reaches the interface unchanged through the inline script', () => {
    const config = makeRuntimeConfig(settings, build)
    expect(readRuntimeConfig(publish(config))).toEqual(config)
  })

  it('keeps markup in a value from breaking out of the script element', () => {
    const hostile = '</script><script>window.pwned=1</script><!--\u2028&'
    const config = makeRuntimeConfig(settings, build)
    config.public.key = hostile
    const window = publish(config)
    expect(window.pwned).toBeUndefined()
    expect(readRuntimeConfig(window).public.key).toBe(hostile)
    expect(scriptSafeJson(config)).not.toMatch(/[<>&\u2028\u2029]/)
  })

  const valid = () => makeRuntimeConfig(settings, build)
  it.each([
    ['no global', {}],
    ['no config', { __VELTOR__: {} }],
    ['no public group', { __VELTOR__: { config: { app: valid().app } } }],
    ['key not text', { __VELTOR__: { config: { ...valid(), public: { key: 1, BASE_URL: '' } } } }],
    ['no buildAssetsDir', { __VELTOR__: { config: { ...valid(), app: { ...valid().app, buildAssetsDir: undefined } } } }],
  ])('rejects a document with %s', (_case, scope) => {
    expect(() => readRuntimeConfig(scope)).toThrow(/run-time configuration/)
  })

  it('cannot be changed by a component that reads it', () => {
    const source = { __VELTOR__: { config: valid() } }
    const config = readRuntimeConfig(source)
    expect(() => { config.public.key = 'other' }).toThrow(TypeError)
    source.__VELTOR__.config.public.key = 'changed later'
    expect(config.public.key).toBe('k3y0abcd')
  })

  it('is given to components through useRuntimeConfig', () => {
    const config = readRuntimeConfig({ __VELTOR__: { config: valid() } })
    const Reader = defineComponent({ setup: () => () => h('p', useRuntimeConfig().app.buildId) })
    const wrapper = mount(Reader, {
      global: { plugins: [{ install: (app) => provideRuntimeConfig(app, config) }] },
    })
    expect(wrapper.text()).toBe(build.buildId)
    expect(() => mount(Reader)).toThrow(/outside the application/)
  })
})
