import { getCurrentScope, onScopeDispose } from 'vue'

// Timers owned by one page: each can be cleared alone, and all of them go when the page's
// scope is disposed. After that no new one starts, so an answer that arrives late (a test
// of the finder, say) cannot leave a timer behind a page that is gone.
export function useTimers() {
  const live = new Map()
  let disposed = false

  function start(kind, ms, fn) {
    if (disposed) return null
    const handle = {}
    const run = kind === 'interval' ? fn : () => { live.delete(handle); fn() }
    handle.id = kind === 'interval' ? setInterval(run, ms) : setTimeout(run, ms)
    live.set(handle, kind)
    return handle
  }

  function clear(handle) {
    const kind = handle && live.get(handle)
    if (!kind) return
    live.delete(handle)
    if (kind === 'interval') clearInterval(handle.id)
    else clearTimeout(handle.id)
  }

  function dispose() {
    disposed = true
    for (const handle of [...live.keys()]) clear(handle)
  }

  if (getCurrentScope()) onScopeDispose(dispose)

  return {
    after: (ms, fn) => start('timeout', ms, fn),
    every: (ms, fn) => start('interval', ms, fn),
    clear,
    dispose,
    get count() { return live.size },
  }
}
