// The scripts that the native side places in every page, read from its sources, so the tests
// run exactly what ships.
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const src = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../src') + '/'

function rawStrings(file) {
  const text = readFileSync(src + file, 'utf8')
  return [...text.matchAll(/R"js\(([\s\S]*?)\)js"/g)].map((m) => m[1])
}

export function bridgeScript(key) {
  const [before, afterKey, after, end] = rawStrings('framework/bridge.cpp')
  const header = readFileSync(src + 'framework/channel.hpp', 'utf8')
  const fetchCommand = header.match(/kChannelFetchCommand = "([^"]+)"/)[1]
  const bounds = readFileSync(src + 'base/json_parse.hpp', 'utf8')
  const maxDepth = Number(bounds.match(/kJsonMaxDepth = (\d+);/)[1])
  const script = before + key + afterKey + maxDepth + after + fetchCommand + end
  return { script, fetchCommand, maxDepth }
}

export function linkScript() {
  return rawStrings('plugins/shell/shell_plugin.cpp')[0]
}
