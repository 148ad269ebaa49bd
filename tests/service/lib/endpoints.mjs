// The service's four endpoints and the fixture's downloads, as plain answers
// { status, headers, body } (body: text; absent for none) or, for a download,
// { status, headers, file } streamed from the file.
import { statSync } from 'node:fs';

export const json = (status, value) => ({
  status,
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(value),
});

const notFound = (what) => json(404, { detail: `${what} not found` });

// One percent-encoded path segment, or null when it is not one.
function segment(text) {
  if (text.includes('/')) return null;
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

function key(fixture, path) {
  const name = segment(path.slice('/keys/'.length));
  if (name === null) return json(400, { detail: 'the key must be one path segment' });
  if (!Object.hasOwn(fixture.keys, name)) return notFound('key');
  return json(200, fixture.keys[name]);
}

// A binding records the configuration in the key's answer, as the real service reports it.
function bind(fixture, encodedName, authorization) {
  const name = segment(encodedName);
  if (name === null) return json(400, { detail: 'the name must be one path segment' });
  if (authorization === undefined || !Object.hasOwn(fixture.keys, authorization)) {
    return json(401, { detail: 'unknown key' });
  }
  const config = Array.isArray(fixture.configs)
    ? fixture.configs.find((item) => item && item.name === name)
    : undefined;
  if (!config) return notFound('configuration');
  const answer = fixture.keys[authorization];
  if (answer !== null && typeof answer === 'object') answer.config = config;
  return json(200, { bound: name });
}

// Streamed, so a package of hundreds of megabytes arrives in chunks and is never held whole.
function download(file) {
  try {
    const { size } = statSync(file);
    return { status: 200, headers: { 'Content-Type': 'application/octet-stream', 'Content-Length': size }, file };
  } catch (error) {
    return json(500, { detail: `cannot read ${file}: ${error.code ?? error.message}` });
  }
}

// The answer for `method` on `path` (the raw path, without the query).
export function answer(fixture, method, path, headers) {
  const bindMatch = path.match(/^\/configs\/([^/]*)\/bind$/);
  const routes = [
    [path.startsWith('/keys/'), 'GET', () => key(fixture, path)],
    [path === '/configs/all', 'GET', () => json(200, fixture.configs)],
    [bindMatch !== null, 'POST', () => bind(fixture, bindMatch[1], headers.authorization)],
    [path === '/version/current', 'GET', () => (fixture.manifest === null
      ? { status: 204, headers: {} }
      : json(200, fixture.manifest))],
    [Object.hasOwn(fixture.files, path), 'GET', () => download(fixture.files[path])],
  ];
  const route = routes.find(([matches]) => matches);
  if (!route) return notFound('path');
  const [, wanted, handle] = route;
  if (method !== wanted) {
    return { ...json(405, { detail: `${method} not allowed` }), headers: { 'Content-Type': 'application/json', Allow: wanted } };
  }
  return handle();
}
