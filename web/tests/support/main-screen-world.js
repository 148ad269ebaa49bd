// A main screen over fake backends: a bridge whose checker answers after `checkMs` with the
// verdict given per configuration name, a store holding the record, and a service. Every
// call lands in `log` in the order it was made.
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
  const world = { log, stored: clone(record), startTime, checks: [] }

  const bridge = {
    invoke(name, args = {}) {
      if (name === 'start_checker') {
        const config = args.configToCheck
        world.checks.push(config?.name)
        log.push(`start_checker ${config?.name}`)
        return later(checkMs, () => {
          const verdict = verdicts[config?.name] ?? false
          if (verdict === 'error') throw 'pizedc'
          return verdict
        })
      }
      log.push(name === 'fuck_discord' ? `fuck_discord ${args.uuid}` : name)
      return Promise.resolve(null)
    },
  }
  const records = {
    read: () => later(0, () => clone(world.stored) ?? null),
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
