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

// A 200 whose connection is lost after the first part of its body: reading the body fails
// the way fetch reports a network error.
export function cutShort(part = '{"v2ray_key":"uu') {
  return () => {
    let pulls = 0
    const body = new ReadableStream({
      pull(controller) {
        pulls += 1
        if (pulls === 1) controller.enqueue(encoder.encode(part))
        else controller.error(new TypeError('terminated'))
      },
    })
    return new Response(body, { status: 200, headers: { 'content-type': 'application/json' } })
  }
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
