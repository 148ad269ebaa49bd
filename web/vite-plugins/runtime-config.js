// Builds the public run-time configuration that the page document carries, and the
// inline script that publishes it. Shared by the Vite plugin and its tests.

import { CONFIG_GLOBAL } from '../src/config-global.js'

export function makeRuntimeConfig(settings, { buildId, buildAssetsDir }) {
  if (typeof settings.store_passphrase !== 'string' || !/^[a-z0-9]{8}$/.test(settings.store_passphrase)) {
    throw new Error('settings.json: "store_passphrase" must be 8 lower-case letters or digits')
  }
  return {
    public: {
      key: settings.store_passphrase,
      // Carried for the page's framework; nothing reads it.
      BASE_URL: '',
    },
    app: {
      baseURL: '/',
      buildId,
      buildAssetsDir,
      cdnURL: '',
    },
  }
}

// JSON that is safe inside an HTML <script> element: nothing in a value can close the
// element, open a comment or end a JavaScript line (U+2028/U+2029 in older engines).
export function scriptSafeJson(value) {
  return JSON.stringify(value).replace(/[<>&\u2028\u2029]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))
}

export function configScript(config) {
  return `window.${CONFIG_GLOBAL}={config:${scriptSafeJson(config)}}`
}
