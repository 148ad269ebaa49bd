import { PROXY_METHOD } from './useMainScreen.js'
import { useScramble } from './useScramble.js'

const FAILED_FLASH_MS = 2000

// Ends a run that the user cancelled, at the first answer after the cancel.
class Cancelled extends Error {}

// The configuration finder of the main method: the stored configuration first, then the
// service's list in order, one test at a time; a configuration of the list that passes is
// stored in the record and bound to the key.
//   screen   from useMainScreen(): its state, its record copy and its start and stop
//   configs  from useConfigs()
//   records  { read(), write(record) }: the user record from the store (or null), and its
//            encrypted save
//   service  { bindConfig(name, authKey) }
//   timers   from useTimers()
export function useFinder(screen, { configs, records, service, bridge, timers, random = Math.random }) {
  const { state, page } = screen
  useScramble(state, { timers, random })

  let current = null
  // Settles once the latest run has nothing more under way: a new run tests nothing before
  // it, since both would drive the one winws.exe.
  let lastRun = Promise.resolve()
  // The test under way and its run; `settled` once it has answered and, in a cancelled run,
  // its clean-up stop has run.
  let testUnderWay = null

  function flashFailure() {
    state.failedFlash = true
    timers.after(FAILED_FLASH_MS, () => { state.failedFlash = false })
  }

  async function check(config, run) {
    await run.after
    proceed(run)
    const answer = answerOf(config, run)
    const test = { run, settled: answer.then(() => {}, () => {}) }
    testUnderWay = test
    test.settled.then(() => {
      if (testUnderWay === test) testUnderWay = null
    })
    return answer
  }

  async function answerOf(config, run) {
    const passed = await configs.checkConfig(config)
    if (run.cancelled) {
      // The user cancelled while it ran: what passed must not stay running.
      if (passed) await Promise.resolve().then(() => bridge.invoke('disable_method')).catch(() => {})
      throw new Cancelled()
    }
    return passed
  }

  function proceed(run) {
    if (run.cancelled) throw new Cancelled()
  }

  // Null, or a promise that settles once a cancelled run's test has answered and its clean-up
  // stop has run: a start before then could be the process that stop ends.
  function afterCancelledTest() {
    return testUnderWay?.run.cancelled ? testUnderWay.settled : null
  }

  // The record the found configuration goes into: the page's copy when the page read one,
  // else the store's, read again now. Raises when there is none: writing the empty stand-in
  // would drop the key and the names.
  async function recordToUpdate() {
    if (page.hasRecord) return page.record
    const record = await records.read()
    if (record === null || record === undefined) throw new Error('the store holds no user record')
    page.record = record
    page.hasRecord = true
    return record
  }

  async function storeAndBind(config, run) {
    let record
    try {
      record = await recordToUpdate()
    } catch (error) {
      // It runs all the same, neither stored nor bound.
      console.log(`cannot store the found configuration, the user record cannot be read: ${error}`)
      return
    }
    proceed(run)
    page.record = { ...record, config }
    try {
      await records.write(page.record)
    } catch (error) {
      // It runs all the same; the next start finds it through the service's binding.
      console.log(`cannot store the found configuration: ${error}`)
    }
    proceed(run)
    try {
      await service.bindConfig(config?.name, page.record.authKey)
    } catch {
      // Not retried: the configuration stays stored here.
    }
  }

  async function searchConfigs(configuration, run = { cancelled: false, after: lastRun }) {
    if (configuration !== null && configuration !== undefined) {
      const passed = await check(configuration, run)
      state.configName = configuration?.name
      if (passed) return { success: true, config_name: configuration?.name ?? '' }
    }

    const result = { success: false, config_name: '', index_config: 0 }
    let list
    try {
      list = await configs.getConfigs()
    } catch (error) {
      console.log(`cannot fetch the configurations: ${error}`)
      return result
    }
    proceed(run)
    if (!Array.isArray(list)) {
      console.log('the configurations answer is not a list')
      return result
    }

    for (const config of list) {
      state.configName = config?.name
      if (await check(config, run)) {
        result.success = true
        result.config_name = config?.name ?? ''
        break
      }
      flashFailure()
      result.index_config += 1
    }

    if (result.success) await storeAndBind(list[result.index_config], run)
    return result
  }

  async function currentConfig() {
    try {
      return await configs.getCurrentConfig()
    } catch (error) {
      console.log(`cannot read the stored configuration: ${error}`)
      return null
    }
  }

  async function search(run) {
    try {
      const stored = await currentConfig()
      proceed(run)
      return await searchConfigs(stored, run)
    } catch (error) {
      if (error instanceof Cancelled) throw error
      // A checker that fails instead of answering ends the run like one where nothing passed.
      console.log(`the configuration search stopped: ${error}`)
      return { success: false, config_name: '' }
    }
  }

  function runFinder() {
    state.searching = true
    state.found = false
    state.failedFlash = false
    const run = { cancelled: false, after: lastRun }
    current = run
    const finished = search(run).then(
      (result) => {
        if (run.cancelled) return
        if (result.config_name) {
          state.found = true
          state.failedFlash = false
        } else {
          state.offerProxy = true
        }
      },
      (error) => {
        if (!(error instanceof Cancelled)) throw error
      },
    )
    lastRun = finished.catch(() => {})
    return finished
  }

  function cancelSearch() {
    if (current) current.cancelled = true
    screen.stopMethod()
    state.searching = false
    state.found = false
  }

  function acceptProxyOffer() {
    state.methodIndex = PROXY_METHOD
    if (state.running) screen.stopMethod()
    screen.startMethod()
    state.offerProxy = false
    state.searching = false
    state.proxyStarted = false
  }

  function declineProxyOffer() {
    state.searching = false
    state.offerProxy = false
    screen.stopMethod()
  }

  return {
    runFinder, searchConfigs, cancelSearch, acceptProxyOffer, declineProxyOffer, afterCancelledTest,
  }
}
