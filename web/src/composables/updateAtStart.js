// The update at start: ask whether an update is offered and, when one is, download and install
// it and restart. Progress goes to the console only. Any failure writes one line naming it and
// returns, so the interface renders at the running version; the restart follows only a
// successful install.
//
// `updater` offers check() and downloadAndInstall(update, onEvent); `process` offers relaunch().
export async function updateAtStart({ updater, process, log = console.log }) {
  let update
  try {
    update = await updater.check()
  } catch (error) {
    log(`update check failed: ${describe(error)}`)
    return
  }
  if (!update?.available) return

  log(`found update ${update.version} from ${update.date} with notes ${update.body}`)
  let downloaded = 0
  let total = 0
  // A package sent without a length announces none (null).
  let sized = true
  const onEvent = ({ event, data } = {}) => {
    if (event === 'Started') {
      sized = data.contentLength !== null && data.contentLength !== undefined
      total = sized ? data.contentLength : 0
      log(sized ? `started downloading ${total} bytes` : 'started downloading, size unknown')
    } else if (event === 'Progress') {
      downloaded += data.chunkLength
      log(sized ? `downloaded ${downloaded} from ${total}` : `downloaded ${downloaded}, size unknown`)
    } else if (event === 'Finished') {
      log('download finished')
    }
  }
  try {
    await updater.downloadAndInstall(update, onEvent)
  } catch (error) {
    log(`update download or install failed: ${describe(error)}`)
    return
  }
  log('update installed')

  try {
    await process.relaunch()
  } catch (error) {
    log(`restart after the update failed: ${describe(error)}`)
  }
}

function describe(error) {
  return typeof error === 'string' ? error : String(error?.message ?? error)
}
