// The bridge's start-up script: the wire format, error values and channel ordering.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { bridgeScript } from './native-scripts.js'
import { Channel, invoke } from '../core.js'

const KEY = 'k'.repeat(64)
const { script, fetchCommand, maxDepth } = bridgeScript(KEY)
let posted = []
let answer = () => ({ ok: true, value: null })

beforeAll(() => {
  window.webkit = {
    messageHandlers: {
      veltor: {
        postMessage(message) {
          posted.push(message)
          return Promise.resolve(answer(message))
        },
      },
    },
  }
  window.eval(script)
})

beforeEach(() => {
  posted = []
  answer = () => ({ ok: true, value: null })
})

const internals = () => window.__VELTOR_INTERNALS__

describe('bridge internals', () => {
  it('sends key, name and arguments, and settles with the answer', async () => {
    answer = () => ({ ok: true, value: { n: 1 } })
    await expect(invoke('plugin:app|name', { a: [1, 'x'] })).resolves.toEqual({ n: 1 })
    await expect(invoke('disable_method')).resolves.toEqual({ n: 1 })
    expect(posted).toEqual([
      { key: KEY, cmd: 'plugin:app|name', payload: { a: [1, 'x'] } },
      { key: KEY, cmd: 'disable_method', payload: {} },
    ])
  })

  it('fails with the error value itself', async () => {
    answer = () => ({ ok: false, error: 'Command plugin:window|maximize not allowed by ACL' })
    await expect(invoke('plugin:window|maximize')).rejects.toBe(
      'Command plugin:window|maximize not allowed by ACL',
    )
    answer = () => ({ ok: false, error: { code: 7 } })
    await expect(invoke('x')).rejects.toEqual({ code: 7 })
  })

  it('sends raw bytes as bytes and channels as their ids', async () => {
    await invoke('x', new Uint8Array([0, 7, 255]))
    await invoke('x', new Uint8Array([1, 2, 3, 4]).subarray(1, 3))
    const channel = new Channel()
    await invoke('x', { onEvent: channel })
    expect(posted[0]).toEqual({ key: KEY, cmd: 'x', bytes: [0, 7, 255] })
    expect(posted[1].bytes).toEqual([2, 3])
    expect(posted[2].payload).toEqual({ onEvent: `__CHANNEL__:${channel.id}` })
  })

  it('refuses what is no JSON before sending', async () => {
    await expect(invoke('x', { n: 1n })).rejects.toBeTypeOf('string')
    expect(posted).toEqual([])
  })

  describe('nesting', () => {
    // `depth` arrays around `leaf`.
    const nest = (depth, leaf = 0) => {
      let value = leaf
      for (let i = 0; i < depth; i += 1) value = [value]
      return value
    }
    const tooDeep = (cmd) => `the arguments of ${cmd} are nested deeper than ${maxDepth} levels`

    it('sends arguments as deep as the bound and refuses deeper ones before sending', async () => {
      // The arguments object is one level of its own.
      await expect(invoke('x', { value: nest(maxDepth - 1) })).resolves.toBeNull()
      expect(posted).toHaveLength(1)
      for (const depth of [maxDepth, 30000, 45000]) {
        await expect(invoke('plugin:store|set', { value: nest(depth) })).rejects.toBe(
          tooDeep('plugin:store|set'),
        )
      }
      await expect(invoke('x', nest(maxDepth + 1))).rejects.toBe(tooDeep('x'))
      expect(posted).toHaveLength(1)
    })

    it('counts what JSON.stringify writes: toJSON results, channels as their ids', async () => {
      const flat = { toJSON: () => 'flat', inside: nest(1000) }
      await expect(invoke('x', { value: flat })).resolves.toBeNull()
      expect(posted[0].payload).toEqual({ value: 'flat' })
      const channel = new Channel()
      await expect(invoke('x', { value: nest(maxDepth - 1, channel) })).resolves.toBeNull()
      const deepened = { toJSON: () => nest(maxDepth) }
      await expect(invoke('x', { value: deepened })).rejects.toBe(tooDeep('x'))
      const growing = { toJSON: () => ({ again: growing }) }
      await expect(invoke('x', growing)).rejects.toBe(tooDeep('x'))
      expect(posted).toHaveLength(2)
    })

    it('ends on a cycle, which is refused as no JSON', async () => {
      const cycle = { list: [] }
      cycle.list.push(cycle, cycle)
      await expect(invoke('x', cycle)).rejects.toBeTypeOf('string')
      expect(posted).toEqual([])
    })
  })

  it('is hidden, frozen and cannot be replaced', () => {
    expect(Object.keys(window)).not.toContain('__VELTOR_INTERNALS__')
    expect(Object.isFrozen(internals())).toBe(true)
    const before = internals()
    expect(() => {
      'use strict'
      Object.defineProperty(window, '__VELTOR_INTERNALS__', { value: {} })
    }).toThrow()
    expect(internals()).toBe(before)
    expect(JSON.stringify(internals())).not.toContain(KEY)
    window.eval(script) // a second run changes nothing
    expect(internals()).toBe(before)
  })

  it('delivers channel messages once each, in index order', () => {
    const got = []
    const channel = new Channel((m) => got.push(m))
    const id = channel.id
    internals().channelMessage(id, 2, 'c')
    internals().channelMessage(id, 0, 'a')
    internals().channelMessage(id, 0, 'a again')
    expect(got).toEqual(['a'])
    internals().channelMessage(id, 1, 'b')
    internals().channelMessage(id, 2, 'c again')
    internals().channelMessage(id + 99, 3, 'elsewhere')
    expect(got).toEqual(['a', 'b', 'c'])
    channel.close()
    internals().channelMessage(id, 3, 'after close')
    expect(got).toEqual(['a', 'b', 'c'])
  })

  it('fetches large messages in their place in the order, skipping a lost one', async () => {
    const got = []
    const channel = new Channel((m) => got.push(m))
    const id = channel.id
    answer = (m) =>
      m.payload.index === 0 ? { ok: true, value: 'big' } : { ok: false, error: 'channel message not found' }
    internals().channelFetch(id, 0)
    internals().channelFetch(id, 1)
    internals().channelMessage(id, 2, 'small')
    expect(got).toEqual([])
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(posted.map((m) => [m.cmd, m.payload])).toEqual([
      [fetchCommand, { id, index: 0 }],
      [fetchCommand, { id, index: 1 }],
    ])
    expect(got).toEqual(['big', 'small'])
  })

  it('starts channel ids at a random point', () => {
    const first = new Channel().id
    expect(first).toBeGreaterThan(0)
    expect(new Channel().id).toBe(first + 1)
  })
})
