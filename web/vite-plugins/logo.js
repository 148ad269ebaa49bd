// The title bar's word mark. The native build draws "Logo.png" into its artwork folder and names
// it in VELTOR_ARTWORK_DIR; the bundle then holds a copy with a content hash in its name, which
// the title bar loads. A web build without that folder refers to the unhashed "/Logo.png" that
// the asset table serves from the artwork folder.
import { existsSync } from 'node:fs'
import { join } from 'node:path'

const ID = 'virtual:logo'
const RESOLVED = '\0' + ID

export function logo({ artworkDir }) {
  return {
    name: 'veltor-logo',
    resolveId(source) {
      return source === ID ? RESOLVED : undefined
    },
    load(id) {
      if (id !== RESOLVED) return undefined
      const file = artworkDir ? join(artworkDir, 'Logo.png') : ''
      if (file && existsSync(file)) return `export { default } from ${JSON.stringify(file)}`
      return `export default ${JSON.stringify('/Logo.png')}`
    },
  }
}
