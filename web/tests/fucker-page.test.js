// The main screen page as the user meets it, over the bridge and fetch seams: the real record
// cipher, store wrapper and service client, a fake native side and a fake service.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import FuckerPage from '../src/pages/fucker.vue'
import { useCrypt } from '../src/composables/useCrypt.js'
import { provideRuntimeConfig } from '../src/composables/useRuntimeConfig.js'
import { sharedState } from '../src/composables/useSharedState.js'
import { serviceBaseUrl } from '../src/settings.js'
import { named, userRecord } from './support/main-screen-world.js'

const PASSPHRASE = 'k3y0abcd'
const crypt = useCrypt({ passphrase: PASSPHRASE, random: globalThis.crypto })
const runtimeConfig = {
  public: { key: PASSPHRASE, BASE_URL: '' },
  app: { baseURL: '/', buildId: 'b', buildAssetsDir: '/assets/', cdnURL: '' },
}

let native
let requests

// The native side: the store commands over one map, and the program's own commands, each
// checker answering after 3 s with the verdict given for its configuration's name.
function fakeNative({ record, verdicts = {} }) {
  const store = new Map([['data', crypt.encrypt(record)]])
  const calls = []
  globalThis.__VELTOR_INTERNALS__ = {
    invoke: async (name, args) => {
      calls.push([name, args])
      if (name === 'plugin:store|create_store') return 7
      if (name === 'plugin:store|get') return store.get(args.key) ?? null
      if (name === 'plugin:store|set') { store.set(args.key, args.value); return null }
      if (name === 'start_checker') {
        return new Promise((resolve) => setTimeout(() => resolve(verdicts[args.configToCheck?.name] ?? false), 3000))
      }
      return null
    },
    registerChannel: () => 1,
    unregisterChannel: () => {},
  }
  return { calls, store, commands: () => calls.map(([name]) => name).filter((n) => !n.startsWith('plugin:store')) }
}

function fakeFetch(routes) {
  requests = []
  vi.stubGlobal('fetch', async (url, options = {}) => {
    const path = String(url).slice(serviceBaseUrl.length)
    requests.push({ method: options.method ?? 'GET', path, headers: Object.fromEntries(new Headers(options.headers ?? {})) })
    const body = routes[`${options.method ?? 'GET'} ${path}`]
    return body === undefined
      ? new Response('', { status: 404 })
      : new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } })
  })
}

async function mountPage(options) {
  native = fakeNative(options)
  fakeFetch(options.routes ?? {})
  const wrapper = mount(FuckerPage, {
    global: { plugins: [sharedState, { install: (app) => provideRuntimeConfig(app, runtimeConfig) }] },
  })
  await flushPromises()
  return wrapper
}

const step = async (ms) => { await vi.advanceTimersByTimeAsync(ms); await flushPromises() }
const button = (wrapper, text) => wrapper.findAll('button').find((b) => b.text() === text)
const texts = (wrapper) => wrapper.findAll('h1, p').map((node) => node.text())
const picture = (wrapper) => wrapper.find('img').attributes('src')

beforeEach(() => { vi.useFakeTimers() })
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  delete globalThis.__VELTOR_INTERNALS__
})

describe('main screen page', () => {
  it('resizes the window and shows the idle view with the profile once the record is read', async () => {
    const wrapper = await mountPage({ record: userRecord() })
    expect(native.calls[0]).toEqual(['plugin:window|set_size', { label: 'main', value: { width: 275, height: 308 } }])
    expect(wrapper.find('[data-view]').attributes('data-view')).toBe('idle')
    expect(texts(wrapper)).toEqual(['Запустить'])
    expect(wrapper.findAll('.toggleContainer button').map((b) => b.text())).toEqual(['Основной метод', 'Veltor метод'])
    expect(wrapper.findAll('.profile span').map((span) => span.text())).toEqual(['Name', '@tag', 'LifeTime', 'subscription'])
    wrapper.unmount()
  })

  it('finds B after the stored one and A fail, stores and binds it, then offers the restart', async () => {
    const wrapper = await mountPage({
      record: userRecord({ config: named('S') }),
      verdicts: { B: true },
      routes: { 'GET /configs/all': [named('A'), named('B')], 'POST /configs/B/bind': { ok: true } },
    })
    await wrapper.find('.start').trigger('click')
    expect(texts(wrapper)[0]).toBe('Подбираем метод...')
    expect(texts(wrapper)[1]).toHaveLength(7)
    expect(['/gif/wait1.gif', '/gif/wait2.gif']).toContain(picture(wrapper))
    expect(button(wrapper, 'Отменить')).toBeTruthy()

    await step(3000)
    expect(texts(wrapper)).toEqual(['Подбираем метод...', 'A'])
    await step(3000)
    expect(texts(wrapper)).toEqual(['Этот не подходит...', 'Попробуем другой...'])
    expect(['/gif/error1.gif', '/gif/error2.gif']).toContain(picture(wrapper))
    await step(3000)
    expect(texts(wrapper)).toEqual(['B', 'Этот метод подошел, перезапустить Discord?'])
    expect(['/gif/success1.gif', '/gif/success2.gif']).toContain(picture(wrapper))
    expect(crypt.decrypt(native.store.get('data')).config).toEqual(named('B'))
    expect(requests.at(-1)).toEqual({ method: 'POST', path: '/configs/B/bind', headers: { authorization: 'ACCESS-1' } })

    await button(wrapper, 'Давайте').trigger('click')
    expect(native.commands().at(-1)).toBe('restart_discord')
    expect(wrapper.find('[data-view]').attributes('data-view')).toBe('idle')
    expect(texts(wrapper)).toEqual(['00:00:05'])  // running since 3.7 s, found at 9 s
    wrapper.unmount()
  })

  it('offers the proxy method when nothing passes and starts it with the record\'s key', async () => {
    const wrapper = await mountPage({ record: userRecord(), routes: { 'GET /keys/ACCESS-1': { config: null }, 'GET /configs/all': [] } })
    await wrapper.find('.start').trigger('click')
    await step(0)
    expect(texts(wrapper)).toEqual(['Основной метод блокировки недействителен в вашем случае.', 'Включить veltor метод?'])
    await button(wrapper, 'Включить').trigger('click')
    expect(native.calls.filter(([name]) => name === 'fuck_discord')).toEqual([['fuck_discord', { uuid: 'uuid-1' }]])
    expect(wrapper.find('[data-view]').attributes('data-view')).toBe('idle')
    expect(wrapper.find('.toggleContainer .active').text()).toBe('Veltor метод')
    expect(wrapper.find('.progress').exists()).toBe(true)
    wrapper.unmount()
  })

  it('shows the proxy-started view for the proxy method', async () => {
    const wrapper = await mountPage({ record: userRecord() })
    await wrapper.findAll('.toggleContainer button')[1].trigger('click')
    await wrapper.find('.start').trigger('click')
    expect(texts(wrapper)).toEqual(['Veltor', 'Метод запущен, перезапустить Discord?'])
    expect(picture(wrapper)).toBe('/gif/success2.gif')
    await button(wrapper, 'Я сам').trigger('click')
    expect(texts(wrapper)).toEqual(['Запускаем...'])
    expect(wrapper.find('.start').attributes('disabled')).toBeDefined()
    await step(3700)
    expect(texts(wrapper)).toEqual(['00:00:00'])
    expect(wrapper.find('.start').classes()).toContain('circle-alternative')
    await step(1000)
    expect(texts(wrapper)).toEqual(['00:00:01'])
    wrapper.unmount()
  })

  it('leaves no timer behind once unmounted', async () => {
    const wrapper = await mountPage({ record: userRecord({ config: named('S') }), routes: { 'GET /configs/all': [named('A')] } })
    await wrapper.find('.start').trigger('click')
    await step(4000)
    wrapper.unmount()
    await step(10_000)
    expect(vi.getTimerCount()).toBe(0)
  })
})
