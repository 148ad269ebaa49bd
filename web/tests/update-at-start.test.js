// The update at start against a fake bridge, through the framework's real updater and process
// wrappers.
import { afterEach, describe, expect, it } from 'vitest'
import { process, updater } from '../src/framework/index.js'
import { updateAtStart } from '../src/composables/updateAtStart.js'
import { installFakeBridge, removeFakeBridge } from './support/fake-bridge.js'

const offered = {
  available: true, rid: 7, currentVersion: '0.1.6', version: '0.1.7', date: '2026-12-01 10:00:00.0 +00:00:00', body: 'fixes',
}

// The download answers once it has sent `events` on the page's channel, or fails with `error`.
function downloading(bridge, events, error) {
  return async ({ onEvent }) => {
    for (const event of events) bridge.send(JSON.parse(JSON.stringify(onEvent)), event)
    if (error) throw error
    return null
  }
}

async function run(answers) {
  const bridge = installFakeBridge(answers)
  const lines = []
  await updateAtStart({ updater, process, log: (line) => lines.push(line) })
  return { bridge, lines }
}

afterEach(removeFakeBridge)

describe('update at start', () => {
  it('writes nothing and goes on when no update is offered', async () => {
    const { bridge, lines } = await run({ 'plugin:updater|check': { available: false } })
    expect(lines).toEqual([])
    expect(bridge.calls).toEqual([['plugin:updater|check', {}]])
  })

  it('downloads with a running sum per chunk, installs, then restarts', async () => {
    const bridge = installFakeBridge()
    Object.assign(bridge.answers, {
      'plugin:updater|check': offered,
      'plugin:updater|download_and_install': downloading(bridge, [
        { event: 'Started', data: { contentLength: 300 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Unknown', data: {} },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Finished' },
      ]),
      'plugin:process|restart': null,
    })
    const lines = []
    await updateAtStart({ updater, process, log: (line) => lines.push(line) })
    expect(lines).toEqual([
      'found update 0.1.7 from 2026-12-01 10:00:00.0 +00:00:00 with notes fixes',
      'started downloading 300 bytes',
      'downloaded 100 from 300',
      'downloaded 250 from 300',
      'downloaded 300 from 300',
      'download finished',
      'update installed',
    ])
    expect(bridge.names()).toEqual(['plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart'])
    expect(bridge.calls[1][1]).toEqual({ onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), rid: 7 })
    expect(bridge.openChannels()).toBe(0)
  })

  it('says the size is unknown when the package comes without a length', async () => {
    const bridge = installFakeBridge()
    Object.assign(bridge.answers, {
      'plugin:updater|check': offered,
      'plugin:updater|download_and_install': downloading(bridge, [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 20 } },
        { event: 'Finished' },
      ]),
      'plugin:process|restart': null,
    })
    const lines = []
    await updateAtStart({ updater, process, log: (line) => lines.push(line) })
    expect(lines.slice(1, -1)).toEqual([
      'started downloading, size unknown',
      'downloaded 100, size unknown',
      'downloaded 120, size unknown',
      'download finished',
    ])
  })

  const fails = (error) => () => { throw error }
  const started = { event: 'Started', data: { contentLength: 10 } }

  // Each failure: one line naming it, nothing after it, and the start goes on.
  it.each([
    ['a check that fails', () => ({
      'plugin:updater|check': fails('Could not fetch a valid release JSON from the remote'),
    }), 'update check failed: Could not fetch a valid release JSON from the remote', ['plugin:updater|check']],
    ['a bridge without the updater', () => ({}),
      'update check failed: Command plugin:updater|check not found', ['plugin:updater|check']],
    ['a download that breaks off', (bridge) => ({
      'plugin:updater|check': offered,
      'plugin:updater|download_and_install': downloading(bridge, [started], 'the connection closed'),
    }), 'update download or install failed: the connection closed', ['plugin:updater|check', 'plugin:updater|download_and_install']],
    ['a signature that does not verify', (bridge) => ({
      'plugin:updater|check': offered,
      'plugin:updater|download_and_install': downloading(bridge, [
        started, { event: 'Progress', data: { chunkLength: 10 } }, { event: 'Finished' },
      ], 'the signature does not verify'),
    }), 'update download or install failed: the signature does not verify', ['plugin:updater|check', 'plugin:updater|download_and_install']],
    ['a restart that fails', () => ({
      'plugin:updater|check': offered,
      'plugin:updater|download_and_install': null,
      'plugin:process|restart': fails(new Error('cannot start the new program')),
    }), 'restart after the update failed: cannot start the new program', [
      'plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart',
    ]],
  ])('%s writes one line naming it, last, and sends nothing more', async (_case, answersFor, failure, commands) => {
    const bridge = installFakeBridge()
    Object.assign(bridge.answers, answersFor(bridge))
    const lines = []
    await updateAtStart({ updater, process, log: (line) => lines.push(line) })
    expect(lines.at(-1)).toBe(failure)
    expect(lines.filter((line) => /failed/.test(line))).toEqual([failure])
    // The restart, and its line before it, follow only an install that answered.
    expect(lines.includes('update installed')).toBe(commands.includes('plugin:process|restart'))
    expect(bridge.names()).toEqual(commands)
  })
})
