// The finder's three backend operations.
//   bridge   { invoke(name, args) }
//   records  { read() } -> the user record from the store, or null
//   service  { getKey(key), getAllConfigs() } (the service client): the service's answers; they fail on any
//            unsuccessful request
export function isEmptyConfig(config) {
  if (config === undefined || config === null) return true
  return typeof config === 'object' && !Array.isArray(config) && Object.keys(config).length === 0
}

export function useConfigs({ bridge, records, service }) {
  // True when the configuration passed; a passing one is left running by the checker.
  async function checkConfig(config) {
    return (await bridge.invoke('start_checker', { configToCheck: config })) === true
  }

  // The stored configuration, or else the one the service has bound to the key; null when
  // there is none.
  async function getCurrentConfig() {
    const record = await records.read()
    if (!record) return null
    let config = record.config
    if (isEmptyConfig(config)) {
      try {
        const answer = await service.getKey(record.authKey)
        config = answer?.config || {}
      } catch {
        config = {}
      }
    }
    return isEmptyConfig(config) ? null : config
  }

  function getConfigs() {
    return service.getAllConfigs()
  }

  return { checkConfig, getCurrentConfig, getConfigs }
}
