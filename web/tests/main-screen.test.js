// The main screen's own timers and actions, over fake backends and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { elapsedText } from '../src/composables/useMainScreen.js'
import { createWorld, userRecord } from './support/main-screen-world.js'

beforeEach(() => { vi.useFakeTimers() })
afterEach(() => { vi.useRealTimers() })

const step = (ms) => vi.advanceTimersByTimeAsync(ms)

async function readyWorld(options) {
  const world = createWorld(options)
  await world.screen.loaded
  return world
}

// What the idle view would show.
function idleView({ state }) {
  if (state.running) return { icon: 'pause', caption: state.elapsed, bar: false }
  return { icon: 'play', caption: state.starting ? 'Запускаем...' : 'Запустить', bar: state.starting }
}

describe('set-up', () => {
  it('asks for the 275 × 308 window and shows the page once the record is read', async () => {
    const world = createWorld()
    expect(world.resizes).toEqual([[275, 308]])
    expect(world.screen.page.ready).toBe(false)
    await world.screen.loaded
    expect(world.screen.page.ready).toBe(true)
    expect(world.state).toMatchObject({
      progress: 0, running: false, starting: false, elapsed: '00:00:00', methodIndex: 0,
      searching: false, proxyStarted: false, found: false, failedFlash: false, offerProxy: false,
    })
    expect(world.state.scramble).toHaveLength(7)
  })

  it.each([
    ['missing', {}],
    ['null', { tgUsername: null, tgTag: null }],
    ['empty', { tgUsername: '', tgTag: '' }],
  ])('profile with %s name and tag reads testUser and testTag', async (_, fields) => {
    const record = userRecord()
    delete record.tgUsername
    delete record.tgTag
    const world = await readyWorld({ record: { ...record, ...fields } })
    expect(world.screen.page.profile).toEqual({ name: 'testUser', tag: 'testTag' })
  })

  it('a window that refuses the resize changes nothing else', async () => {
    const world = createWorld({ resizeFails: true })
    await world.screen.loaded
    expect(world.screen.page.ready).toBe(true)
    expect(world.screen.page.profile).toEqual({ name: 'Name', tag: 'tag' })
  })
})

describe('running time', () => {
  it.each([
    [59_000, '00:00:59'],
    [3_599_000, '00:59:59'],
    [3_600_000, '01:00:00'],
    [360_000_000, '100:00:00'],
    [1_499, '00:00:01'],
    [1_500, '00:00:02'],
    [0, '00:00:00'],
  ])('%i ms reads %s', (ms, text) => {
    expect(elapsedText(ms)).toBe(text)
  })
})

describe('proxy start', () => {
  it('shows the proxy-started view at once, then runs 3.7 s after the press', async () => {
    const world = await readyWorld()
    world.state.methodIndex = 1
    world.screen.toggleRunning()
    expect(world.state).toMatchObject({ searching: true, proxyStarted: true, starting: true })
    expect(world.log).toEqual(['fuck_discord uuid-1'])

    world.screen.closeOverlay()  // "Я сам"
    expect(world.state.searching).toBe(false)
    expect(idleView(world)).toEqual({ icon: 'play', caption: 'Запускаем...', bar: true })
    await step(35 * 50)
    expect(world.state.progress).toBe(50)
    await step(35 * 50 + 199)
    expect(world.state.progress).toBe(100)
    expect(world.state.running).toBe(false)
    await step(1)
    expect(idleView(world)).toEqual({ icon: 'pause', caption: '00:00:00', bar: false })
    expect(world.startTime.value).toBe(Date.now())
    expect(world.state.progress).toBe(0)
    await step(1000)
    expect(world.state.elapsed).toBe('00:00:01')
    await step(59_000)
    expect(world.state.elapsed).toBe('00:01:00')
    expect(world.log).toEqual(['fuck_discord uuid-1'])
  })

  it.each([
    ['empty', ''],
    ['null', null],
    ['missing', undefined],
  ])('with a %s v2rayKey the button does nothing', async (_, v2rayKey) => {
    const world = await readyWorld({ record: userRecord({ v2rayKey }) })
    world.state.methodIndex = 1
    world.screen.toggleRunning()
    await step(5000)
    expect(world.log).toEqual([])
    expect(idleView(world)).toEqual({ icon: 'play', caption: 'Запустить', bar: false })
  })

  it('"Давайте" closes the view and restarts the client; the method goes on', async () => {
    const world = await readyWorld()
    world.state.methodIndex = 1
    world.screen.startMethod()
    await step(4000)
    world.screen.restartClient()
    expect(world.state).toMatchObject({ searching: false, found: false, proxyStarted: false, running: true })
    expect(world.log).toEqual(['fuck_discord uuid-1', 'restart_discord'])
  })
})

describe('toggle and stop', () => {
  async function running(methodIndex = 1) {
    const world = await readyWorld()
    world.state.methodIndex = methodIndex
    world.screen.startMethod()
    world.screen.closeOverlay()
    await step(3700)
    expect(world.state.running).toBe(true)
    world.log.length = 0
    return world
  }

  it.each([
    ['the other method', 0, 'start_checker undefined'],
    ['the chosen method', 1, 'fuck_discord uuid-1'],
  ])('a click on %s while running stops, then starts it from 0', async (_, index, started) => {
    const world = await running(1)
    world.screen.onMethodToggle(index)
    expect(world.log).toEqual(['disable_method', ...(index === 1 ? [started] : [])])
    expect(idleView(world).caption).toBe('Запускаем...')
    expect(world.state.progress).toBe(0)
    await step(35)
    expect(world.state.progress).toBe(1)
    expect(world.state.methodIndex).toBe(index)
  })

  it('a click while idle only moves the choice', async () => {
    const world = await readyWorld()
    world.screen.onMethodToggle(1)
    world.screen.onMethodToggle(1)
    await step(5000)
    expect(world.log).toEqual([])
    expect(world.state.methodIndex).toBe(1)
    expect(idleView(world).caption).toBe('Запустить')
  })

  it('a click while starting only moves the choice; the start turns to running as before', async () => {
    const world = await readyWorld()
    world.state.methodIndex = 1
    world.screen.startMethod()
    world.screen.closeOverlay()
    await step(1000)
    world.screen.onMethodToggle(0)
    expect(world.state.methodIndex).toBe(0)
    await step(2699)
    expect(world.state.running).toBe(false)
    await step(1)
    expect(world.state.running).toBe(true)
    expect(world.log).toEqual(['fuck_discord uuid-1'])
  })

  it('a stop during the progress never turns to running; the next start begins at 0', async () => {
    const world = await readyWorld()
    world.state.methodIndex = 1
    world.screen.startMethod()
    await step(35 * 100 + 100)  // progress full, switch pending
    world.screen.stopMethod()
    expect(world.state).toMatchObject({ running: false, starting: false, progress: 0 })
    await step(10_000)
    expect(idleView(world)).toEqual({ icon: 'play', caption: 'Запустить', bar: false })
    world.screen.startMethod()
    expect(world.state.progress).toBe(0)
    await step(35)
    expect(world.state.progress).toBe(1)
  })

  it('the circular button stops a running method and the time reads 00:00:00', async () => {
    const world = await running(1)
    await step(5000)
    world.screen.toggleRunning()
    expect(world.log).toEqual(['disable_method'])
    expect(idleView(world)).toEqual({ icon: 'play', caption: 'Запустить', bar: false })
    await step(5000)
    expect(world.state.elapsed).toBe('00:00:00')
  })

  it('a start over a start under way runs one progress, from 0', async () => {
    const world = await readyWorld()
    world.state.methodIndex = 1
    world.screen.startMethod()
    await step(2000)
    world.screen.startMethod()
    expect(world.state.progress).toBe(0)
    await step(3699)
    expect(world.state.running).toBe(false)
    await step(1)
    expect(world.state.running).toBe(true)
  })
})

describe('page lifetime', () => {
  it('leaving the page releases its timers; a new page starts afresh and keeps startTime', async () => {
    const startTime = ref(0)
    const first = await readyWorld({ startTime })
    first.state.methodIndex = 1
    first.screen.startMethod()
    await step(3700 + 2500)
    const began = startTime.value
    expect(began).toBeGreaterThan(0)
    first.dispose()
    expect(first.screen.timers.count).toBe(0)
    expect(vi.getTimerCount()).toBe(0)

    const second = await readyWorld({ startTime })
    expect(second.state).toMatchObject({ running: false, elapsed: '00:00:00', methodIndex: 0, progress: 0 })
    expect(startTime.value).toBe(began)
    second.dispose()
  })
})
