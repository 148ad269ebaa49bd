import { describe, expect, it } from 'vitest'
import { hasAccessKey, userRecordFromAnswer } from '../src/composables/userRecord.js'
import { readUserRecord, writeUserRecord } from '../src/composables/userRecordStore.js'
import { useCrypt } from '../src/composables/useCrypt.js'
import { fakeStores } from './store-fake.js'

const config = { name: 'Общий', args: ['--new'], weight: 3 }
const full = {
  v2ray_key: 'uuid-1',
  user: { telegram_username: 'tag', first_name: 'Иван', id: 9 },
  config,
  unrelated: true,
}

describe('the record built from a key answer', () => {
  it('takes its fields in order and the configuration whole', () => {
    expect(JSON.stringify(userRecordFromAnswer('Key 1', full))).toBe(
      '{"authKey":"Key 1","v2rayKey":"uuid-1","tgTag":"tag","tgUsername":"Иван",'
      + '"config":{"name":"Общий","args":["--new"],"weight":3}}')
  })

  it.each([
    ['no first_name', { ...full, user: { telegram_username: 'tag' } },
      '{"authKey":"k","v2rayKey":"uuid-1","tgTag":"tag","config":{"name":"Общий","args":["--new"],"weight":3}}'],
    ['no v2ray_key nor names', { user: {}, config }, '{"authKey":"k","config":{"name":"Общий","args":["--new"],"weight":3}}'],
    ['null names', { v2ray_key: null, user: { telegram_username: null, first_name: null } },
      '{"authKey":"k","v2rayKey":null,"tgTag":null,"tgUsername":null,"config":{}}'],
  ])('%s', (_, answer, text) => {
    expect(JSON.stringify(userRecordFromAnswer('k', answer))).toBe(text)
  })

  it.each([
    ['missing', {}], ['null', { config: null }], ['false', { config: false }],
    ['0', { config: 0 }], ['empty text', { config: '' }],
  ])('a config that is %s becomes an empty object', (_, part) => {
    expect(userRecordFromAnswer('k', { user: {}, ...part }).config).toEqual({})
  })

  it.each([
    ['no user', { v2ray_key: 'u' }], ['a null user', { user: null }], ['a text user', { user: 'name' }],
    ['an answer that is not an object', [1, 2]], ['false', false],
  ])('%s gives no record', (_, answer) => {
    expect(userRecordFromAnswer('k', answer)).toBeNull()
  })

  it.each([
    [{ authKey: 'k' }, true], [{ authKey: ' ' }, true],
    [{ authKey: '' }, false], [{}, false], [{ authKey: null }, false], [null, false],
  ])('%j has an access key: %s', (record, expected) => {
    expect(hasAccessKey(record)).toBe(expected)
  })
})

describe('the record in the store', () => {
  const crypt = useCrypt({ passphrase: 'k3y0abcd' })
  const record = userRecordFromAnswer('Ключ', full)

  it('is written encrypted under "data" of store.bin, and saved, in that order', async () => {
    const stores = fakeStores({ autostart: true })
    await writeUserRecord(record, { crypt, openStore: stores.openStore })
    expect(stores.calls).toEqual(['open store.bin', 'set data', 'save', 'close'])
    expect(stores.saved().autostart).toBe(true)
    expect(stores.saved().data).toMatch(/^U2FsdGVkX1/)
    expect(crypt.decrypt(stores.saved().data)).toEqual(record)
    await expect(readUserRecord({ crypt, openStore: stores.openStore })).resolves.toEqual(record)
  })

  it.each([undefined, null, ''])('a stored %j is no record', async (value) => {
    const stores = fakeStores(value === undefined ? {} : { data: value })
    await expect(readUserRecord({ crypt, openStore: stores.openStore })).resolves.toBeNull()
    expect(stores.calls).toEqual(['open store.bin', 'get data', 'close'])
  })

  it('a text written under another passphrase raises', async () => {
    const stores = fakeStores({ data: useCrypt({ passphrase: 'other123' }).encrypt(record) })
    await expect(readUserRecord({ crypt, openStore: stores.openStore })).rejects.toThrow()
  })

  it.each(['open store.bin', 'set data', 'save'])('a failing "%s" fails the write', async (step) => {
    const stores = fakeStores()
    stores.fail(step)
    await expect(writeUserRecord(record, { crypt, openStore: stores.openStore })).rejects.toMatch(/failed/)
    expect(stores.saved()).toBeUndefined()
  })

  it('releases its handle after a failed save too', async () => {
    const stores = fakeStores()
    stores.fail('save')
    await expect(writeUserRecord(record, { crypt, openStore: stores.openStore })).rejects.toMatch(/failed/)
    expect(stores.calls).toEqual(['open store.bin', 'set data', 'save', 'close'])
  })

  it('a handle that cannot be released fails neither the write nor the read', async () => {
    const stores = fakeStores()
    stores.fail('close')
    await writeUserRecord(record, { crypt, openStore: stores.openStore })
    await expect(readUserRecord({ crypt, openStore: stores.openStore })).resolves.toEqual(record)
  })
})
