import { invoke } from './core.js'

// A store file of the data folder ("store.bin"), shared with the native side: changes are in
// memory until `save`.
export class Store {
  constructor(rid, path) {
    this.rid = rid
    this.path = path
  }

  static async load(path) {
    return new Store(await invoke('plugin:store|create_store', { path }), path)
  }

  #call(command, args = {}) {
    return invoke(`plugin:store|${command}`, { rid: this.rid, ...args })
  }

  get(key) { return this.#call('get', { key }) }
  set(key, value) { return this.#call('set', { key, value }) }
  has(key) { return this.#call('has', { key }) }
  delete(key) { return this.#call('delete', { key }) }
  clear() { return this.#call('clear') }
  reset() { return this.#call('reset') }
  keys() { return this.#call('keys') }
  values() { return this.#call('values') }
  entries() { return this.#call('entries') }
  length() { return this.#call('length') }
  reload() { return this.#call('load') }
  save() { return this.#call('save') }
  // Releases this handle on the native side; the file and its data stay.
  close() { return invoke('plugin:resources|close', { rid: this.rid }) }
}
