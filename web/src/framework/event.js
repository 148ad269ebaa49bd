import { Channel, invoke } from './core.js'

// Calls `handler` with {event, id, payload} for each emit of `event`; resolves to a function
// that stops listening.
export async function listen(event, handler) {
  const channel = new Channel(handler)
  let eventId
  try {
    eventId = await invoke('plugin:event|listen', { event, handler: channel })
  } catch (error) {
    channel.close()
    throw error
  }
  return async () => {
    channel.close()
    await invoke('plugin:event|unlisten', { event, eventId })
  }
}

export function emit(event, payload) {
  return invoke('plugin:event|emit', { event, payload })
}

export function emitTo(target, event, payload) {
  return invoke('plugin:event|emit_to', { target, event, payload })
}
