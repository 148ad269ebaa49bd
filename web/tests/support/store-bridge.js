// The fake bridge with working store commands (one in-memory map per path) and the shell's
// open command, for pages that read and write "store.bin". `fail(command)` makes a command
// fail from then on.
import { installFakeBridge } from './fake-bridge.js'

export function installStoreBridge(initial = {}) {
  const files = new Map([['store.bin', new Map(Object.entries(initial))]])
  const rids = []
  const saved = []
  const closed = []
  const map = (rid) => files.get(rids[rid])
  const bridge = installFakeBridge({
    'plugin:store|create_store': ({ path }) => {
      if (!files.has(path)) files.set(path, new Map())
      return rids.push(path) - 1
    },
    'plugin:store|get': ({ rid, key }) => map(rid).get(key) ?? null,
    'plugin:store|set': ({ rid, key, value }) => { map(rid).set(key, value); return null },
    'plugin:store|save': ({ rid }) => { saved.push(Object.fromEntries(map(rid))); return null },
    'plugin:resources|close': ({ rid }) => { closed.push(rid); return null },
    'plugin:shell|open': null,
  })
  return {
    ...bridge,
    saved,
    closed,
    value: (key) => files.get('store.bin').get(key),
    fail(command) {
      bridge.answers[command] = () => { throw `${command} failed` }
    },
  }
}
