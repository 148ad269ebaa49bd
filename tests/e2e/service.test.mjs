// The service's stand-in under the service's real name, in the run's private network: the real
// program's page and a native request through the program's HTTPS client both reach it, and
// its log shows what they sent.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { inPage, openSession, waitFor } from './lib/harness.mjs';
import { SERVICE_BASE_URL, SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';

const run = promisify(execFile);
const KEY = 'demo key/к';
const ANSWER = {
  v2ray_key: '3f1c2a9e-1111-4222-8333-944455556666',
  user: { telegram_username: 'demo_user', first_name: 'Дмитрий' },
  config: { name: 'general', args: ['--wf-tcp=80,443'] },
};
const keyPath = `/keys/${encodeURIComponent(KEY)}`;

let service;
let session;

before(async () => {
  if (SERVICE_UNAVAILABLE) return;
  service = await startService({ keys: { [KEY]: ANSWER } });
  session = await openSession();
  await waitFor(async () => (await session.browser.getUrl()) === 'app://localhost/', { what: 'the start page' });
});
after(async () => {
  await session?.close();
  await service?.stop();
});

// A fetch from the page; answers { status, type, body } or { failed }.
const pageFetch = (url, headers = {}) => inPage(session.browser, `
  const [url, headers] = arguments;
  try {
    const answer = await fetch(url, { headers });
    return { status: answer.status, type: answer.headers.get('content-type'), body: await answer.text() };
  } catch (problem) {
    return { failed: String(problem) };
  }`, url, headers);

const logOf = async (path) => (await service.requests()).filter((entry) => entry.path === path);

test('the page fetches a key with the login\'s header and gets the fixture\'s answer', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.clearRequests();
  const { value } = await pageFetch(`${SERVICE_BASE_URL}${keyPath}`, { 'Access-Control-Allow-Origin': '*' });
  assert.equal(value.status, 200);
  assert.equal(value.type, 'application/json');
  assert.deepEqual(JSON.parse(value.body), ANSWER);

  // The custom header makes the web view ask first; the request itself carries the header.
  const log = await logOf(keyPath);
  assert.deepEqual(log.map((entry) => entry.method), ['OPTIONS', 'GET'], JSON.stringify(log, null, 1));
  const [preflight, get] = log;
  assert.equal(preflight.headers.origin, 'app://localhost');
  assert.equal(preflight.headers['access-control-request-method'], 'GET');
  assert.equal(preflight.headers['access-control-request-headers'], 'access-control-allow-origin');
  assert.equal(get.headers.origin, 'app://localhost');
  assert.equal(get.headers['access-control-allow-origin'], '*');
  assert.equal(get.headers.authorization, undefined);
});

test('a switched failure reaches the page as that status, readable across origins', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.addSwitch({ kind: 'status', status: 503, path: '/keys/' });
  const failed = await pageFetch(`${SERVICE_BASE_URL}${keyPath}`);
  assert.equal(failed.value.status, 503);
  const again = await pageFetch(`${SERVICE_BASE_URL}${keyPath}`);
  assert.deepEqual(JSON.parse(again.value.body), ANSWER);
});

test('a native request through the program\'s HTTPS client reaches the stand-in, and nothing else', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.clearRequests();
  const { stdout } = await run(process.env.VELTOR_HTTPS_GET, [`${SERVICE_BASE_URL}${keyPath}`, 'Accept: application/json']);
  assert.equal(stdout.split('\n')[0], 'answered');
  assert.deepEqual(JSON.parse(stdout.slice(stdout.indexOf('\n') + 1)), ANSWER);
  const [get] = await logOf(keyPath);
  assert.equal(get.headers['user-agent'], 'veltor-e2e');
  assert.equal(get.headers.accept, 'application/json');

  // A name that is not mapped does not resolve: the run reaches nothing outside.
  const outside = await run(process.env.VELTOR_HTTPS_GET, ['https://example.com/']).catch((error) => error);
  assert.match(outside.stdout, /^error .*resolve/i);
});
