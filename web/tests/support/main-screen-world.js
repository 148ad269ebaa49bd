// A main screen over fake backends: a bridge whose checker answers after `checkMs` with the
// verdict given per configuration name, a store holding the record, and a service. Every
// call lands in `log` in the order it was made. `processes` is the process table as the
// commands leave it: a check's winws.exe appears `spawnMs` after its call (none when its
// configuration has no `args`) and a failed check stops it, `fuck_discord` adds a
// sing-box.exe, and `disable_method` stops the first method process in the table.
// `reads` shapes the first record reads, in order: "fails", "none" (no record), or anything
// else (the stored record); later reads give the stored record.
import { effectScope, ref } from 'vue'
import { useFuckerPage } from '../../src/composables/useFuckerPage.js'

export const KEY = 'ACCESS-1'

export function userRecord(fields = {}) {
  return {
    authKey: KEY, v2rayKey: 'uuid-1', tgTag: 'tag', tgUsername: 'Name', config: {}, ...fields,
  }
}

export const named = (name, extra = {}) => ({ name, args: [`--${name}`], ...extra })

const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)))
// Answers after `ms` of the (fake) clock; 0 answers on the next turn without a timer.
const later = (ms, fn) => (ms === 0
  ? Promise.resolve().then(fn)
  : new Promise((resolve, reject) => {
    setTimeout(() => { try { resolve(fn()) } catch (error) { reject(error) } }, ms)
  }))

export function createWorld({
  record = userRecord(),
  verdicts = {},
  checkMs = 3000,
  spawnMs = 0,
  reads = [],
  keyAnswer = { config: null },
  keyFails = false,
  list = [],
  listFails = false,
  writeFails = false,
  bindMs = 50,
  startTime = ref(0),
  random = Math.random,
  resizeFails = false,
} = {}) {
  const log = []
  const world = { log, stored: clone(record), startTime, checks: [], processes: [] }
  const readShapes = [...reads]

  const bridge = {
    invoke(name, args = {}) {
      if (name === 'start_checker') {
        const config = args.configToCheck
        world.checks.push(config?.name)
        log.push(`start_checker ${config?.name}`)
        const own = {}
        if (Array.isArray(config?.args)) later(spawnMs, () => { world.processes.push(own) })
        return later(checkMs, () => {
          const verdict = verdicts[config?.name] ?? false
          if (verdict === 'error') throw 'pizedc'
          if (!verdict) world.processes = world.processes.filter((process) => process !== own)
          return verdict
        })
      }
      log.push(name === 'fuck_discord' ? `fuck_discord ${args.uuid}` : name)
      if (name === 'fuck_discord') world.processes.push({ proxy: args.uuid })
      if (name === 'disable_method') world.processes.shift()
      return Promise.resolve(null)
    },
  }
  const records = {
    read: () => later(0, () => {
      const shape = readShapes.shift()
      if (shape === 'fails') throw new Error('store get failed')
      return shape === 'none' ? null : clone(world.stored) ?? null
    }),
    write: (value) => later(0, () => {
      if (writeFails) throw new Error('disk full')
      world.stored = clone(value)
      log.push(`write config=${value.config?.name}`)
    }),
  }
  const service = {
    getKey: (key) => later(0, () => {
      log.push(`GET /keys/${key}`)
      if (keyFails) throw new Error('503')
      return clone(keyAnswer)
    }),
    getAllConfigs: () => later(0, () => {
      log.push('GET /configs/all')
      if (listFails) throw new Error('500')
      return clone(list)
    }),
    bindConfig: (name, authKey) => later(bindMs, () => { log.push(`bind ${name} ${authKey}`) }),
  }
  // The table by image name, in its order.
  world.running = () => world.processes.map((process) => (process.proxy ? 'sing-box.exe' : 'winws.exe'))
  world.resizes = []
  const appWindow = {
    setSize: (size) => {
      world.resizes.push([size.width, size.height])
      return resizeFails ? Promise.reject('no window') : Promise.resolve()
    },
  }

  world.scope = effectScope()
  world.screen = world.scope.run(() => useFuckerPage({
    bridge, records, service, appWindow, startTime, random,
  }))
  world.state = world.screen.state
  world.dispose = () => world.scope.stop()
  return world
}
