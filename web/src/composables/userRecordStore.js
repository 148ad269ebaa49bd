// The user record in the store file shared with the native side, encrypted under "data".
import { Store } from '../framework/store.js'

export const STORE_FILE = 'store.bin'
export const RECORD_KEY = 'data'

// `crypt` is `useCrypt()`; `openStore` opens a store file by path (a fake one in tests).
// Answers null when there is no record (an absent key, null or empty text); raises when the
// stored text does not decrypt or the store cannot be read.
export async function readUserRecord({ crypt, openStore = Store.load }) {
  const text = await withStore(openStore, (store) => store.get(RECORD_KEY))
  if (text === undefined || text === null || text === '') return null
  return crypt.decrypt(text)
}

// Written only once the save has answered; any failing step raises.
export async function writeUserRecord(record, { crypt, openStore = Store.load }) {
  const text = crypt.encrypt(record)
  await withStore(openStore, async (store) => {
    await store.set(RECORD_KEY, text)
    await store.save()
  })
}

// Each use opens its own handle and releases it afterwards, so a long run holds none. A handle
// that cannot be released costs only its entry, never the read or the write.
async function withStore(openStore, use) {
  const store = await openStore(STORE_FILE)
  try {
    return await use(store)
  } finally {
    await Promise.resolve(store.close?.()).catch(() => {})
  }
}
