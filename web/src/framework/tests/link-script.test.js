// The shell plug-in's page script: "_blank" links to web, mail and phone addresses open
// outside the web view.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { linkScript } from './native-scripts.js'

let calls = []

beforeAll(() => {
  Object.defineProperty(window, '__VELTOR_INTERNALS__', {
    value: {
      invoke: async (cmd, args) => {
        calls.push([cmd, args])
        return null
      },
    },
  })
  window.eval(linkScript())
})

beforeEach(() => {
  calls = []
})

function click(html, selector = 'a') {
  document.body.innerHTML = html
  const target = document.querySelector(selector)
  const event = new MouseEvent('click', { bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event.defaultPrevented
}

describe('link script', () => {
  it.each([
    ['https://t.me/veltor_vpn'],
    ['http://example.com/'],
    ['mailto:someone@example.com'],
    ['tel:+70000000000'],
  ])('opens %s from a blank link', (href) => {
    expect(click(`<a href="${href}" target="_blank">x</a>`)).toBe(true)
    expect(calls).toEqual([['plugin:shell|open', { path: href }]])
  })

  it('follows a click up to the enclosing link', () => {
    expect(click('<a href="https://t.me/x" target="_blank"><span><b>x</b></span></a>', 'b')).toBe(true)
    expect(calls).toEqual([['plugin:shell|open', { path: 'https://t.me/x' }]])
  })

  it.each([
    ['<a href="https://t.me/x">same window</a>'],
    ['<a href="https://t.me/x" target="_self">self</a>'],
    ['<a href="file:///etc/passwd" target="_blank">file</a>'],
    ['<a href="javascript:void(0)" target="_blank">script</a>'],
    ['<a target="_blank">no address</a>'],
    ['<span>not a link</span>'],
  ])('leaves %s alone', (html) => {
    const selector = html.startsWith('<span') ? 'span' : 'a'
    expect(click(html, selector)).toBe(false)
    expect(calls).toEqual([])
  })
})
