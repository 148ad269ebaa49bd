// The user record's cipher: passphrase AES-256-CBC in OpenSSL's salted format (EVP_BytesToKey
// over MD5, one round), Base64 on one line, so `openssl enc -aes-256-cbc -md md5 -a -A` reads
// our texts and we read its.
import AES from 'crypto-js/aes.js'
import CryptoJS from 'crypto-js/core.js'
import NoPadding from 'crypto-js/pad-nopadding.js'
import { useRuntimeConfig } from './useRuntimeConfig.js'

const SALT_BYTES = 8
const BLOCK_BYTES = 16
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/

function wordsFromBytes(bytes) {
  const words = []
  bytes.forEach((byte, i) => { words[i >>> 2] |= byte << (24 - (i % 4) * 8) })
  return CryptoJS.lib.WordArray.create(words, bytes.length)
}

function bytesFromWords({ words, sigBytes }) {
  return Uint8Array.from({ length: sigBytes }, (_, i) => (words[i >>> 2] >>> (24 - (i % 4) * 8)) & 0xff)
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

// PKCS#7 padding read strictly: crypto-js would trust any last byte.
function unpad(bytes) {
  const count = bytes[bytes.length - 1]
  if (!(count >= 1 && count <= BLOCK_BYTES) || bytes.subarray(-count).some((b) => b !== count)) {
    throw new Error('bad padding')
  }
  return bytes.subarray(0, bytes.length - count)
}

function drawSalt(random) {
  if (typeof random?.getRandomValues !== 'function') {
    throw new Error('no secure random source for the record salt')
  }
  return wordsFromBytes(random.getRandomValues(new Uint8Array(SALT_BYTES)))
}

// Text in, Base64 of "Salted__", the salt and the ciphertext out; a fresh salt each call.
export function seal(text, passphrase, random = globalThis.crypto) {
  return AES.encrypt(CryptoJS.enc.Utf8.parse(text), passphrase, { salt: drawSalt(random) }).toString()
}

// The reverse of `seal`; raises on a text that is not one sealed under `passphrase`.
export function unseal(text, passphrase) {
  if (typeof text !== 'string' || !BASE64.test(text)) {
    throw new Error('the stored record is not Base64 text')
  }
  const sealed = CryptoJS.format.OpenSSL.parse(text)
  const length = sealed.ciphertext.sigBytes
  if (!sealed.salt || length <= 0 || length % BLOCK_BYTES !== 0) {
    throw new Error('the stored record is not in the salted format')
  }
  const opened = bytesFromWords(AES.decrypt(sealed, passphrase, { padding: NoPadding }))
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(unpad(opened))
  } catch (error) {
    throw new Error('the stored record does not open with this passphrase', { cause: error })
  }
}

// `passphrase`: the interface's `public.key`; `random`: the page's secure random source.
export function useCrypt({ passphrase = useRuntimeConfig().public.key, random = globalThis.crypto } = {}) {
  if (typeof passphrase !== 'string' || passphrase === '') throw new Error('the record passphrase must be text')

  function encrypt(record) {
    if (!isPlainObject(record)) throw new Error('a user record is a JSON object')
    return seal(JSON.stringify(record), passphrase, random)
  }

  // Never returns part of a record: either the whole record or an error.
  function decrypt(text) {
    const plaintext = unseal(text, passphrase)
    let record
    try {
      record = JSON.parse(plaintext)
    } catch (error) {
      throw new Error('the stored record is not JSON', { cause: error })
    }
    if (!isPlainObject(record)) throw new Error('the stored text is not a user record')
    return record
  }

  return { encrypt, decrypt }
}
