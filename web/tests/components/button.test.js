import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import Button from '../../src/components/Button.vue'

describe('Button', () => {
  it.each([
    [{}, 'button primary'],
    [{ variant: 'secondary' }, 'button secondary'],
    [{ variant: 'circle', error: true }, 'button circle error'],
    [{ variant: 'circle-alternative', fill: true }, 'button circle-alternative fill'],
    [{ variant: 'circle', error: true, fill: true }, 'button circle error fill'],
    [{ variant: 'unknown' }, 'button unknown'],
  ])('%o has the classes "%s" in that order', (props, classes) => {
    expect(mount(Button, { props }).attributes('class')).toBe(classes)
  })

  it('adds a page\'s extra class after its own and renders its slot', () => {
    const wrapper = mount(Button, { props: { variant: 'secondary' }, attrs: { class: 'wide' }, slots: { default: 'Войти' } })
    expect(wrapper.attributes('class')).toBe('button secondary wide')
    expect(wrapper.text()).toBe('Войти')
  })

  it.each([
    [{}, 'button', undefined],
    [{ type: 'submit' }, 'submit', undefined],
    [{ disabled: true }, 'button', ''],
  ])('%o has type %s and disabled %o', (props, type, disabled) => {
    const wrapper = mount(Button, { props })
    expect(wrapper.attributes('type')).toBe(type)
    expect(wrapper.attributes('disabled')).toBe(disabled)
  })

  it('delivers the parent\'s clicks, and none while disabled', async () => {
    const onClick = vi.fn()
    const wrapper = mount(Button, { attrs: { onClick } })
    wrapper.element.click()
    expect(onClick).toHaveBeenCalledTimes(1)
    await wrapper.setProps({ disabled: true })
    wrapper.element.click()
    expect(onClick).toHaveBeenCalledTimes(1)
  })

  it('never submits the form it sits in unless told to', async () => {
    const onSubmit = vi.fn((event) => event.preventDefault())
    const wrapper = mount({
      components: { Button },
      template: '<form @submit="onSubmit"><Button>a</Button><Button type="submit">b</Button></form>',
      methods: { onSubmit },
    }, { attachTo: document.body })
    const [plain, submit] = wrapper.findAll('button')
    plain.element.click()
    expect(onSubmit).not.toHaveBeenCalled()
    submit.element.click()
    expect(onSubmit).toHaveBeenCalledTimes(1)
    wrapper.unmount()
  })
})
