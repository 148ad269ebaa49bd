// The configuration finder over fake backends and fake timers: each check answers 3 s after
// it was asked, with the verdict given for its configuration's name.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { MAIN_METHOD, PROXY_METHOD } from '../src/composables/useMainScreen.js'
import { SCRAMBLE_ALPHABET } from '../src/composables/useScramble.js'
import { KEY, createWorld, named, userRecord } from './support/main-screen-world.js'

beforeEach(() => { vi.useFakeTimers() })
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()  // a failed test's console spy must not count the next test's lines
})

const step = (ms) => vi.advanceTimersByTimeAsync(ms)
const S = named('S')
const A = named('A')
const B = named('B')

async function startMain(options) {
  const world = createWorld(options)
  await world.screen.loaded
  world.finished = world.screen.startMethod() ?? null
  return world
}

// Which view shows above the profile line, and the search view's title and subtitle.
function view({ state }) {
  if (!state.searching) return 'idle'
  if (state.offerProxy) return 'offer'
  if (state.proxyStarted) return 'proxy-started'
  if (state.failedFlash) return 'search: Этот не подходит... / Попробуем другой...'
  if (state.found) return `found: ${state.configName}`
  return `search: Подбираем метод... / ${state.configName || state.scramble}`
}

describe('search', () => {
  it('a stored configuration that passes is found without a write or a bind', async () => {
    const world = await startMain({ record: userRecord({ config: S }), verdicts: { S: true }, list: [A] })
    expect(view(world)).toBe(`search: Подбираем метод... / ${world.state.scramble}`)
    await step(3000)
    expect(view(world)).toBe('found: S')
    expect(world.log).toEqual(['start_checker S'])
    expect(world.stored.config).toEqual(S)
  })

  it('stored fails, A fails, B passes: A under test, the flash, B stored, then bound, then found', async () => {
    const world = await startMain({ record: userRecord({ config: S }), list: [A, B], verdicts: { B: true } })
    const scramble = world.state.scramble
    expect(view(world)).toBe(`search: Подбираем метод... / ${scramble}`)
    await step(1000)
    expect(view(world)).not.toContain(': S')  // S's name shows only after its answer
    await step(2000)
    expect(view(world)).toBe('search: Подбираем метод... / A')
    await step(3000)
    expect(view(world)).toBe('search: Этот не подходит... / Попробуем другой...')
    await step(1999)
    expect(world.state.failedFlash).toBe(true)
    await step(1)
    expect(view(world)).toBe('search: Подбираем метод... / B')
    await step(1000)  // B answers at 9 s; the bind takes 50 ms
    expect(world.stored.config).toEqual(B)
    expect(view(world)).toBe('search: Подбираем метод... / B')
    await step(50)
    expect(view(world)).toBe('found: B')
    expect(world.log).toEqual([
      'start_checker S', 'GET /configs/all', 'start_checker A', 'start_checker B',
      'write config=B', `bind B ${KEY}`,
    ])
  })

  it('a stored S that fails is tested again in its place in [S, B]', async () => {
    const world = await startMain({ record: userRecord({ config: S }), list: [S, B], verdicts: { B: true } })
    await step(9100)
    expect(world.checks).toEqual(['S', 'S', 'B'])
    expect(view(world)).toBe('found: B')
  })

  it('no configuration anywhere and an empty list: the offer at once, no check', async () => {
    const world = await startMain({ list: [] })
    await step(0)
    expect(view(world)).toBe('offer')
    expect(world.log).toEqual([`GET /keys/${KEY}`, 'GET /configs/all'])
  })

  it.each([
    ['a configuration', { config: named('K') }, ['K']],
    ['none', { config: {} }, []],
    ['null', { config: null }, []],
  ])('an empty stored configuration and a key answer with %s', async (_, keyAnswer, checked) => {
    const world = await startMain({ record: userRecord({ config: {} }), keyAnswer, list: [] })
    await step(3000)
    expect(world.checks).toEqual(checked)
    expect(world.log.slice(0, 1)).toEqual([`GET /keys/${KEY}`])
  })

  it('a failed key request goes straight to the list', async () => {
    const world = await startMain({ keyFails: true, list: [A], verdicts: { A: true } })
    await step(3100)
    expect(world.log).toEqual([`GET /keys/${KEY}`, 'GET /configs/all', 'start_checker A', 'write config=A', `bind A ${KEY}`])
    expect(view(world)).toBe('found: A')
  })

  it('each failure has its own 2 s flash', async () => {
    const world = await startMain({ list: [A, B, named('C')], checkMs: 1500 })
    await step(1500)  // A failed
    await step(1500)  // B failed
    expect(world.state.failedFlash).toBe(true)
    await step(500)   // 2 s after A's failure
    expect(world.state.failedFlash).toBe(false)
    await step(1000)  // C failed at 4.5 s
    expect(world.state.failedFlash).toBe(true)
    expect(view(world)).toBe('offer')
    await step(2000)
    expect(world.state.failedFlash).toBe(false)
  })

  it('a second run shows the last name of the first run and no scramble', async () => {
    const world = await startMain({ list: [A] })
    await step(3000)
    expect(view(world)).toBe('offer')
    world.screen.declineProxyOffer()
    world.screen.startMethod()
    const scramble = world.state.scramble
    expect(view(world)).toBe('search: Подбираем метод... / A')
    await step(1000)
    expect(world.state.scramble).toBe(scramble)
  })
})

describe('scramble', () => {
  it('changes positions 0 to 6 and back to 0, one per 100 ms, while no name is set', async () => {
    let draws = 0
    // The n-th draw takes the n-th letter, so every tick changes exactly one position.
    const random = () => ((draws++ % SCRAMBLE_ALPHABET.length) + 0.5) / SCRAMBLE_ALPHABET.length
    const world = await startMain({ random, list: [], record: userRecord({ config: S }), checkMs: 5000 })
    expect(world.state.scramble).toBe(SCRAMBLE_ALPHABET.slice(0, 7))
    const changed = []
    let before = world.state.scramble
    for (let tick = 0; tick < 9; tick += 1) {
      await step(100)
      const now = world.state.scramble
      changed.push([...now].findIndex((c, i) => c !== before[i]))
      expect([...now].filter((c, i) => c !== before[i])).toHaveLength(1)
      before = now
    }
    expect(changed).toEqual([0, 1, 2, 3, 4, 5, 6, 0, 1])
  })

  it('stops once a name is set, with one timer at most', async () => {
    const world = await startMain({ record: userRecord({ config: S }), list: [A], checkMs: 1000 })
    world.state.searching = false
    world.state.searching = true
    await step(1000)
    const word = world.state.scramble
    await step(1000)
    expect(world.state.scramble).toBe(word)
  })
})

describe('closing the views', () => {
  it('"Отменить" stops the method; the screen never turns to running', async () => {
    const world = await startMain({ list: [A] })
    await step(1000)
    world.screen.cancelSearch()
    expect(world.log).toContain('disable_method')
    expect(view(world)).toBe('idle')
    await step(10_000)
    expect(world.state).toMatchObject({ running: false, starting: false, offerProxy: false, found: false })
  })

  it('"Не включать" stops the method; the next main start shows the search, not the offer', async () => {
    const world = await startMain({ list: [] })
    await step(0)
    world.screen.declineProxyOffer()
    expect(world.log.at(-1)).toBe('disable_method')
    expect(view(world)).toBe('idle')
    world.screen.startMethod()
    expect(view(world)).toMatch(/^search/)
  })

  it('"Включить" while running: one stop, then exactly one proxy start from 0', async () => {
    const world = await startMain({ list: [A], checkMs: 5000 })
    await step(5000)
    expect(view(world)).toBe('offer')
    expect(world.state.running).toBe(true)
    world.log.length = 0
    world.screen.acceptProxyOffer()
    expect(world.log).toEqual(['disable_method', 'fuck_discord uuid-1'])
    expect(world.state).toMatchObject({ methodIndex: 1, starting: true, progress: 0, searching: false })
    await step(3700)
    expect(world.state.running).toBe(true)
    expect(world.log.filter((line) => line.startsWith('fuck_discord'))).toHaveLength(1)

    world.screen.onMethodToggle(0)
    expect(view(world)).toMatch(/^search/)
  })
})

describe('a cancelled run', () => {
  it.each([
    ['failed', false, []],
    ['passed', true, ['disable_method']],
  ])('stops at the test under way: when it %s, nothing more is tested, stored or bound', async (_, passes, after) => {
    const world = await startMain({ record: userRecord({ config: S }), verdicts: { S: passes }, list: [A] })
    await step(1000)
    world.screen.cancelSearch()
    world.log.length = 0
    await step(10_000)
    expect(world.log).toEqual(after)
    expect(world.stored.config).toEqual(S)
    expect(world.state).toMatchObject({ searching: false, found: false, offerProxy: false, failedFlash: false })
    expect(world.state.configName).toBeNull()
  })

  it('a new run checks nothing before the cancelled test has answered', async () => {
    const world = await startMain({ record: userRecord({ config: S }), verdicts: { S: true }, list: [A] })
    await step(1000)
    world.screen.cancelSearch()
    world.screen.startMethod()
    await step(1999)
    expect(world.checks).toEqual(['S'])
    await step(1)  // the old test answers true and is stopped, then the new run checks
    expect(world.log.slice(-2)).toEqual(['disable_method', 'start_checker S'])
    await step(3000)
    expect(view(world)).toBe('found: S')
  })
})

describe('a start after a cancel', () => {
  // Cancel 1 s into the stored S's test, then choose "Veltor метод" and start it.
  async function cancelThenProxy(options) {
    const world = await startMain({ record: userRecord({ config: S }), verdicts: { S: true }, list: [A], ...options })
    await step(1000)
    world.screen.cancelSearch()
    world.screen.onMethodToggle(PROXY_METHOD)
    world.screen.toggleRunning()
    return world
  }

  it.each([
    ['its winws.exe started before the cancel', 0],
    ['its winws.exe started after the cancel', 1500],
  ])('the cancelled test passes, %s: the proxy runs, no winws.exe does', async (_, spawnMs) => {
    const world = await cancelThenProxy({ spawnMs })
    // The start shows as usual; its command waits for the cancelled test and its stop.
    expect(view(world)).toBe('proxy-started')
    expect(world.state).toMatchObject({ starting: true, progress: 0 })
    expect(world.log).not.toContain('fuck_discord uuid-1')
    await step(2000)
    expect(world.log.slice(-2)).toEqual(['disable_method', 'fuck_discord uuid-1'])
    expect(world.running()).toEqual(['sing-box.exe'])
    await step(3000)
    expect(world.state.running).toBe(true)
    expect(world.running()).toEqual(['sing-box.exe'])
  })

  it('a failed cancelled test lets the held proxy start go at its answer', async () => {
    const world = await cancelThenProxy({ verdicts: { S: false } })
    await step(2000)
    expect(world.log.slice(-1)).toEqual(['fuck_discord uuid-1'])
    expect(world.running()).toEqual(['sing-box.exe'])
  })

  it.each([
    ['stopped', (screen) => screen.toggleRunning(), []],
    ['switched to the main method', (screen) => screen.onMethodToggle(MAIN_METHOD), ['winws.exe']],
  ])('a held proxy start %s before the test answers is never sent', async (_, act, running) => {
    const world = await cancelThenProxy({ checkMs: 10_000 })
    world.screen.closeOverlay()  // "Я сам"
    await step(3700)
    expect(world.state.running).toBe(true)
    act(world.screen)
    await step(12_000)
    expect(world.log).not.toContain('fuck_discord uuid-1')
    expect(world.running()).toEqual(running)
  })

  it('without a cancelled test under way the proxy starts at once', async () => {
    const world = await startMain({ record: userRecord({ config: S }), verdicts: { S: true }, list: [A], checkMs: 1000 })
    await step(1000)
    world.screen.cancelSearch()  // after the test answered
    world.screen.onMethodToggle(PROXY_METHOD)
    world.screen.toggleRunning()
    expect(world.log.slice(-1)).toEqual(['fuck_discord uuid-1'])
  })
})

describe('a run that cannot go on ends in the offer', () => {
  it.each([
    ['the list request fails', { listFails: true }],
    ['the list is not a list', { list: { configs: [A] } }],
    ['the checker answers an error', { list: [A, B], verdicts: { A: 'error', B: true } }],
  ])('%s', async (_, options) => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const world = await startMain(options)
    await step(6000)
    expect(view(world)).toBe('offer')
    expect(world.checks).not.toContain('B')
    expect(log).toHaveBeenCalledTimes(1)
    log.mockRestore()
  })

  it.each([
    ['failed', ['fails', 'fails', 'fails'], [
      /^cannot read the user record: .*store get failed/,
      /^cannot read the stored configuration: .*store get failed/,
      /^cannot store the found configuration, the user record cannot be read: .*store get failed/,
    ]],
    ['gave no record', ['none', 'none', 'none'],
      [/^cannot store the found configuration, the user record cannot be read: .*no user record/]],
  ])('a record read that %s at set-up and again before the write: nothing stored or bound, the configuration found and left running', async (_, reads, lines) => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const world = await startMain({ reads, list: [A], verdicts: { A: true } })
    await step(3100)
    expect(view(world)).toBe('found: A')
    expect(world.stored).toEqual(userRecord())
    expect(world.log).toEqual(['GET /configs/all', 'start_checker A'])
    expect(world.running()).toEqual(['winws.exe'])
    expect(log.mock.calls.map(([line]) => line)).toEqual(lines.map((line) => expect.stringMatching(line)))
    log.mockRestore()
  })

  it('a record read that failed at set-up is read again: the whole record is stored and bound', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const world = await startMain({ reads: ['fails'], list: [A], verdicts: { A: true } })
    await step(3100)
    expect(view(world)).toBe('found: A')
    expect(world.stored).toEqual(userRecord({ config: A }))
    expect(world.log.slice(-2)).toEqual(['write config=A', `bind A ${KEY}`])
    expect(log).toHaveBeenCalledTimes(1)  // the set-up's own line
    log.mockRestore()
  })

  it('a failed store write still shows the configuration as found and binds it', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const world = await startMain({ list: [A], verdicts: { A: true }, writeFails: true })
    await step(3100)
    expect(view(world)).toBe('found: A')
    expect(world.log.at(-1)).toBe(`bind A ${KEY}`)
    expect(log).toHaveBeenCalledTimes(1)
    expect(log.mock.calls[0][0]).toContain('disk full')
    log.mockRestore()
  })
})
