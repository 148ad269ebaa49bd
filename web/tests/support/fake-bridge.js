// A stand-in for the native bridge's page internals: records every command in order, answers
// from a table (a value, or a function of the arguments that may return a promise or throw),
// and lets a test send messages on the channels the page registered. A command missing from
// the table fails as the native side answers it, unless `unknown` answers it instead.
import { vi } from 'vitest'

const notFound = (name) => { throw `Command ${name} not found` }

export function installFakeBridge(answers = {}, { unknown = notFound } = {}) {
  const calls = []
  const channels = new Map()
  let nextId = 1
  const bridge = {
    calls,
    answers,
    channels,
    names: () => calls.map(([name]) => name),
    // Sends `message` on the channel that travelled as `channelArg` ("__CHANNEL__:<id>").
    send(channelArg, message) {
      const id = Number(String(channelArg).replace('__CHANNEL__:', ''))
      channels.get(id)?.(message)
    },
    openChannels: () => channels.size,
  }
  globalThis.__VELTOR_INTERNALS__ = {
    invoke: vi.fn(async (name, args) => {
      calls.push([name, JSON.parse(JSON.stringify(args))])
      if (!(name in answers)) return unknown(name)
      const answer = answers[name]
      return typeof answer === 'function' ? answer(args) : answer
    }),
    registerChannel(onmessage) {
      const id = nextId++
      channels.set(id, onmessage)
      return id
    },
    unregisterChannel(id) {
      channels.delete(id)
    },
  }
  return bridge
}

export function removeFakeBridge() {
  delete globalThis.__VELTOR_INTERNALS__
}
