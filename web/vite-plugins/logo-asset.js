// Vite plugin that brings in the word mark drawn by the native build's artwork program (the
// file named by VELTOR_LOGO): the build writes it as "Logo.png" at the site root and as a
// copy with a content hash in the build-assets folder, and `import logoUrl from 'virtual:logo'`
// gives the page the hashed copy's address.
import { existsSync, readFileSync } from 'node:fs'

export const LOGO_MODULE = 'virtual:logo'
const resolvedId = '\0' + LOGO_MODULE

export function logoAsset({ file }) {
  let command = 'build'
  let hashedRef = null

  return {
    name: 'veltor-logo-asset',
    configResolved(config) {
      command = config.command
    },
    buildStart() {
      if (command !== 'build') return
      if (!file || !existsSync(file)) {
        this.error(`the word mark is missing (${file || 'VELTOR_LOGO is not set'}): ` +
          'the native build draws it with its artwork program and names it in VELTOR_LOGO')
      }
      const source = readFileSync(file)
      this.emitFile({ type: 'asset', fileName: 'Logo.png', source })
      hashedRef = this.emitFile({ type: 'asset', name: 'Logo.png', originalFileName: file, source })
    },
    resolveId(id) {
      return id === LOGO_MODULE ? resolvedId : null
    },
    load(id) {
      if (id !== resolvedId) return null
      if (command === 'build') return `export default import.meta.ROLLUP_FILE_URL_${hashedRef}`
      // The dev server and the unit tests: the drawn file where there is one.
      const url = file && existsSync(file) ? `/@fs${file}` : '/Logo.png'
      return `export default ${JSON.stringify(url)}`
    },
  }
}
