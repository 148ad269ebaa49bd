import { Channel, invoke } from './core.js'

// {available, and when true: rid, currentVersion, version, date, body}.
export function check() {
  return invoke('plugin:updater|check', {})
}

// Downloads and installs the update that `check` offered; `onEvent` gets each download event
// ({event: "Started" | "Progress" | "Finished", data}) in order.
export async function downloadAndInstall(update, onEvent = () => {}) {
  const channel = new Channel(onEvent)
  try {
    return await invoke('plugin:updater|download_and_install', { onEvent: channel, rid: update.rid })
  } finally {
    channel.close()
  }
}
