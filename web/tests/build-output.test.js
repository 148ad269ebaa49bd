// Builds the interface for real into a scratch folder, the way the native build does, and
// checks the files the asset table is made from.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { JSDOM } from 'jsdom'
import { readRuntimeConfig } from '../src/composables/useRuntimeConfig.js'

const repo = resolve(import.meta.dirname, '../..')
const settings = JSON.parse(readFileSync(join(repo, 'settings.json'), 'utf8'))
let out, logo
// Stands in for the word mark that the native build draws.
const LOGO_BYTES = Buffer.from('\x89PNG\r\n\x1a\nword mark', 'latin1')

function buildInto(folder, logoFile = logo) {
  const env = { ...process.env, VELTOR_WEB_OUT: folder, VELTOR_LOGO: logoFile }
  if (!logoFile) delete env.VELTOR_LOGO
  execFileSync(process.execPath, [join(repo, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'web/vite.config.js', '--logLevel', 'error'], {
    cwd: repo,
    env,
    stdio: 'pipe',
  })
}

const read = (path) => readFileSync(join(out, path))

// Runs only the document's inline scripts, as the page does before its modules.
function openDocument(path) {
  return new JSDOM(read(path), { runScripts: 'dangerously' }).window
}

beforeAll(() => {
  const scratch = mkdtempSync(join(tmpdir(), 'veltor-web-'))
  out = join(scratch, 'public')
  logo = join(scratch, 'Logo.png')
  writeFileSync(logo, LOGO_BYTES)
  buildInto(out)
  writeFileSync(join(out, 'stale.txt'), 'from an earlier build')
  buildInto(out) // a rebuild must leave only its own files, or the packer embeds stale ones
}, 60_000)

afterAll(() => rmSync(resolve(out, '..'), { recursive: true, force: true }))

describe('web build output', () => {
  it('stores the page document under every path it is served from', () => {
    const documents = ['index.html', 'fucker/index.html', '200.html', '404.html'].map(read)
    for (const copy of documents) expect(copy.equals(documents[0])).toBe(true)
  })

  it('carries the run-time configuration from settings.json', () => {
    const config = readRuntimeConfig(openDocument('index.html'))
    expect(config.public).toEqual({ key: settings.store_passphrase, BASE_URL: '' })
    expect(config.app).toMatchObject({ baseURL: '/', cdnURL: '' })
    expect(config.app.buildId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(config.app.buildAssetsDir).toMatch(/^\/[^/]+\/$/)
  })

  it('marks the document as client-rendered with its build time', () => {
    const data = JSON.parse(openDocument('index.html').document.getElementById('page-data').textContent)
    expect(data.serverRendered).toBe(false)
    expect(Math.abs(Date.now() - data.prerenderedAt)).toBeLessThan(5 * 60_000)
  })

  it('references only files that the build wrote, the scripts and styles in the build-assets folder', () => {
    const window = openDocument('index.html')
    const { buildAssetsDir } = readRuntimeConfig(window).app
    const refs = [...window.document.querySelectorAll('script[src], link[href]')]
      .map((el) => el.getAttribute('src') ?? el.getAttribute('href'))
    expect(refs.length).toBeGreaterThanOrEqual(3)
    for (const ref of refs) {
      expect(ref.startsWith(buildAssetsDir)).toBe(true)
      expect(existsSync(join(out, ref))).toBe(true)
    }
    const entry = window.document.querySelector('script[type=module]').getAttribute('src')
    expect(window.document.querySelector('link[rel=modulepreload]').getAttribute('href')).toBe(entry)
    expect(window.document.querySelectorAll('link[rel=stylesheet]')).toHaveLength(1)
  })

  it('writes the two build manifests under the build id, once per build', () => {
    const window = openDocument('index.html')
    const { buildId, buildAssetsDir } = readRuntimeConfig(window).app
    const { prerenderedAt } = JSON.parse(window.document.getElementById('page-data').textContent)
    const builds = join(buildAssetsDir, 'builds')

    expect(JSON.parse(read(join(builds, 'latest.json')))).toEqual({ id: buildId, timestamp: prerenderedAt })
    expect(readdirSync(join(out, builds, 'meta'))).toEqual([`${buildId}.json`])
    expect(JSON.parse(read(join(builds, 'meta', `${buildId}.json`)))).toEqual({
      id: buildId,
      timestamp: prerenderedAt,
      matcher: { static: {}, wildcard: {}, dynamic: {} },
      prerendered: [],
    })
  })

  it('holds the word mark at the root and as a hashed copy in the build-assets folder, which the document prefetches', () => {
    const window = openDocument('index.html')
    const { buildAssetsDir } = readRuntimeConfig(window).app
    expect(read('Logo.png').equals(LOGO_BYTES)).toBe(true)
    const hashed = readdirSync(join(out, buildAssetsDir)).filter((name) => /^Logo.+\.png$/.test(name))
    expect(hashed).toHaveLength(1)
    expect(read(join(buildAssetsDir, hashed[0])).equals(LOGO_BYTES)).toBe(true)
    const prefetched = [...window.document.querySelectorAll('link[rel=prefetch]')].map((el) => el.getAttribute('href'))
    expect(prefetched).toContain(buildAssetsDir + hashed[0])
  })

  it('has the title bar load the hashed copy of the word mark', () => {
    const assets = readdirSync(join(out, 'assets'))
    const hashed = assets.find((name) => /^Logo.+\.png$/.test(name))
    const scripts = assets.filter((name) => name.endsWith('.js')).map((name) => read(join('assets', name)).toString())
    expect(scripts.some((text) => text.includes(`/assets/${hashed}`))).toBe(true)
  })

  it('carries the variable Geist font from its package, declared once without a weight range', () => {
    const assets = readdirSync(join(out, 'assets'))
    const fonts = assets.filter((name) => name.endsWith('.woff2'))
    expect(fonts).toHaveLength(1)
    const packaged = readFileSync(join(repo, 'node_modules/geist/dist/fonts/geist-sans/Geist-Variable.woff2'))
    expect(read(join('assets', fonts[0])).equals(packaged)).toBe(true)
    const css = assets.filter((name) => name.endsWith('.css')).map((name) => read(join('assets', name)).toString()).join('\n')
    const faces = css.match(/@font-face\{[^}]*\}/g)
    expect(faces).toHaveLength(1)
    expect(faces[0]).toMatch(/font-family:"?Geist"?/)
    expect(faces[0]).toContain('font-style:normal')
    expect(faces[0]).toMatch(new RegExp(`url\\(/assets/${fonts[0]}\\)\\s*format\\("woff2-variations"\\)`))
    expect(faces[0]).not.toContain('font-weight')
  })

  it('refuses to build without the word mark and says where it comes from', () => {
    const folder = join(resolve(out, '..'), 'no-logo')
    for (const missing of [null, join(resolve(out, '..'), 'absent.png')]) {
      let message = ''
      try {
        buildInto(folder, missing)
      } catch (error) {
        message = String(error.stderr)
      }
      expect(message).toMatch(/word mark is missing.*VELTOR_LOGO/)
    }
  }, 60_000)

  it('writes robots.txt as a single line break and drops files of earlier builds', () => {
    expect(read('robots.txt').toString('latin1')).toBe('\r\n')
    expect(existsSync(join(out, 'stale.txt'))).toBe(false)
  })
})
