// A fake of the service at the fetch seam: answers queued in order, every request recorded
// with its address, method and headers.
export const BASE = 'https://service.test'

const encoder = new TextEncoder()

// A body given as bytes gets no content type of its own from Response.
export function answer(status, body, contentType = 'application/json') {
  const headers = contentType === null ? {} : { 'content-type': contentType }
  const bytes = body === undefined ? null : encoder.encode(body)
  return () => new Response(bytes, { status, headers })
}

export const json = (value, status = 200) => answer(status, JSON.stringify(value))

export function dropped() {
  return () => { throw new TypeError('Failed to fetch') }
}

export function fakeService(...queue) {
  const requests = []
  const fetch = async (url, options = {}) => {
    requests.push({
      url: String(url),
      method: options.method ?? 'GET',
      headers: Object.fromEntries(new Headers(options.headers ?? {})),
    })
    const next = queue.shift()
    if (!next) throw new Error(`unexpected request ${url}`)
    return next()
  }
  return { fetch, requests }
}
