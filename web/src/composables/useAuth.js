// The login with an access key: the service's answer for the key becomes the stored user
// record. Backends are parameters so tests can pass fakes.
import { createServiceClient } from '../service/client.js'
import { useCrypt } from './useCrypt.js'
import { hasAccessKey, userRecordFromAnswer } from './userRecord.js'
import { readUserRecord, writeUserRecord } from './userRecordStore.js'

export function useAuth({ client = createServiceClient(), crypt = useCrypt(), openStore } = {}) {
  // true: logged in, the record is saved. false: the service did not accept the key (failed
  // request, a status outside 2xx after the repeat, an empty, null or non-JSON answer).
  // Raises when the answer was accepted but nothing could be stored: no `user` in it, or a
  // failing store write or save.
  async function authUser(key) {
    let answer
    try {
      answer = await client.loginWithKey(key)
    } catch {
      return false
    }
    const record = userRecordFromAnswer(key, answer)
    if (!record) throw new Error('the answer for the key carries no user')
    await writeUserRecord(record, { crypt, openStore })
    return true
  }

  // Whether a record with an access key is stored. A stored text that does not decrypt (another
  // passphrase, damaged) counts as no record: the next login overwrites it.
  async function hasStoredLogin() {
    try {
      return hasAccessKey(await readUserRecord({ crypt, openStore }))
    } catch {
      return false
    }
  }

  return { authUser, hasStoredLogin }
}
