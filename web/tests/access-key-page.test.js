import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory } from 'vue-router'
import IndexPage from '../src/pages/index.vue'
import { createAppRouter } from '../src/router/index.js'
import { provideRuntimeConfig } from '../src/composables/useRuntimeConfig.js'
import { useCrypt } from '../src/composables/useCrypt.js'
import { channelHandle, channelUrl, keyBotUrl, serviceBaseUrl } from '../src/settings.js'
import { answer, dropped, fakeService, json } from './service-fake.js'
import { installStoreBridge } from './support/store-bridge.js'
import { removeFakeBridge } from './support/fake-bridge.js'

const PASSPHRASE = 'k3y0abcd'
const crypt = useCrypt({ passphrase: PASSPHRASE })
const config = { public: { key: PASSPHRASE, BASE_URL: '' }, app: { baseURL: '/' } }
const keyAnswer = { v2ray_key: 'uuid-1', user: { telegram_username: 'tag', first_name: 'Иван' }, config: { name: 'c1', args: [] } }

let service
let bridge

async function openPage(stored = {}, ...replies) {
  bridge = installStoreBridge(stored)
  service = fakeService(...replies)
  vi.stubGlobal('fetch', service.fetch)
  const router = createAppRouter(createMemoryHistory())
  router.push('/')
  await router.isReady()
  const wrapper = mount(IndexPage, {
    global: { plugins: [router, { install: (app) => provideRuntimeConfig(app, config) }] },
  })
  await flushPromises()
  const round = () => wrapper.find('button.circle')
  return {
    wrapper,
    router,
    round,
    field: wrapper.find('input'),
    path: () => router.currentRoute.value.path,
    async press() {
      await round().trigger('click')
      await flushPromises()
    },
  }
}

const keyUrl = (segment) => `${serviceBaseUrl}/keys/${segment}`

// Loaded once ahead, so a navigation to the main screen settles within one flush.
beforeAll(() => import('../src/pages/fucker.vue'))
afterEach(() => {
  vi.unstubAllGlobals()
  removeFakeBridge()
})

describe('the access-key screen', () => {
  it('shows the title, the key block and the button row', async () => {
    const { wrapper, field, round } = await openPage()
    expect(wrapper.findAll('.title .label').map((l) => l.text())).toEqual(['Открываем доступ', 'к Discord'])
    expect(wrapper.find('.key .caption').text()).toBe('Ключ доступа')
    expect(field.attributes('placeholder')).toBe('Введите ключ')
    const row = wrapper.find('.actions').element.children
    expect([...row].map((e) => e.textContent)).toEqual([`@${channelHandle}`, 'Получить ключ', ''])
    expect(row[1].className).toMatch(/\bbutton primary fill\b/)
    expect(round().find('svg').attributes()).toMatchObject({ width: '13', height: '13' })
  })

  it.each([
    ['', true], [' ', false], ['k', false],
  ])('the round button with %j typed is disabled: %s', async (text, disabled) => {
    const { field, round } = await openPage()
    await field.setValue(text)
    expect(round().element.disabled).toBe(disabled)
  })

  it('logs in with the key exactly as typed and goes on to the main screen', async () => {
    const { field, press, path } = await openPage({ autostart: true }, json(keyAnswer))
    await field.setValue(' AbC ключ/1 ')
    await press()
    expect(service.requests).toEqual([
      { url: keyUrl('%20AbC%20%D0%BA%D0%BB%D1%8E%D1%87%2F1%20'), method: 'GET', headers: { 'access-control-allow-origin': '*' } },
    ])
    expect(bridge.names()).toEqual(['plugin:store|create_store', 'plugin:store|get',
      'plugin:resources|close', 'plugin:store|create_store', 'plugin:store|set',
      'plugin:store|save', 'plugin:resources|close'])
    expect(bridge.calls[3][1]).toEqual({ path: 'store.bin' })
    expect(bridge.saved).toHaveLength(1)
    expect(bridge.saved[0].autostart).toBe(true)
    expect(crypt.decrypt(bridge.saved[0].data)).toEqual({
      authKey: ' AbC ключ/1 ', v2rayKey: 'uuid-1', tgTag: 'tag', tgUsername: 'Иван', config: { name: 'c1', args: [] },
    })
    expect(path()).toBe('/fucker')
  })

  it('Enter in an empty field still checks, with an empty key segment', async () => {
    const { wrapper, path } = await openPage({}, answer(404, '{}'))
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(service.requests.map((r) => r.url)).toEqual([keyUrl('')])
    expect(path()).toBe('/')
  })

  it('logs in after one 503, repeating the request once', async () => {
    const { field, press, path } = await openPage({}, answer(503, ''), json(keyAnswer))
    await field.setValue('k')
    await press()
    expect(service.requests).toHaveLength(2)
    expect(path()).toBe('/fucker')
  })

  it.each([
    ['an unknown key', [answer(404, '{"detail":"unknown"}')]],
    ['a dropped connection, twice', [dropped(), dropped()]],
    ['500, twice', [answer(500, ''), answer(500, '')]],
    ['200 with text/html', [answer(200, '<!doctype html><p>hi', 'text/html')]],
    ['200 with an empty body', [answer(200, '')]],
    ['200 with null', [answer(200, 'null')]],
  ])('%s: no navigation, nothing stored, the round button red until the next keystroke', async (_, replies) => {
    const { field, round, press, path } = await openPage({ data: 'kept' }, ...replies)
    await field.setValue('k')
    await press()
    expect(path()).toBe('/')
    expect(bridge.names()).not.toContain('plugin:store|set')
    expect(bridge.value('data')).toBe('kept')
    expect(round().classes()).toContain('error')
    expect(field.element.value).toBe('k')
    await field.setValue('kx')
    expect(round().classes()).not.toContain('error')
  })

  it.each([
    ['an answer without user', [json({ v2ray_key: 'u', config: {} })], null],
    ['a failing store write', [json(keyAnswer)], 'plugin:store|set'],
    ['a failing save', [json(keyAnswer)], 'plugin:store|save'],
  ])('%s: no navigation and no red button', async (_, replies, failing) => {
    const { field, round, press, path } = await openPage({}, ...replies)
    if (failing) bridge.fail(failing)
    await field.setValue('k')
    await press()
    expect(path()).toBe('/')
    expect(round().classes()).not.toContain('error')
    expect(bridge.saved).toEqual([])
  })

  it('two presses while a check runs: both checks run to their end', async () => {
    let release
    const held = new Promise((resolve) => { release = resolve })
    const { field, press, path, round } = await openPage({},
      async () => { await held; return json(keyAnswer)() }, answer(404, '{}'))
    await field.setValue('k')
    await press()
    await press()
    expect(service.requests).toHaveLength(2)
    expect(round().classes()).toContain('error')
    release()
    await flushPromises()
    expect(bridge.saved).toHaveLength(1)
    expect(path()).toBe('/fucker')
  })

  it.each([
    ['the channel link', (w) => w.find('a.link'), channelUrl],
    ['"Получить ключ"', (w) => w.find('button.fill'), keyBotUrl],
  ])('%s opens its address through the shell and leaves the screen as it is', async (_, find, address) => {
    const { wrapper, path } = await openPage()
    await find(wrapper).trigger('click')
    await flushPromises()
    expect(bridge.calls.at(-1)).toEqual(['plugin:shell|open', { path: address }])
    expect(service.requests).toEqual([])
    expect(path()).toBe('/')
  })

  it('a refused open changes nothing', async () => {
    const { wrapper, path } = await openPage()
    bridge.fail('plugin:shell|open')
    await wrapper.find('a.link').trigger('click')
    await flushPromises()
    expect(path()).toBe('/')
  })
})

describe('set-up with a stored record', () => {
  const other = useCrypt({ passphrase: 'other123' })
  it.each([
    ['a record with an access key', { data: crypt.encrypt({ authKey: 'k', config: {} }) }, '/fucker'],
    ['a record with an empty access key', { data: crypt.encrypt({ authKey: '', config: {} }) }, '/'],
    ['a record without an access key', { data: crypt.encrypt({ v2rayKey: 'u', config: {} }) }, '/'],
    ['an empty text', { data: '' }, '/'],
    ['no record', {}, '/'],
    ['a record under another passphrase', { data: other.encrypt({ authKey: 'k' }) }, '/'],
    ['damaged text', { data: 'U2FsdGVkX19nb25l' }, '/'],
  ])('%s: the screen ends on %s', async (_, stored, where) => {
    const { path } = await openPage(stored)
    expect(bridge.calls[0]).toEqual(['plugin:store|create_store', { path: 'store.bin' }])
    expect(bridge.calls[1]).toEqual(['plugin:store|get', { rid: 0, key: 'data' }])
    expect(path()).toBe(where)
  })

  it('a record that does not decrypt is overwritten by the next login', async () => {
    const { field, press, path } = await openPage({ data: other.encrypt({ authKey: 'old' }) }, json(keyAnswer))
    await field.setValue('new')
    await press()
    expect(path()).toBe('/fucker')
    expect(crypt.decrypt(bridge.value('data')).authKey).toBe('new')
  })
})
