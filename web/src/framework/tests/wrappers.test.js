// The thin wrappers send the commands and arguments the native modules take.
import { beforeEach, describe, expect, it } from 'vitest'
import {
  Channel,
  LogicalSize,
  Store,
  app,
  emit,
  emitTo,
  getCurrentWindow,
  installDragRegion,
  invoke,
  listen,
  process,
  shell,
  updater,
  DRAG_REGION_ATTRIBUTE,
} from '../index.js'
import { installFakeBridge } from '../../../tests/support/fake-bridge.js'

let calls
let answers
let channels

beforeEach(() => {
  ({ calls, answers, channels } = installFakeBridge({}, { unknown: () => null }))
})

describe('wrappers', () => {
  it('window commands name the current window', async () => {
    const w = getCurrentWindow()
    await w.setSize(new LogicalSize(400, 300))
    await w.hide()
    await w.close()
    await w.startDragging()
    expect(calls).toEqual([
      ['plugin:window|set_size', { label: 'main', value: { width: 400, height: 300 } }],
      ['plugin:window|hide', { label: 'main' }],
      ['plugin:window|close', { label: 'main' }],
      ['plugin:window|start_dragging', { label: 'main' }],
    ])
  })

  it('store calls carry the store handle', async () => {
    answers['plugin:store|create_store'] = 4
    answers['plugin:store|get'] = 'v'
    const store = await Store.load('store.bin')
    expect(await store.get('data')).toBe('v')
    await store.set('data', { a: 1 })
    await store.save()
    expect(calls).toEqual([
      ['plugin:store|create_store', { path: 'store.bin' }],
      ['plugin:store|get', { rid: 4, key: 'data' }],
      ['plugin:store|set', { rid: 4, key: 'data', value: { a: 1 } }],
      ['plugin:store|save', { rid: 4 }],
    ])
  })

  it('shell, process and app', async () => {
    answers['plugin:app|version'] = '0.1.6'
    await shell.open('https://t.me/veltor_vpn')
    await process.relaunch()
    await process.exit(3)
    expect(await app.getVersion()).toBe('0.1.6')
    expect(calls.slice(0, 3)).toEqual([
      ['plugin:shell|open', { path: 'https://t.me/veltor_vpn' }],
      ['plugin:process|restart', {}],
      ['plugin:process|exit', { code: 3 }],
    ])
  })

  it('the update download reports its events through a channel, closed afterwards', async () => {
    const events = []
    answers['plugin:updater|download_and_install'] = (args) => {
      const id = Number(JSON.parse(JSON.stringify(args)).onEvent.split(':')[1])
      channels.get(id)({ event: 'Started', data: { contentLength: 10 } })
      channels.get(id)({ event: 'Finished' })
      return null
    }
    await updater.downloadAndInstall({ rid: 9 }, (e) => events.push(e.event))
    expect(events).toEqual(['Started', 'Finished'])
    expect(calls[0][1].rid).toBe(9)
    expect(calls[0][1].onEvent).toMatch(/^__CHANNEL__:\d+$/)
    expect(channels.size).toBe(0)
  })

  it('listen registers a channel and the returned function unlistens', async () => {
    answers['plugin:event|listen'] = 12
    const got = []
    const stop = await listen('download', (m) => got.push(m.payload))
    const [id] = channels.keys()
    channels.get(id)({ event: 'download', id: 12, payload: 'p' })
    await stop()
    await emit('e', 1)
    await emitTo('main', 'e', 2)
    expect(got).toEqual(['p'])
    expect(calls).toEqual([
      ['plugin:event|listen', { event: 'download', handler: `__CHANNEL__:${id}` }],
      ['plugin:event|unlisten', { event: 'download', eventId: 12 }],
      ['plugin:event|emit', { event: 'e', payload: 1 }],
      ['plugin:event|emit_to', { target: 'main', event: 'e', payload: 2 }],
    ])
  })

  it('a failed listen lets its channel go', async () => {
    answers['plugin:event|listen'] = () => Promise.reject('Command listen not found')
    await expect(listen('x', () => {})).rejects.toBe('Command listen not found')
    expect(channels.size).toBe(0)
  })

  it('invoke without the bridge fails with a string', async () => {
    delete globalThis.__VELTOR_INTERNALS__
    await expect(invoke('x')).rejects.toBe('the native bridge is not available')
    expect(() => new Channel()).toThrow()
  })
})

describe('drag region', () => {
  function press(target, { button = 0, detail = 1 } = {}) {
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button, detail }))
  }

  it('a left press on the region itself drags; a double click toggles maximising', () => {
    document.body.innerHTML = `<header ${DRAG_REGION_ATTRIBUTE}><img id="logo"><button id="b"></button></header>`
    const uninstall = installDragRegion(document)
    const header = document.querySelector('header')
    press(header)
    press(header, { detail: 2 })
    press(document.getElementById('logo'))
    press(document.getElementById('b'))
    press(header, { button: 2 })
    press(document.body)
    uninstall()
    press(header)
    expect(calls.map(([cmd]) => cmd)).toEqual([
      'plugin:window|start_dragging',
      'plugin:window|internal_toggle_maximize',
    ])
  })
})
