// A fake of the store commands: one in-memory map per path, calls recorded in order, and a
// switch that makes a named operation fail.
export function fakeStores(initial = {}) {
  const files = new Map([['store.bin', new Map(Object.entries(initial))]])
  const saved = new Map()
  const calls = []
  const failing = new Set()
  const step = async (name, result) => {
    calls.push(name)
    if (failing.has(name)) throw `store ${name} failed`
    return result()
  }
  const openStore = (path) => step(`open ${path}`, () => {
    if (!files.has(path)) files.set(path, new Map())
    const map = files.get(path)
    return {
      get: (key) => step(`get ${key}`, () => (map.has(key) ? map.get(key) : null)),
      set: (key, value) => step(`set ${key}`, () => { map.set(key, value) }),
      save: () => step('save', () => { saved.set(path, Object.fromEntries(map)) }),
      close: () => step('close', () => null),
    }
  })
  return {
    openStore,
    calls,
    fail: (name) => failing.add(name),
    value: (key, path = 'store.bin') => files.get(path)?.get(key),
    saved: (path = 'store.bin') => saved.get(path),
  }
}
