import { reactive } from 'vue'
import { LogicalSize } from '../framework/window.js'

export const METHOD_LABELS = ['Основной метод', 'Veltor метод']
export const MAIN_METHOD = 0
export const PROXY_METHOD = 1
export const MAIN_WINDOW_SIZE = { width: 275, height: 308 }

const PROGRESS_STEP_MS = 35
const PROGRESS_FULL = 100
const SWITCH_TO_RUNNING_MS = 200
const ELAPSED_PERIOD_MS = 1000
export const ZERO_ELAPSED = '00:00:00'

const isBlank = (value) => value === undefined || value === null || value === ''

// Hours, minutes and seconds of a running time; hours do not wrap at 24.
export function elapsedText(milliseconds) {
  const seconds = Math.round(milliseconds / 1000)
  const pad = (n) => String(n).padStart(2, '0')
  return [Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60), seconds % 60].map(pad).join(':')
}

// Sends at once, so calls leave in the order they are made; nobody looks at the answer.
export function sendAndForget(call) {
  try {
    Promise.resolve(call()).catch(() => {})
  } catch {
    // A bridge that throws instead of failing its promise changes nothing either.
  }
}

export function createScreenState() {
  return reactive({
    progress: 0,
    running: false,
    starting: false,
    elapsed: ZERO_ELAPSED,
    methodIndex: MAIN_METHOD,
    searching: false,
    proxyStarted: false,
    found: false,
    failedFlash: false,
    configName: null,
    offerProxy: false,
    scramble: '',
  })
}

// The main screen's own state machine: starting with its progress, running with its elapsed
// time, and the stop. Its running state follows its timers alone, never a command's answer.
//   bridge      { invoke(name, args) }
//   records     { read() } -> the user record, or null
//   appWindow   { setSize(LogicalSize) }
//   startTime   a ref in the application-wide state
//   startFinder runs the configuration finder for the main method (not awaited)
//   afterCancelledTest  null, or a promise that settles once a cancelled search's test has
//               answered and its own clean-up stop has run
//   timers      from useTimers()
export function useMainScreen({
  bridge, records, appWindow, startTime, startFinder, afterCancelledTest = () => null, timers,
}) {
  // The answer is not waited for and a failure changes nothing.
  sendAndForget(() => appWindow.setSize(new LogicalSize(MAIN_WINDOW_SIZE.width, MAIN_WINDOW_SIZE.height)))

  const state = createScreenState()
  // `hasRecord`: the set-up read gave a record; otherwise `record` is an empty stand-in.
  const page = reactive({ ready: false, record: {}, hasRecord: false, profile: { name: '', tag: '' } })

  const loaded = Promise.resolve()
    .then(() => records.read())
    .catch((error) => {
      console.log(`cannot read the user record: ${error}`)
      return null
    })
    .then((record) => {
      page.record = record ?? {}
      page.hasRecord = record !== null && record !== undefined
      page.profile = {
        name: isBlank(page.record.tgUsername) ? 'testUser' : page.record.tgUsername,
        tag: isBlank(page.record.tgTag) ? 'testTag' : page.record.tgTag,
      }
      page.ready = true
    })

  let progressTimer = null
  let switchTimer = null
  let elapsedTimer = null
  // A proxy start waiting for a cancelled test: that test's clean-up stop ends the first
  // method process it finds, which must not be this start's.
  let heldProxyStart = null

  const send = (name, args) => sendAndForget(() => bridge.invoke(name, args))

  function cancelPendingStart() {
    timers.clear(progressTimer)
    timers.clear(switchTimer)
    progressTimer = switchTimer = null
    heldProxyStart = null
    state.progress = 0
  }

  function beginRunning() {
    switchTimer = null
    startTime.value = Date.now()
    state.starting = false
    state.running = true
    state.progress = 0
    elapsedTimer = timers.every(ELAPSED_PERIOD_MS, () => {
      state.elapsed = elapsedText(Date.now() - startTime.value)
    })
  }

  function startProxyMethod(uuid) {
    state.proxyStarted = true
    state.searching = true
    const cancelledTest = afterCancelledTest()
    if (!cancelledTest) {
      send('fuck_discord', { uuid })
      return
    }
    const start = { uuid }
    heldProxyStart = start
    cancelledTest.then(() => {
      // Stopped or started anew meanwhile: this start no longer stands.
      if (heldProxyStart !== start) return
      heldProxyStart = null
      send('fuck_discord', { uuid })
    })
  }

  function startMethod() {
    const uuid = page.record.v2rayKey
    if (state.methodIndex === PROXY_METHOD && isBlank(uuid)) return
    // One start's timers at a time: a start over one still under way begins again at 0.
    cancelPendingStart()
    state.starting = true
    if (state.methodIndex === PROXY_METHOD) startProxyMethod(uuid)
    else startFinder()
    progressTimer = timers.every(PROGRESS_STEP_MS, () => {
      state.progress += 1
      if (state.progress < PROGRESS_FULL) return
      timers.clear(progressTimer)
      progressTimer = null
      switchTimer = timers.after(SWITCH_TO_RUNNING_MS, beginRunning)
    })
  }

  function stopMethod() {
    state.running = false
    state.starting = false
    state.elapsed = ZERO_ELAPSED
    send('disable_method')
    timers.clear(elapsedTimer)
    elapsedTimer = null
    cancelPendingStart()
  }

  function toggleRunning() {
    if (state.running) stopMethod()
    else startMethod()
  }

  function onMethodToggle(index) {
    state.methodIndex = index
    if (!state.running) return
    stopMethod()
    startMethod()
  }

  function closeOverlay() {
    state.searching = false
    state.found = false
    state.proxyStarted = false
  }

  // "Давайте": the method goes on; the client restarts.
  function restartClient() {
    closeOverlay()
    send('restart_discord')
  }

  return {
    state,
    page,
    loaded,
    startMethod,
    startProxyMethod,
    stopMethod,
    toggleRunning,
    onMethodToggle,
    restartClient,
    closeOverlay,
  }
}
