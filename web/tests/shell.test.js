// The root component, the title bar and the page transition, against a fake bridge.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from '../src/app.vue'
import { DRAG_REGION_ATTRIBUTE } from '../src/framework/index.js'
import { installFakeBridge, removeFakeBridge } from './support/fake-bridge.js'

const noUpdate = { 'plugin:updater|check': { available: false } }

function deferred() {
  let resolve
  const promise = new Promise((r) => { resolve = r })
  return { promise, resolve }
}

// The shell around two plain pages under the real route names, so it is tested on its own.
const page = (name) => ({ name, template: `<main class="page">${name}</main>` })
const routes = [
  { name: 'fucker', path: '/fucker', component: page('fucker') },
  { name: 'index', path: '/', component: page('index') },
]

async function mountAt(path, { answers = noUpdate, transition = true } = {}) {
  const bridge = installFakeBridge({ ...answers })
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(App, {
    global: { plugins: [router], stubs: transition ? {} : { transition: false } },
    attachTo: document.body,
  })
  return { bridge, router, wrapper }
}

// The layout and the pages load asynchronously, so wait for the page element.
async function shown(wrapper) {
  await flushPromises()
  await vi.waitFor(() => expect(wrapper.find('.app > .cw main').exists()).toBe(true))
  return wrapper.find('.app > .cw main')
}

let mounted
afterEach(() => {
  mounted?.unmount()
  mounted = undefined
  removeFakeBridge()
  vi.restoreAllMocks()
})

describe('shell', () => {
  it('renders nothing until the update check answers, then the title bar and the page', async () => {
    const check = deferred()
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const { wrapper } = await mountAt('/', { answers: { 'plugin:updater|check': () => check.promise } })
    mounted = wrapper
    await flushPromises()
    await new Promise((r) => setTimeout(r, 20))
    expect(wrapper.find('.app').exists()).toBe(false)

    check.resolve({ available: false })
    await shown(wrapper)
    const app = wrapper.find('.app')
    expect([...app.element.children].map((el) => el.className.split(' ')[0])).toEqual(['titlebar', 'cw'])
    expect(log).not.toHaveBeenCalled()
  })

  it('renders after one console line when the check fails', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const { wrapper } = await mountAt('/', { answers: {} })
    mounted = wrapper
    await shown(wrapper)
    expect(log.mock.calls).toEqual([['update check failed: Command plugin:updater|check not found']])
  })

  it('follows navigation and creates a page anew when it is shown again', async () => {
    const { router, wrapper } = await mountAt('/')
    mounted = wrapper
    const first = await shown(wrapper)
    expect(first.text()).toBe('index')
    await router.push('/fucker')
    await vi.waitFor(() => expect(wrapper.find('main').text()).toBe('fucker'))
    await router.push('/')
    await vi.waitFor(() => expect(wrapper.find('main').text()).toBe('index'))
    expect(wrapper.find('main').element).not.toBe(first.element)
  })

  it('cancels the context menu everywhere while mounted, and stops once unmounted', async () => {
    const { wrapper } = await mountAt('/')
    const page = (await shown(wrapper)).element
    const rightClick = (target) => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
      target.dispatchEvent(event)
      return event.defaultPrevented
    }
    const field = document.body.appendChild(document.createElement('input'))
    expect([rightClick(page), rightClick(field)]).toEqual([true, true])
    wrapper.unmount()
    expect(rightClick(field)).toBe(false)
    field.remove()
  })

  it('shows the first page without the transition and moves between pages through it, old page first', async () => {
    const { router, wrapper } = await mountAt('/', { transition: false })
    mounted = wrapper
    const first = await shown(wrapper)
    expect(first.classes().filter((c) => c.startsWith('page-'))).toEqual([])

    // Every class the pages take, and how many pages are present at each change.
    const seen = []
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        // A page enters with its first classes already set.
        for (const el of [record.target, ...record.addedNodes].filter((n) => n.tagName === 'MAIN')) {
          seen.push([el.textContent.trim(), el.className, wrapper.findAll('main').length])
        }
      }
    })
    const cw = wrapper.find('.cw').element
    observer.observe(wrapper.find('.app').element, { attributes: true, attributeFilter: ['class'], childList: true, subtree: true })
    router.push('/fucker')
    await vi.waitFor(() => expect(wrapper.find('main').text()).toBe('fucker'))
    await vi.waitFor(() => expect(wrapper.find('main').classes()).toEqual(['page']))
    observer.disconnect()

    const classesOf = (text) => seen.filter(([t]) => t === text).flatMap(([, c]) => c.split(' '))
    expect(classesOf('index')).toEqual(expect.arrayContaining(['page-leave-active']))
    expect(classesOf('fucker')).toEqual(expect.arrayContaining(['page-enter-active']))
    // Out, then in: the two pages are never there together.
    expect(seen.every(([, , pages]) => pages === 1)).toBe(true)
    expect(cw.querySelectorAll('main')).toHaveLength(1)
    expect(wrapper.find('.titlebar').classes()).toEqual(['titlebar'])
  })
})

describe('title bar', () => {
  it('is the drag region, with the logo and one button', async () => {
    const { wrapper } = await mountAt('/')
    mounted = wrapper
    await shown(wrapper)
    const header = wrapper.find('header.titlebar')
    expect(header.attributes(DRAG_REGION_ATTRIBUTE)).toBe('')
    const logo = header.find('.logo img')
    expect(logo.attributes()).toMatchObject({ alt: 'Logo', draggable: 'false' })
    expect(logo.attributes('src')).toMatch(/Logo.*\.png$/)
    expect(header.findAll('button')).toHaveLength(1)
  })

  it('on "/" closes the window unanswered, then stops the method and waits for it', async () => {
    const stopped = deferred()
    const { bridge, wrapper } = await mountAt('/', {
      answers: { ...noUpdate, 'plugin:window|close': () => new Promise(() => {}), disable_method: () => stopped.promise },
    })
    mounted = wrapper
    await shown(wrapper)
    const button = wrapper.find('.titlebar button.button.close')
    expect(button.find('path').attributes('d')).toBe('M4.5 4.5L11.5 11.5M4.5 11.5L11.5 4.5')
    await button.trigger('click')
    expect(bridge.calls.slice(1)).toEqual([['plugin:window|close', { label: 'main' }], ['disable_method', {}]])
    stopped.resolve(null)
  })

  it('on "/fucker" hides the window and sends nothing else; the button follows the route', async () => {
    const { bridge, router, wrapper } = await mountAt('/fucker')
    mounted = wrapper
    await shown(wrapper)
    const chevron = () => wrapper.find('.titlebar button.button.close path').attributes('d')
    expect(chevron()).toBe('M4 6L8 10L12 6')
    await wrapper.find('.titlebar button').trigger('click')
    expect(bridge.calls.slice(1)).toEqual([['plugin:window|hide', { label: 'main' }]])

    await router.push('/')
    await vi.waitFor(() => expect(chevron()).toBe('M4.5 4.5L11.5 11.5M4.5 11.5L11.5 4.5'))
  })

  it('ignores a close that fails', async () => {
    const { bridge, wrapper } = await mountAt('/', {
      answers: { ...noUpdate, 'plugin:window|close': () => { throw 'no window' }, disable_method: null },
    })
    mounted = wrapper
    await shown(wrapper)
    await wrapper.find('.titlebar button').trigger('click')
    await flushPromises()
    expect(bridge.names().slice(1)).toEqual(['plugin:window|close', 'disable_method'])
  })
})
