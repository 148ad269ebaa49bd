import { describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from '../src/router/index.js'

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
