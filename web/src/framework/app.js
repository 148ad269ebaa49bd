import { invoke } from './core.js'

export function getName() { return invoke('plugin:app|name') }
export function getVersion() { return invoke('plugin:app|version') }
export function getFrameworkVersion() { return invoke('plugin:app|framework_version') }
