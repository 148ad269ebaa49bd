import { invoke } from './core.js'

// Opens a web, mail or phone address in the user's default program; anything else is refused.
export function open(path) {
  return invoke('plugin:shell|open', { path })
}
