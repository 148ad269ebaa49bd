// A fake of the native bridge for page tests: the store commands over one in-memory map per
// path, "plugin:shell|open", every call recorded, and commands that can be made to fail.
export function installFakeBridge(initial = {}) {
  const files = new Map([['store.bin', new Map(Object.entries(initial))]])
  const rids = []
  const saved = []
  const calls = []
  const failing = new Set()
  const map = (rid) => files.get(rids[rid])
  const handlers = {
    'plugin:store|create_store': ({ path }) => {
      if (!files.has(path)) files.set(path, new Map())
      return rids.push(path) - 1
    },
    'plugin:store|get': ({ rid, key }) => map(rid).get(key) ?? null,
    'plugin:store|set': ({ rid, key, value }) => { map(rid).set(key, value) },
    'plugin:store|save': ({ rid }) => { saved.push(Object.fromEntries(map(rid))) },
    'plugin:shell|open': () => null,
  }
  globalThis.__VELTOR_INTERNALS__ = {
    async invoke(command, args) {
      calls.push([command, structuredClone(args)])
      if (failing.has(command)) throw `${command} failed`
      const handler = handlers[command]
      if (!handler) throw `unknown command ${command}`
      return handler(args) ?? null
    },
    registerChannel: () => 0,
    unregisterChannel() {},
  }
  return {
    calls,
    saved,
    fail: (command) => failing.add(command),
    value: (key) => files.get('store.bin').get(key),
    commands: () => calls.map(([command]) => command),
  }
}
