import { describe, expect, it } from 'vitest'
import { useAuth } from '../src/composables/useAuth.js'
import { useCrypt } from '../src/composables/useCrypt.js'
import { createServiceClient } from '../src/service/client.js'
import { BASE, answer, dropped, fakeService, json } from './service-fake.js'
import { fakeStores } from './store-fake.js'

const crypt = useCrypt({ passphrase: 'k3y0abcd' })
const keyAnswer = { v2ray_key: 'uuid-1', user: { telegram_username: 'tag', first_name: 'Иван' }, config: null }

function login(replies, initial) {
  const service = fakeService(...replies)
  const stores = fakeStores(initial)
  const auth = useAuth({
    client: createServiceClient({ baseURL: BASE, fetch: service.fetch }),
    crypt,
    openStore: stores.openStore,
  })
  return { auth, service, stores }
}

describe('authUser', () => {
  it('stores the record for an accepted key and answers true', async () => {
    const { auth, service, stores } = login([json(keyAnswer)], { autostart: false })
    await expect(auth.authUser(' MyKey ')).resolves.toBe(true)
    expect(service.requests).toEqual([
      { url: `${BASE}/keys/%20MyKey%20`, method: 'GET', headers: { 'access-control-allow-origin': '*' } },
    ])
    expect(stores.calls).toEqual(['open store.bin', 'set data', 'save', 'close'])
    expect(crypt.decrypt(stores.saved().data)).toEqual({
      authKey: ' MyKey ', v2rayKey: 'uuid-1', tgTag: 'tag', tgUsername: 'Иван', config: {},
    })
    expect(stores.saved().autostart).toBe(false)
  })

  it.each([
    ['an unknown key', [answer(404, '{"detail":"no key"}')]],
    ['a dropped connection, twice', [dropped(), dropped()]],
    ['503, twice', [answer(503, ''), answer(503, '')]],
    ['text/html', [answer(200, '<html></html>', 'text/html')]],
    ['an empty body', [answer(200, '')]],
    ['null', [answer(200, 'null')]],
  ])('%s answers false and leaves the store alone', async (_, replies) => {
    const { auth, stores } = login(replies, { data: 'old' })
    await expect(auth.authUser('k')).resolves.toBe(false)
    expect(stores.calls).toEqual([])
    expect(stores.value('data')).toBe('old')
  })

  it('a key that cannot be a path segment answers false without a request', async () => {
    const { auth, service } = login([])
    await expect(auth.authUser('..')).resolves.toBe(false)
    expect(service.requests).toEqual([])
  })

  it('logs in after one 503', async () => {
    const { auth, service } = login([answer(503, ''), json(keyAnswer)])
    await expect(auth.authUser('k')).resolves.toBe(true)
    expect(service.requests).toHaveLength(2)
  })

  it('an answer without user raises and stores nothing', async () => {
    const { auth, stores } = login([json({ v2ray_key: 'u', config: {} })], { data: 'old' })
    await expect(auth.authUser('k')).rejects.toThrow('no user')
    expect(stores.calls).toEqual([])
  })

  it.each(['open store.bin', 'set data', 'save'])('a failing "%s" raises', async (step) => {
    const { auth, stores } = login([json(keyAnswer)])
    stores.fail(step)
    await expect(auth.authUser('k')).rejects.toMatch(/failed/)
  })
})

describe('hasStoredLogin', () => {
  const stored = (record) => ({ data: crypt.encrypt(record) })
  it.each([
    ['a record with a key', stored({ authKey: 'k', config: {} }), true],
    ['a record with an empty key', stored({ authKey: '', config: {} }), false],
    ['a record without a key', stored({ v2rayKey: 'u' }), false],
    ['no record', {}, false],
    ['an empty text', { data: '' }, false],
    ['null', { data: null }, false],
    ['a record under another passphrase', { data: useCrypt({ passphrase: 'other123' }).encrypt({ authKey: 'k' }) }, false],
    ['damaged text', { data: 'U2FsdGVkX1+garbage' }, false],
  ])('%s: %s', async (_, initial, expected) => {
    const { auth } = login([], initial)
    await expect(auth.hasStoredLogin()).resolves.toBe(expected)
  })

  it('a store that cannot be opened is no login', async () => {
    const { auth, stores } = login([])
    stores.fail('open store.bin')
    await expect(auth.hasStoredLogin()).resolves.toBe(false)
  })
})
