// The main screen's page (its real components and composables, in jsdom) running a method
// for one hour on a fake clock: every timer fires as it would in an hour (3,600 elapsed
// updates, each rendered), in seconds of real time. Prints the page's heap after the first
// minute and after each further quarter of an hour, each after a full collection.
import { expect, test, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import FuckerPage from '../../web/src/pages/fucker.vue'
import { useCrypt } from '../../web/src/composables/useCrypt.js'
import { provideRuntimeConfig } from '../../web/src/composables/useRuntimeConfig.js'
import { sharedState } from '../../web/src/composables/useSharedState.js'

const PASSPHRASE = 'k3y0abcd'
const crypt = useCrypt({ passphrase: PASSPHRASE, random: globalThis.crypto })
const record = { authKey: 'key', v2rayKey: 'uuid', tgTag: 'tag', tgUsername: 'Name', config: {} }
const runtimeConfig = {
  public: { key: PASSPHRASE, BASE_URL: '' },
  app: { baseURL: '/', buildId: 'b', buildAssetsDir: '/assets/', cdnURL: '' },
}

function heapAfterCollection() {
  globalThis.gc()
  globalThis.gc()
  return process.memoryUsage().heapUsed
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`

test('one hour of running', async () => {
  expect(typeof globalThis.gc).toBe('function')
  vi.useFakeTimers()
  const data = crypt.encrypt(record)
  globalThis.__VELTOR_INTERNALS__ = {
    invoke: async (name) => {
      if (name === 'plugin:store|create_store') return 1
      if (name === 'plugin:store|get') return data
      return null
    },
    registerChannel: () => 1,
    unregisterChannel: () => {},
  }
  const wrapper = mount(FuckerPage, {
    attachTo: document.body,
    global: { plugins: [sharedState, { install: (app) => provideRuntimeConfig(app, runtimeConfig) }] },
  })
  await flushPromises()
  // The proxy method: its view closed with "Я сам", the idle view counts the time.
  await wrapper.findAll('.toggleContainer button')[1].trigger('click')
  await wrapper.find('.start').trigger('click')
  await wrapper.findAll('button').find((b) => b.text() === 'Я сам').trigger('click')

  const samples = []
  const runFor = async (seconds) => {
    for (let s = 0; s < seconds; s += 1) {
      await vi.advanceTimersByTimeAsync(1000)
      await flushPromises()
    }
  }
  await runFor(60)
  expect(wrapper.find('h1').text()).toMatch(/^00:00:5\d$/)
  samples.push(['1 min', heapAfterCollection()])
  for (let quarter = 1; quarter <= 4; quarter += 1) {
    await runFor(15 * 60)
    samples.push([`${quarter * 15 + 1} min`, heapAfterCollection()])
  }
  const shown = wrapper.find('h1').text()
  wrapper.unmount()
  vi.useRealTimers()

  const first = samples[0][1]
  const last = samples.at(-1)[1]
  const growth = ((last - first) / first) * 100
  console.log(`main screen heap (jsdom, fake clock), running since 3.7 s, caption ${shown} at the end:`)
  for (const [at, bytes] of samples) console.log(`  ${at.padStart(6)}: ${mib(bytes)}`)
  console.log(`  growth after the first minute: ${growth.toFixed(2)} % (goal: at most 5 %)`)
})
