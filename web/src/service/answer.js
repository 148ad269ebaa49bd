// What counts as a successful answer of the service: a 2xx status and a JSON body that is
// neither empty nor null, sent as JSON or with no content type at all.

export class ServiceError extends Error {
  constructor(message, options) {
    super(message, options)
    this.name = 'ServiceError'
  }
}

function isJsonType(contentType) {
  const type = (contentType ?? '').split(';')[0].trim().toLowerCase()
  return type === '' || type === 'application/json' || /^[a-z0-9!#$&^_.+-]+\/[a-z0-9!#$&^_.+-]+\+json$/.test(type)
}

// `response` is the raw answer with its body already read as text into `_data`.
export function jsonBody(response) {
  const where = `${response.status} from ${response.url || 'the service'}`
  if (response.status < 200 || response.status > 299) {
    throw new ServiceError(`the service answered ${where}`)
  }
  const contentType = response.headers.get('content-type')
  if (!isJsonType(contentType)) {
    throw new ServiceError(`the answer ${where} is ${contentType}, not JSON`)
  }
  const text = response._data ?? ''
  if (text === '') throw new ServiceError(`the answer ${where} has an empty body`)
  let body
  try {
    body = JSON.parse(text)
  } catch (error) {
    throw new ServiceError(`the answer ${where} is not JSON`, { cause: error })
  }
  if (body === null) throw new ServiceError(`the answer ${where} is null`)
  return body
}
