import { useConfigs } from './useConfigs.js'
import { useFinder } from './useFinder.js'
import { useMainScreen } from './useMainScreen.js'
import { useTimers } from './useTimers.js'

// Everything the main screen does, over its backends (see useMainScreen and useFinder);
// its timers go with the calling scope.
export function useFuckerPage({ bridge, records, service, appWindow, startTime, random = Math.random }) {
  const timers = useTimers()
  let finder = null
  const screen = useMainScreen({
    bridge,
    records,
    appWindow,
    startTime,
    timers,
    startFinder: () => finder.runFinder(),
    afterCancelledTest: () => finder.afterCancelledTest(),
  })
  const configs = useConfigs({ bridge, records, service })
  finder = useFinder(screen, { configs, records, service, bridge, timers, random })
  return { ...screen, ...finder, configs, timers }
}
