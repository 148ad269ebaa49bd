// The stand-in's data: what each endpoint answers. A fixture is a JSON object:
//   keys      { "<access key>": <answer of GET /keys/{key}> }   unknown keys answer 404
//   configs   <answer of GET /configs/all>, usually the list of configurations in order
//   manifest  <answer of GET /version/current>, or null for 204 (no update)
//   files     { "/<path>": "<file>" }  served as downloads; a relative file is taken from the
//             fixture's own folder
// Answers are served exactly as given, so a test can hand out odd shapes on purpose.
import { readFileSync } from 'node:fs';
import { dirname, isAbsolute, resolve } from 'node:path';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Checks `value` and returns the fixture with defaults filled in and file paths resolved
// against `baseDir`. Throws an error that names the bad field.
export function checkFixture(value, baseDir = process.cwd()) {
  if (!isObject(value)) throw new Error('fixture: must be a JSON object');
  const known = ['keys', 'configs', 'manifest', 'files'];
  for (const field of Object.keys(value)) {
    if (!known.includes(field)) throw new Error(`fixture: unknown field "${field}" (known: ${known.join(', ')})`);
  }
  const keys = value.keys ?? {};
  if (!isObject(keys)) throw new Error('fixture: "keys" must be an object of key → answer');
  const files = value.files ?? {};
  if (!isObject(files)) throw new Error('fixture: "files" must be an object of path → file');
  const resolved = {};
  for (const [path, file] of Object.entries(files)) {
    if (!path.startsWith('/')) throw new Error(`fixture: file path "${path}" must begin with "/"`);
    if (typeof file !== 'string' || !file) throw new Error(`fixture: file for "${path}" must be a file name`);
    resolved[path] = isAbsolute(file) ? file : resolve(baseDir, file);
  }
  const manifest = value.manifest ?? null;
  if (manifest !== null && !isObject(manifest)) throw new Error('fixture: "manifest" must be an object or null');
  return { keys, configs: value.configs ?? [], manifest, files: resolved };
}

export function loadFixture(file) {
  let value;
  try {
    value = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`fixture ${file}: ${error.message}`);
  }
  return checkFixture(value, dirname(resolve(file)));
}
