import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick, ref } from 'vue'
import Input from '../../src/components/Input.vue'

// A page binding the field's value both ways, as the access-key page does.
function boundInput(initial = '', attrs = {}) {
  const value = ref(initial)
  const wrapper = mount({
    components: { Input },
    setup: () => ({ value, attrs }),
    template: '<Input v-model:value="value" v-bind="attrs" />',
  })
  return { value, wrapper, field: wrapper.find('input') }
}

describe('Input', () => {
  it.each([
    [{}, { class: 'input', type: 'text', placeholder: 'Введите значение' }],
    [{ placeholder: 'Ключ', type: 'password' }, { class: 'input', type: 'password', placeholder: 'Ключ' }],
  ])('%o renders the attributes %o', (props, attributes) => {
    const field = mount(Input, { props })
    for (const [name, value] of Object.entries(attributes)) expect(field.attributes(name)).toBe(value)
    expect(field.attributes('disabled')).toBeUndefined()
  })

  it('writes every keystroke back in the case it was typed', async () => {
    const { value, field } = boundInput()
    await field.setValue('abC1')
    expect(value.value).toBe('abC1')
    expect(field.element.value).toBe('abC1')
  })

  it('shows a bound value that changes outside', async () => {
    const { value, field } = boundInput('first')
    expect(field.element.value).toBe('first')
    value.value = 'second'
    await nextTick()
    expect(field.element.value).toBe('second')
  })

  it('writes nothing back while an input method composes, then the composed text', async () => {
    const { value, field } = boundInput()
    field.element.value = 'ㅎ'
    field.element.dispatchEvent(new InputEvent('input', { isComposing: true }))
    expect(value.value).toBe('')
    field.element.value = '한'
    field.element.dispatchEvent(new CompositionEvent('compositionend', { data: '한' }))
    expect(value.value).toBe('한')
  })

  it('passes a page\'s input listener and class to the field', async () => {
    const onInput = vi.fn()
    const { field } = boundInput('', { onInput, class: 'key' })
    await field.setValue('x')
    expect(onInput).toHaveBeenCalledTimes(1)
    expect(field.attributes('class')).toBe('input key')
  })

  it('follows its disabled property', () => {
    expect(mount(Input, { props: { disabled: true } }).attributes('disabled')).toBe('')
  })
})
