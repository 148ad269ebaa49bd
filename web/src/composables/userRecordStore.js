// The user record in the store file shared with the native side, encrypted under "data".
import { Store } from '../framework/store.js'

export const STORE_FILE = 'store.bin'
export const RECORD_KEY = 'data'

// `crypt` is `useCrypt()`; `openStore` opens a store file by path (a fake one in tests).
// Answers null when there is no record (an absent key, null or empty text); raises when the
// stored text does not decrypt or the store cannot be read.
export async function readUserRecord({ crypt, openStore = Store.load }) {
  const store = await openStore(STORE_FILE)
  const text = await store.get(RECORD_KEY)
  if (text === undefined || text === null || text === '') return null
  return crypt.decrypt(text)
}

// Written only once the save has answered; any failing step raises.
export async function writeUserRecord(record, { crypt, openStore = Store.load }) {
  const text = crypt.encrypt(record)
  const store = await openStore(STORE_FILE)
  await store.set(RECORD_KEY, text)
  await store.save()
}
