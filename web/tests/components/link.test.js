import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import Link from '../../src/components/Link.vue'

describe('Link', () => {
  it.each([
    [{}, {}],
    [{ href: 'https://example.org/', target: '_blank' }, { href: 'https://example.org/', target: '_blank' }],
    [{ rel: 'noopener' }, { rel: 'noopener' }],
  ])('%o carries exactly the attributes %o', (props, expected) => {
    const anchor = mount(Link, { props, slots: { default: 'Канал' } })
    const attributes = Object.fromEntries(Object.entries(anchor.attributes())
      .filter(([name]) => !name.startsWith('data-v-')))
    expect(attributes).toEqual({ class: 'link', ...expected })
    expect(anchor.text()).toBe('Канал')
  })

  it('passes the parent\'s click to the anchor', async () => {
    const onClick = vi.fn()
    await mount(Link, { attrs: { onClick } }).trigger('click')
    expect(onClick).toHaveBeenCalledTimes(1)
  })
})
