import { describe, expect, it } from 'vitest'
import { REPEATED_STATUSES, ServiceError, createServiceClient } from '../src/service/client.js'
import { BASE, answer, cutShort, dropped, fakeService, json } from './service-fake.js'

const user = { v2ray_key: 'uuid-1', user: { telegram_username: 'tag', first_name: 'Имя' } }

function client(...queue) {
  const service = fakeService(...queue)
  return { api: createServiceClient({ baseURL: BASE, fetch: service.fetch }), requests: service.requests }
}

describe('service requests', () => {
  it.each([
    ['loginWithKey', ['abc'], 'GET', '/keys/abc', { 'access-control-allow-origin': '*' }],
    ['getKey', ['abc'], 'GET', '/keys/abc', {}],
    ['getAllConfigs', [], 'GET', '/configs/all', {}],
    ['bindConfig', ['general', 'Key-1'], 'POST', '/configs/general/bind', { authorization: 'Key-1' }],
  ])('%s sends %s %s with exactly its own headers', async (method, args, verb, path, headers) => {
    const { api, requests } = client(json({ ok: 1 }))
    await expect(api[method](...args)).resolves.toEqual({ ok: 1 })
    expect(requests).toEqual([{ url: BASE + path, method: verb, headers }])
  })

  it.each([
    ['a/b', 'a%2Fb'],
    ['a?b', 'a%3Fb'],
    ['a#b', 'a%23b'],
    ['100%', '100%25'],
    ['a b', 'a%20b'],
    ['ключ', '%D0%BA%D0%BB%D1%8E%D1%87'],
    ['', ''],
    ['AbC-1_2.3~', 'AbC-1_2.3~'],
    ['...', '...'],
  ])('the key %j travels as the one segment %j', async (key, segment) => {
    const { api, requests } = client(json({}), json({}))
    await api.loginWithKey(key)
    await api.bindConfig(key, 'k')
    expect(requests.map((r) => r.url)).toEqual([`${BASE}/keys/${segment}`, `${BASE}/configs/${segment}/bind`])
    expect(new URL(requests[0].url).pathname.split('/')).toHaveLength(3)
  })

  it.each(['.', '..'])('refuses %j as a segment without sending anything', async (key) => {
    const { api, requests } = client()
    await expect(api.loginWithKey(key)).rejects.toThrow(ServiceError)
    await expect(api.bindConfig(key, 'k')).rejects.toThrow(ServiceError)
    expect(requests).toEqual([])
  })

  it('refuses a key that no header can carry, before sending', async () => {
    const { api, requests } = client()
    await expect(api.bindConfig('general', 'ключ')).rejects.toThrow(ServiceError)
    await expect(api.bindConfig('general', 'a\nb')).rejects.toThrow(ServiceError)
    expect(requests).toEqual([])
  })
})

describe('what counts as success', () => {
  it.each([
    ['application/json', answer(200, '{"a":1}'), { a: 1 }],
    ['JSON with a charset', answer(200, '{"a":1}', 'application/json; charset=utf-8'), { a: 1 }],
    ['a +json type', answer(200, '{"a":1}', 'application/vnd.service+json'), { a: 1 }],
    ['no content type', answer(200, '{"a":1}', null), { a: 1 }],
    ['another 2xx status', answer(201, '[1,2]'), [1, 2]],
    ['false', answer(200, 'false'), false],
    ['an empty object', answer(200, '{}'), {}],
  ])('%s succeeds', async (_, reply, body) => {
    await expect(client(reply).api.getAllConfigs()).resolves.toEqual(body)
  })

  it.each([
    ['an empty body', answer(200, '')],
    ['no body at all', answer(204)],
    ['null', answer(200, 'null')],
    ['null with spaces', answer(200, ' null\n')],
    ['text that is not JSON', answer(200, 'hello')],
    ['JSON cut short', answer(200, '{"a":')],
    ['JSON sent as text/html', answer(200, '{"a":1}', 'text/html')],
    ['JSON sent as text/plain', answer(200, '{"a":1}', 'text/plain')],
    ['a redirect that was not followed', answer(302, '{"a":1}')],
    ['status 404', answer(404, '{"a":1}')],
    ['status 401', answer(401, '{"a":1}')],
    ['status 501', answer(501, '{"a":1}')],
  ])('%s fails, without a repeat', async (_, reply) => {
    const { api, requests } = client(reply, json({ repeat: 'must not be asked for' }))
    await expect(api.getAllConfigs()).rejects.toThrow(ServiceError)
    expect(requests).toHaveLength(1)
  })
})

describe('the one repeat', () => {
  const causes = [...REPEATED_STATUSES.map((status) => [`status ${status}`, answer(status, '{}')]),
    ['a dropped connection', dropped()],
    ['a connection lost while the body arrives', cutShort()]]

  it('covers the listed statuses', () => {
    expect(REPEATED_STATUSES).toEqual([408, 409, 425, 429, 500, 502, 503, 504])
  })

  it.each(causes)('a GET after %s is sent once more, with the same headers', async (_, first) => {
    const { api, requests } = client(first, json(user))
    await expect(api.loginWithKey('abc')).resolves.toEqual(user)
    expect(requests).toHaveLength(2)
    expect(requests[1]).toEqual(requests[0])
  })

  it.each(causes)('a GET that meets %s twice fails after the one repeat', async (_, first) => {
    const { api, requests } = client(first, first, json(user))
    await expect(api.getKey('abc')).rejects.toThrow(ServiceError)
    expect(requests).toHaveLength(2)
  })

  it.each([
    ['503, then a body cut short', answer(503, '{}'), cutShort()],
    ['a body cut short, then 503', cutShort(), answer(503, '{}')],
    ['a dropped connection, then a body cut short', dropped(), cutShort()],
    ['a body cut short, then a dropped connection', cutShort(), dropped()],
  ])('%s: one repeat in all, then the failure', async (_, first, second) => {
    const { api, requests } = client(first, second, json(user))
    await expect(api.getAllConfigs()).rejects.toThrow(ServiceError)
    expect(requests).toHaveLength(2)
  })

  it.each(causes)('the POST after %s is not repeated', async (_, first) => {
    const { api, requests } = client(first, json({}))
    await expect(api.bindConfig('general', 'k')).rejects.toThrow(ServiceError)
    expect(requests).toHaveLength(1)
  })
})
