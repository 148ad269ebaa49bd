// Vite plugin that finishes the page document and writes the files the build must hold
// beside the bundle: the document under every path the request mapping serves it from,
// the two build manifests and robots.txt.
import { randomUUID } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { configScript, makeRuntimeConfig, scriptSafeJson } from './runtime-config.js'

export const DOCUMENT_COPIES = ['fucker/index.html', '200.html', '404.html']

export function manifests(buildId, timestamp) {
  return {
    latest: { id: buildId, timestamp },
    meta: {
      id: buildId,
      timestamp,
      matcher: { static: {}, wildcard: {}, dynamic: {} },
      prerendered: [],
    },
  }
}

// Chunks and assets the document hints for prefetching: the layout's script and styles,
// which the root component loads right after start, and the word mark of the title bar.
function prefetchTargets(bundle, base) {
  const files = []
  for (const item of Object.values(bundle)) {
    if (item.type === 'chunk' && item.facadeModuleId?.endsWith('/layouts/default.vue')) {
      files.push(item.fileName, ...(item.viteMetadata?.importedCss ?? []))
    } else if (item.type === 'asset' && (item.originalFileNames ?? []).some((n) => n.endsWith('Logo.png'))) {
      files.push(item.fileName)
    }
  }
  return files.map((file) => ({
    tag: 'link',
    attrs: { rel: 'prefetch', href: base + file },
    injectTo: 'head',
  }))
}

export function pageDocument({ settingsFile, assetsDir }) {
  const buildId = randomUUID()
  const timestamp = Date.now()
  const buildAssetsDir = `/${assetsDir}/`
  let base = '/'

  return {
    name: 'veltor-page-document',
    configResolved(config) {
      base = config.base
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const settings = JSON.parse(readFileSync(settingsFile, 'utf8'))
        const config = makeRuntimeConfig(settings, { buildId, buildAssetsDir })
        const tags = [
          {
            tag: 'script',
            attrs: { type: 'application/json', id: 'page-data' },
            children: scriptSafeJson({ serverRendered: false, prerenderedAt: timestamp }),
            injectTo: 'body',
          },
          { tag: 'script', children: configScript(config), injectTo: 'body' },
        ]
        if (ctx.bundle && ctx.chunk) {
          tags.push({
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: '', href: base + ctx.chunk.fileName },
            injectTo: 'head',
          })
          tags.push(...prefetchTargets(ctx.bundle, base))
        }
        return { html, tags }
      },
    },
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        const document = bundle['index.html']
        if (!document) this.error('the page document index.html was not emitted')
        for (const fileName of DOCUMENT_COPIES) {
          this.emitFile({ type: 'asset', fileName, source: document.source })
        }
        const { latest, meta } = manifests(buildId, timestamp)
        this.emitFile({ type: 'asset', fileName: `${assetsDir}/builds/latest.json`, source: JSON.stringify(latest) })
        this.emitFile({ type: 'asset', fileName: `${assetsDir}/builds/meta/${buildId}.json`, source: JSON.stringify(meta) })
        this.emitFile({ type: 'asset', fileName: 'robots.txt', source: '\r\n' })
      },
    },
  }
}
