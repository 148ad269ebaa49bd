import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory } from 'vue-router'
import App from '../src/app.vue'
import { createAppRouter } from '../src/router/index.js'
import { provideRuntimeConfig } from '../src/composables/useRuntimeConfig.js'
import { installFakeBridge } from './bridge-fake.js'

function makeRouter() {
  return createAppRouter(createMemoryHistory())
}

describe('route table', () => {
  it.each([
    ['/', 'index'],
    ['/fucker', 'fucker'],
    ['/fucker/', 'fucker'],
    ['/fucker?x=1#top', 'fucker'],
  ])('%s resolves to route %s', (path, name) => {
    expect(makeRouter().resolve(path).name).toBe(name)
  })

  it.each(['/index', '/fucker/extra', '/unknown'])('%s matches no route', (path) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(makeRouter().resolve(path).matched).toHaveLength(0)
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('No match found'))
    warn.mockRestore()
  })

  it('lists fucker before index', () => {
    expect(makeRouter().getRoutes().map((r) => r.name)).toEqual(['fucker', 'index'])
  })
})

// The layout and the pages load asynchronously, so wait for the page element.
async function shown(wrapper) {
  await flushPromises()
  await vi.waitFor(() => expect(wrapper.find('main').exists()).toBe(true))
  return wrapper.find('.app > .cw main')
}

describe('shell', () => {
  async function mountAt(path) {
    const router = makeRouter()
    router.push(path)
    await router.isReady()
    installFakeBridge()
    const config = { install: (app) => provideRuntimeConfig(app, { public: { key: 'k3y0abcd' } }) }
    const wrapper = mount(App, { global: { plugins: [router, config] }, attachTo: document.body })
    await shown(wrapper)
    return { router, wrapper }
  }

  it('shows the page of the current route inside the layout and follows navigation', async () => {
    const { router, wrapper } = await mountAt('/')
    expect((await shown(wrapper)).text()).toContain('Ключ доступа')

    await router.push('/fucker')
    await vi.waitFor(() => expect(wrapper.find('main').text()).toBe('fucker'))
    expect((await shown(wrapper)).text()).toBe('fucker')
    wrapper.unmount()
  })

  it('cancels the context menu everywhere while mounted, and stops once unmounted', async () => {
    const { wrapper } = await mountAt('/')
    const rightClick = () => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
      wrapper.find('main').element.dispatchEvent(event)
      return event.defaultPrevented
    }
    expect(rightClick()).toBe(true)
    const detached = wrapper.find('main').element
    wrapper.unmount()
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
    document.body.appendChild(detached).dispatchEvent(event)
    expect(event.defaultPrevented).toBe(false)
    detached.remove()
  })
})
