// The user record that the login keeps, built from the service's answer for a key. Fields in
// this order; a field whose source is missing stays out, a null source stays null.

// The answer for a key without a `user` object gives no record.
export function userRecordFromAnswer(authKey, answer) {
  const user = answer?.user
  if (user === null || typeof user !== 'object') return null
  const record = { authKey }
  if (answer.v2ray_key !== undefined) record.v2rayKey = answer.v2ray_key
  if (user.telegram_username !== undefined) record.tgTag = user.telegram_username
  if (user.first_name !== undefined) record.tgUsername = user.first_name
  // No bound configuration arrives as missing, null, false, 0 or empty text.
  record.config = answer.config || {}
  return record
}

// Logged in: a record whose access key is non-empty text.
export function hasAccessKey(record) {
  return typeof record?.authKey === 'string' && record.authKey !== ''
}
