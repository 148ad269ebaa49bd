import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { ref } from 'vue'
import ToggleButtons from '../../src/components/ToggleButtons.vue'

const labels = ['Основной', 'Veltor метод']

// A page binding the active index both ways and recording every event in order.
function boundToggle(initial = 0, buttons = labels) {
  const active = ref(initial)
  const events = []
  const wrapper = mount({
    components: { ToggleButtons },
    setup: () => ({ active, buttons, events }),
    template: `<ToggleButtons v-model:active="active" :buttons="buttons"
      @update:active="(i) => events.push(['update:active', i])" @toggle="(i) => events.push(['toggle', i])" />`,
  })
  return { active, events, wrapper }
}

describe('ToggleButtons', () => {
  it('renders one button per label, then the highlight, in a grid of that many columns', () => {
    const { wrapper } = boundToggle(0, ['a', 'b', 'c'])
    const container = wrapper.find('.toggleContainer')
    expect(container.element.style.getPropertyValue('--columns')).toBe('3')
    const children = [...container.element.children]
    expect(children.map((el) => el.tagName)).toEqual(['BUTTON', 'BUTTON', 'BUTTON', 'DIV'])
    expect(children[3].className).toBe('toggler')
    expect(children.slice(0, 3).map((el) => el.textContent.trim())).toEqual(['a', 'b', 'c'])
  })

  it.each([
    [0, 1, [['update:active', 1], ['toggle', 1]], 1],
    [1, 0, [['update:active', 0], ['toggle', 0]], 0],
    [0, 0, [['toggle', 0]], 0],
    [1, 1, [['toggle', 1]], 1],
  ])('active %i, click on %i: events %j, then active %i', async (initial, clicked, expected, after) => {
    const { active, events, wrapper } = boundToggle(initial)
    await wrapper.findAll('button')[clicked].trigger('click')
    expect(events).toEqual(expected)
    expect(active.value).toBe(after)
    expect(wrapper.findAll('button').map((b) => b.classes('active'))).toEqual([after === 0, after === 1])
  })

  it.each([0, 1])('places the highlight by the active index %i', async (index) => {
    const { wrapper } = boundToggle(index)
    const style = wrapper.find('.toggleContainer').element.style
    expect(style.getPropertyValue('--active')).toBe(String(index))
    expect(wrapper.findAll('button.button').map((b) => b.attributes('type'))).toEqual(['button', 'button'])
  })
})
