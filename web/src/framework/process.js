import { invoke } from './core.js'

export function exit(code = 0) {
  return invoke('plugin:process|exit', { code })
}

// Replaces the running program by a fresh copy of itself.
export function relaunch() {
  return invoke('plugin:process|restart')
}
