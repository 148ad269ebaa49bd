// Commands and channels through the bridge's hidden internals, which the native side's start-up
// script defines before any page script runs. Nothing here is a global of the page.
const INTERNALS = '__VELTOR_INTERNALS__'

function internals() {
  const found = globalThis[INTERNALS]
  if (!found) throw 'the native bridge is not available'
  return found
}

// Invokes a command: a bare name of the application's own, or "plugin:<module>|<command>".
// Settles with the JSON answer, or fails with the error value itself (a string for every error
// of the native side). `args` is one object of named arguments, or raw bytes.
export function invoke(name, args = {}) {
  try {
    return internals().invoke(name, args)
  } catch (error) {
    return Promise.reject(error)
  }
}

// Ordered messages from the native side: each arrives once, in sending order. Passed as a
// command argument, it travels as its id.
export class Channel {
  #id

  constructor(onmessage = () => {}) {
    this.onmessage = onmessage
    this.#id = internals().registerChannel((message) => this.onmessage(message))
  }

  get id() {
    return this.#id
  }

  close() {
    internals().unregisterChannel(this.#id)
  }

  toJSON() {
    return `__CHANNEL__:${this.#id}`
  }
}
