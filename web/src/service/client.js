// Requests of the interface to the service API. Every request goes under one base address;
// a GET that met a failed connection (before the answer or while its body arrived) or a
// passing server trouble is sent once more at once, the POST never (a bind must not be
// recorded twice).
import { createFetch } from 'ofetch'
import { serviceBaseUrl } from '../settings.js'
import { ServiceError, jsonBody } from './answer.js'

export { ServiceError } from './answer.js'

export const REPEATED_STATUSES = [408, 409, 425, 429, 500, 502, 503, 504]

// A key or a configuration name travels as exactly one path segment, whatever it holds
// ("/", "?", "#", "%", spaces, Cyrillic letters). "." and ".." would be read by every URL
// parser as a step in the path, encoded or not, so they cannot be sent at all.
export function pathSegment(text) {
  if (typeof text !== 'string') throw new ServiceError(`a path segment must be text, not ${typeof text}`)
  if (text === '.' || text === '..') throw new ServiceError(`"${text}" cannot be sent as a path segment`)
  try {
    return encodeURIComponent(text)
  } catch (error) {
    throw new ServiceError('a path segment holds a lone surrogate', { cause: error })
  }
}

// A fetch whose answer comes with its whole body already read: a connection lost while the
// body arrives then fails the fetch itself, so it meets the same one repeat as a connection
// lost before the answer.
function wholeAnswers(fetch) {
  return async (...args) => {
    const response = await fetch(...args)
    const body = response.body === null ? null : await response.arrayBuffer()
    const whole = new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers })
    // Kept for the error texts, which name the address that answered.
    Object.defineProperty(whole, 'url', { value: response.url })
    return whole
  }
}

export function createServiceClient({
  baseURL = serviceBaseUrl,
  fetch = (...args) => globalThis.fetch(...args),
} = {}) {
  const $fetch = createFetch({ fetch: wholeAnswers(fetch) })

  async function request(method, path, headers = {}) {
    let response
    try {
      response = await $fetch.raw(path, {
        baseURL,
        method,
        headers,
        responseType: 'text',
        retry: method === 'GET' ? 1 : 0,
        retryDelay: 0,
        retryStatusCodes: REPEATED_STATUSES,
      })
    } catch (error) {
      throw new ServiceError(error.message, { cause: error })
    }
    return jsonBody(response)
  }

  return {
    // The login's check of a typed key.
    loginWithKey: async (key) =>
      request('GET', `/keys/${pathSegment(key)}`, { 'Access-Control-Allow-Origin': '*' }),
    // The same answer for a key already stored (the configuration finder).
    getKey: async (key) => request('GET', `/keys/${pathSegment(key)}`),
    getAllConfigs: async () => request('GET', '/configs/all'),
    bindConfig: async (name, authKey) =>
      request('POST', `/configs/${pathSegment(name)}/bind`, { Authorization: authKey }),
  }
}
