// The files the title bar and the style sheet load, in a real build: the word mark from the
// artwork folder as a hashed copy, and the one variable Geist font.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const repo = resolve(import.meta.dirname, '../..')
let scratch
let out

// A small committed PNG: the build only copies it.
const fixtureLogo = readFileSync(join(repo, 'tests/context/fixture-site/Logo.png'))

function build(env) {
  const folder = join(scratch, 'public')
  execFileSync(process.execPath, [join(repo, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'web/vite.config.js', '--logLevel', 'error'], {
    cwd: repo,
    env: { ...process.env, VELTOR_WEB_OUT: folder, ...env },
    stdio: 'pipe',
  })
  return folder
}

const assets = () => readdirSync(join(out, 'assets'))
const read = (path) => readFileSync(join(out, path))
const scripts = () => assets().filter((f) => f.endsWith('.js')).map((f) => read(`assets/${f}`).toString()).join('\n')

beforeAll(() => {
  scratch = mkdtempSync(join(tmpdir(), 'veltor-assets-'))
  mkdirSync(join(scratch, 'artwork'))
  writeFileSync(join(scratch, 'artwork', 'Logo.png'), fixtureLogo)
  out = build({ VELTOR_ARTWORK_DIR: join(scratch, 'artwork') })
}, 60_000)

afterAll(() => rmSync(scratch, { recursive: true, force: true }))

describe('build assets', () => {
  it('copies the word mark under a hashed name, which the title bar loads and the document prefetches', () => {
    const [logo] = assets().filter((f) => /^Logo-[\w-]+\.png$/.test(f))
    expect(logo).toBeDefined()
    expect(read(`assets/${logo}`).equals(fixtureLogo)).toBe(true)
    expect(scripts()).toContain(`/assets/${logo}`)
    expect(read('index.html').toString()).toContain(`<link rel="prefetch" href="/assets/${logo}">`)
  })

  it('carries the variable Geist font from its package, declared once without a weight range', () => {
    const [font] = assets().filter((f) => f.endsWith('.woff2'))
    const packaged = readFileSync(join(repo, 'node_modules/geist/dist/fonts/geist-sans/Geist-Variable.woff2'))
    expect(read(`assets/${font}`).equals(packaged)).toBe(true)
    const css = assets().filter((f) => f.endsWith('.css')).map((f) => read(`assets/${f}`).toString()).join('\n')
    const faces = css.match(/@font-face\{[^}]*\}/g)
    expect(faces).toHaveLength(1)
    expect(faces[0]).toMatch(/font-family:"?Geist"?/)
    expect(faces[0]).toContain('font-style:normal')
    expect(faces[0]).toMatch(new RegExp(`url\\(/assets/${font}\\)\\s*format\\("woff2-variations"\\)`))
    expect(faces[0]).not.toContain('font-weight')
  })

  it('without an artwork folder refers to the unhashed word mark the asset table serves', () => {
    out = build({ VELTOR_ARTWORK_DIR: '' })
    expect(assets().some((f) => f.startsWith('Logo'))).toBe(false)
    expect(scripts()).toMatch(/["`]\/Logo\.png["`]/)
  }, 60_000)
})
