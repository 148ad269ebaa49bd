import { execFileSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { seal, unseal, useCrypt } from '../src/composables/useCrypt.js'

const KEY = 'k3y0abcd'
const crypt = useCrypt({ passphrase: KEY })
const record = {
  authKey: 'Ключ доступа/1?#%',
  v2rayKey: '2f4c1e8a-0b6d-4c7e-9a51-3d2e8f6b7c90',
  tgTag: 'иван_петров',
  tgUsername: 'Иван',
  config: { name: 'Общий', args: ['--wf-tcp=80,443', '--new'], extra: { n: 1 } },
}
const compact = JSON.stringify(record)

// The real peer: OpenSSL's enc command, reading standard input.
function openssl(args, input) {
  return execFileSync('openssl', ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', ...args], {
    input, stdio: ['pipe', 'pipe', 'ignore'],
  })
}

describe('the record text and OpenSSL', () => {
  it('openssl decrypts our text to the exact compact UTF-8 JSON', () => {
    const text = crypt.encrypt(record)
    expect(openssl(['-d', '-pass', `pass:${KEY}`], text).equals(Buffer.from(compact, 'utf8'))).toBe(true)
  })

  it('we read what openssl wrote, Cyrillic names included', () => {
    const text = openssl(['-salt', '-pass', `pass:${KEY}`], compact).toString('latin1')
    expect(text).toMatch(/^U2FsdGVkX1[A-Za-z0-9+/=]+$/)
    expect(crypt.decrypt(text)).toEqual(record)
  })

  it('openssl refuses our text under another passphrase', () => {
    expect(() => openssl(['-d', '-pass', 'pass:other123'], crypt.encrypt(record))).toThrow()
  })

  // 16 bytes of header and salt, then one block more than the whole blocks of the text.
  it.each([0, 15, 16, 17, 1000])('a text of %i bytes seals to 4·⌈(32 + 16·⌊n/16⌋)/3⌉ characters', (n) => {
    const text = 'x'.repeat(n)
    const sealed = seal(text, KEY)
    expect(sealed).toHaveLength(4 * Math.ceil((32 + 16 * Math.floor(n / 16)) / 3))
    expect(sealed.startsWith('U2FsdGVkX1')).toBe(true)
    expect(unseal(sealed, KEY)).toBe(text)
    expect(openssl(['-d', '-pass', `pass:${KEY}`], sealed).toString('utf8')).toBe(text)
  })
})

describe('encrypt and decrypt', () => {
  it('two encryptions differ and both decrypt to the record', () => {
    const first = crypt.encrypt(record)
    const second = crypt.encrypt(record)
    expect(first).not.toBe(second)
    expect(crypt.decrypt(first)).toEqual(record)
    expect(crypt.decrypt(second)).toEqual(record)
  })

  it('keeps the field order and null values', () => {
    const withNulls = { authKey: 'k', v2rayKey: 'u', tgTag: null, tgUsername: null, config: {} }
    expect(JSON.stringify(crypt.decrypt(crypt.encrypt(withNulls)))).toBe(
      '{"authKey":"k","v2rayKey":"u","tgTag":null,"tgUsername":null,"config":{}}')
  })

  it('takes its salt from the given random source', () => {
    const fixed = { getRandomValues: (bytes) => bytes.fill(7) }
    const salted = useCrypt({ passphrase: KEY, random: fixed })
    expect(salted.encrypt(record)).toBe(salted.encrypt(record))
    const text = salted.encrypt(record)
    expect(Buffer.from(text, 'base64').subarray(8, 16)).toEqual(Buffer.alloc(8, 7))
  })

  it('refuses to encrypt without a secure random source', () => {
    expect(() => useCrypt({ passphrase: KEY, random: null }).encrypt(record)).toThrow('random')
    expect(() => useCrypt({ passphrase: KEY, random: {} }).encrypt(record)).toThrow('random')
  })

  it.each([null, [], 'text', 5])('refuses to encrypt %j as a record', (value) => {
    expect(() => crypt.encrypt(value)).toThrow()
  })

  const salt = '0102030405060708'
  const fixedSalt = useCrypt({ passphrase: KEY, random: { getRandomValues: (bytes) => bytes.fill(1) } })
  // Sixteen bytes sealed without padding, so the last block ends in what we choose.
  const unpadded = (hex) => openssl(['-nopad', '-S', salt, '-pass', `pass:${KEY}`], Buffer.from(hex, 'hex')).toString()
  const sealedText = (plain) => seal(plain, KEY)
  const flip = (text, at) => {
    const bytes = Buffer.from(text, 'base64')
    bytes[(at + bytes.length) % bytes.length] ^= 1
    return bytes.toString('base64')
  }

  it.each([
    ['another passphrase', () => useCrypt({ passphrase: 'other123' }).encrypt(record)],
    ['a bad header', () => Buffer.concat([Buffer.from('Salted_X'), Buffer.from(crypt.encrypt(record), 'base64').subarray(8)]).toString('base64')],
    ['no header at all', () => Buffer.from(crypt.encrypt(record), 'base64').subarray(16).toString('base64')],
    ['the header alone', () => Buffer.from('Salted__12345678').toString('base64')],
    ['a cut block', () => Buffer.from(crypt.encrypt(record), 'base64').subarray(0, -1).toString('base64')],
    ['bad Base64', () => crypt.encrypt(record).replace(/^(.{12})./, '$1!')],
    ['Base64 with a line break', () => crypt.encrypt(record).replace(/^(.{12})/, '$1\n')],
    ['Base64 without its padding', () => sealedText('{"a":"bc"}').replace(/=+$/, '')],
    ['padding 0', () => unpadded('7b7d' + '20'.repeat(13) + '00')],
    ['padding 17', () => unpadded('7b7d' + '20'.repeat(13) + '11')],
    ['padding bytes that differ', () => unpadded('7b7d' + '20'.repeat(11) + '030203')],
    ['a damaged last block', () => flip(fixedSalt.encrypt(record), -1)],
    ['a damaged first block', () => flip(fixedSalt.encrypt(record), 16)],
    ['text that is not UTF-8', () => openssl(['-salt', '-pass', `pass:${KEY}`], Buffer.from('{"a":"\xff"}', 'latin1')).toString()],
    ['text that is not JSON', () => sealedText('{"authKey":')],
    ['JSON that is not an object', () => sealedText('["k"]')],
    ['JSON null', () => sealedText('null')],
    ['an empty text', () => ''],
    ['a value that is not text', () => 42],
  ])('%s raises an error and returns nothing', (_, make) => {
    const text = make()
    let result
    expect(() => { result = crypt.decrypt(text) }).toThrow()
    expect(result).toBeUndefined()
  })
})
