import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import PlayIcon from '../../src/components/PlayIcon.vue'
import PauseIcon from '../../src/components/PauseIcon.vue'
import CloseIcon from '../../src/components/CloseIcon.vue'
import ChevronDownIcon from '../../src/components/ChevronDownIcon.vue'

describe('icons', () => {
  it.each([
    ['PlayIcon', PlayIcon, {}, 16, [['path', { d: 'M4 3L12.7 8L4 13Z' }]]],
    ['PlayIcon 13', PlayIcon, { size: 13 }, 13, [['path', { d: 'M3.25 2.5L10.25 6.5L3.25 10.5Z' }]]],
    ['PauseIcon', PauseIcon, {}, 16, [
      ['rect', { x: '4', y: '3.33', width: '2.67', height: '9.34', rx: '0.4' }],
      ['rect', { x: '9.33', y: '3.33', width: '2.67', height: '9.34', rx: '0.4' }],
    ]],
    ['CloseIcon', CloseIcon, {}, 16, [['path', { d: 'M4.5 4.5L11.5 11.5M4.5 11.5L11.5 4.5' }]]],
    ['ChevronDownIcon', ChevronDownIcon, {}, 16, [['path', { d: 'M4 6L8 10L12 6' }]]],
  ])('%s is %i px with a view box of its size, no fill of its own and its shapes', (_name, icon, props, size, shapes) => {
    const svg = mount(icon, { props })
    expect(svg.element.tagName).toBe('svg')
    expect(svg.attributes()).toMatchObject({ width: String(size), height: String(size), viewBox: `0 0 ${size} ${size}`, fill: 'none' })
    const found = [...svg.element.children]
    expect(found.map((el) => el.tagName)).toEqual(shapes.map(([tag]) => tag))
    shapes.forEach(([, attributes], i) => {
      for (const [name, value] of Object.entries(attributes)) expect(found[i].getAttribute(name)).toBe(value)
    })
  })

  // The large triangle resists any button look; the small one takes a disabled button's colour.
  it.each([
    [16, 'var(--color-background)'],
    [13, ''],
  ])('PlayIcon %i px fixes its colour on the shape: %o', (size, fixed) => {
    const path = mount(PlayIcon, { props: { size } }).find('path').element
    expect(path.style.fill).toBe(fixed)
    expect(path.style.stroke).toBe(fixed)
  })
})
