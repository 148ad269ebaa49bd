// The stand-in service on its own: its endpoints, CORS answers, request log and switches, over
// real HTTPS from a client that trusts only the test authority.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { Agent, request } from 'node:https';
import { connect } from 'node:tls';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startServiceStandIn } from './client.mjs';
import { checkFixture } from './lib/fixture.mjs';
import { issueServerCert, makeTestCa } from './lib/pki.mjs';

const HOST = 'api.veltor.test';
const ORIGIN = 'app://localhost';
const dir = mkdtempSync(join(tmpdir(), 'veltor-service-'));
// Large enough to be streamed in many chunks.
const PACKAGE = Buffer.alloc(3 * 1024 * 1024 + 7, 0).map((_, i) => (i * 31) % 251);

const fixture = () => ({
  keys: {
    'demo-key': { v2ray_key: 'uuid-1', user: { telegram_username: 'demo', first_name: 'Дима' }, config: {} },
    'a/b к%?#': { v2ray_key: 'uuid-2', user: { telegram_username: 'odd', first_name: 'Odd' } },
  },
  configs: [{ name: 'first', args: ['--a'] }, { name: 'второй', args: ['--b'] }],
  manifest: null,
  files: { '/downloads/package.bin': 'package.bin' },
});

let ca;
let service;

// One request; settles with { status, headers, body } or { failed: the error's code }.
// A fresh connection unless `agent` is given.
function call(method, path, { headers = {}, abortAfter, agent = false } = {}) {
  return new Promise((resolve) => {
    const req = request({
      host: '127.0.0.1', port: service.port, servername: HOST, ca: ca.cert, method, path, headers, agent,
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('close', () => { if (!res.complete) resolve({ failed: 'cut short' }); });
    });
    req.on('error', (error) => resolve({ failed: error.code ?? error.message }));
    if (abortAfter) setTimeout(() => { req.destroy(); resolve({ failed: 'no answer' }); }, abortAfter);
    req.end();
  });
}
const text = (answer) => answer.body.toString('utf8');
const parsed = (answer) => JSON.parse(text(answer));

before(async () => {
  ca = await makeTestCa(join(dir, 'pki'));
  const server = await issueServerCert(ca, [HOST]);
  writeFileSync(join(dir, 'package.bin'), PACKAGE);
  service = await startServiceStandIn({
    fixture: fixture(), dir, cert: server.certFile, key: server.keyFile, port: 0,
  });
});
after(async () => {
  await service?.stop();
  rmSync(dir, { recursive: true, force: true });
});
beforeEach(async () => {
  await service.setFixture(fixture());
  await service.clearSwitches();
  await service.clearRequests();
});

describe('endpoints', () => {
  const cases = [
    ['a known key', 'GET', '/keys/demo-key', 200, fixture().keys['demo-key']],
    ['a key of "/", "?", "#", "%", a space and Cyrillic as one segment', 'GET',
      `/keys/${encodeURIComponent('a/b к%?#')}`, 200, fixture().keys['a/b к%?#']],
    ['an unknown key', 'GET', '/keys/nobody', 404, { detail: 'key not found' }],
    ['an empty key', 'GET', '/keys/', 404, { detail: 'key not found' }],
    ['a key of two segments', 'GET', '/keys/a/b', 400, { detail: 'the key must be one path segment' }],
    ['the configuration list, in order', 'GET', '/configs/all', 200, fixture().configs],
    ['a bind read as GET', 'GET', '/configs/first/bind', 405, { detail: 'GET not allowed' }],
    ['an unknown path', 'GET', '/nothing', 404, { detail: 'path not found' }],
  ];
  for (const [name, method, path, status, body] of cases) {
    test(name, async () => {
      const answer = await call(method, path);
      assert.equal(answer.status, status);
      assert.equal(answer.headers['content-type'], 'application/json');
      assert.deepEqual(parsed(answer), body);
    });
  }

  test('no update is 204 with no body; an update is the manifest as given', async () => {
    const none = await call('GET', '/version/current', { headers: { Accept: 'application/json' } });
    assert.equal(none.status, 204);
    assert.equal(none.body.length, 0);
    const manifest = { version: '0.1.7', url: `https://${HOST}/downloads/package.bin`, signature: 'c2ln' };
    await service.setFixture({ ...fixture(), manifest });
    const offered = await call('GET', '/version/current');
    assert.equal(offered.status, 200);
    assert.deepEqual(parsed(offered), manifest);
  });

  test('a download is the file\'s bytes with their length', async () => {
    const answer = await call('GET', '/downloads/package.bin');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-type'], 'application/octet-stream');
    assert.equal(answer.headers['content-length'], String(PACKAGE.length));
    assert.deepEqual(answer.body, PACKAGE);
  });

  test('a bind needs a known key and a listed name, and then shows in the key\'s answer', async () => {
    const bind = `/configs/${encodeURIComponent('второй')}/bind`;
    assert.equal((await call('POST', bind)).status, 401);
    assert.equal((await call('POST', bind, { headers: { Authorization: 'Bearer demo-key' } })).status, 401);
    assert.equal((await call('POST', '/configs/none/bind', { headers: { Authorization: 'demo-key' } })).status, 404);
    const bound = await call('POST', bind, { headers: { Authorization: 'demo-key' } });
    assert.equal(bound.status, 200);
    assert.deepEqual(parsed(await call('GET', '/keys/demo-key')).config, fixture().configs[1]);
  });
});

describe('cross-origin answers for the page', () => {
  test('a preflight allows both custom headers and is not cached', async () => {
    const answer = await call('OPTIONS', '/keys/demo-key', {
      headers: {
        Origin: ORIGIN,
        'Access-Control-Request-Method': 'GET',
        'Access-Control-Request-Headers': 'access-control-allow-origin',
      },
    });
    assert.equal(answer.status, 204);
    assert.equal(answer.headers['access-control-allow-origin'], ORIGIN);
    assert.equal(answer.headers['access-control-allow-headers'], 'Access-Control-Allow-Origin, Authorization');
    assert.match(answer.headers['access-control-allow-methods'], /POST/);
    assert.equal(answer.headers['access-control-max-age'], '0');
  });

  test('every answer to a page names its origin, failures and switched answers included', async () => {
    await service.addSwitch({ kind: 'null', path: '/configs/all' });
    for (const path of ['/keys/demo-key', '/keys/nobody', '/configs/all', '/version/current']) {
      const answer = await call('GET', path, { headers: { Origin: ORIGIN } });
      assert.equal(answer.headers['access-control-allow-origin'], ORIGIN, path);
    }
  });
});

describe('request log', () => {
  test('holds every request in order with its method, path and headers', async () => {
    await call('OPTIONS', '/keys/demo-key', { headers: { Origin: ORIGIN } });
    await call('GET', '/keys/demo-key', { headers: { Origin: ORIGIN, 'Access-Control-Allow-Origin': '*' } });
    await call('POST', '/configs/first/bind', { headers: { Authorization: 'demo-key' } });
    const log = await service.requests();
    assert.deepEqual(log.map((entry) => `${entry.method} ${entry.path}`),
      ['OPTIONS /keys/demo-key', 'GET /keys/demo-key', 'POST /configs/first/bind']);
    assert.equal(log[1].headers['access-control-allow-origin'], '*');
    assert.equal(log[1].headers.origin, ORIGIN);
    assert.equal(log[2].headers.authorization, 'demo-key');
    assert.ok(log[0].seq < log[1].seq && log[1].seq < log[2].seq);
  });

  // A browser sends the request behind a preflight on the same connection: one closed after
  // each answer makes its network stack send requests twice.
  test('answers keep the connection open, failures and a preflight\'s 204 included', async () => {
    const agent = new Agent({ keepAlive: true, maxSockets: 1 });
    await service.addSwitch({ kind: 'status', status: 503, path: '/configs/all' });
    const statuses = [];
    for (const [method, path] of [['OPTIONS', '/keys/demo-key'], ['GET', '/keys/demo-key'],
      ['GET', '/configs/all'], ['GET', '/keys/nobody'], ['GET', '/version/current'], ['GET', '/configs/all']]) {
      statuses.push((await call(method, path, { agent, headers: { Origin: ORIGIN } })).status);
    }
    agent.destroy();
    assert.deepEqual(statuses, [204, 200, 503, 404, 204, 200]);
    const connections = new Set((await service.requests()).map((entry) => entry.connection));
    assert.equal(connections.size, 1);
  });
});

describe('failure switches', () => {
  test('a status for the next N matching requests, then the normal answer again', async () => {
    await service.addSwitch({ kind: 'status', status: 503, path: '/keys/', count: 2 });
    // A preflight and another path are not taken by the switch.
    assert.equal((await call('OPTIONS', '/keys/demo-key')).status, 204);
    assert.equal((await call('GET', '/configs/all')).status, 200);
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push((await call('GET', '/keys/demo-key')).status);
    assert.deepEqual(statuses, [503, 503, 200]);
    const log = await service.requests();
    assert.deepEqual(log.map((entry) => entry.switch), [null, null, 'status', 'status', null]);
  });

  test('"always" stays until cleared; a method limits a switch to it', async () => {
    await service.addSwitch({ kind: 'status', status: 500, count: 'always', method: 'POST' });
    const headers = { Authorization: 'demo-key' };
    assert.equal((await call('POST', '/configs/first/bind', { headers })).status, 500);
    assert.equal((await call('POST', '/configs/first/bind', { headers })).status, 500);
    assert.equal((await call('GET', '/keys/demo-key')).status, 200);
    await service.clearSwitches();
    assert.equal((await call('POST', '/configs/first/bind', { headers })).status, 200);
  });

  const bodies = [
    [{ kind: 'empty' }, 200, 'application/json', ''],
    [{ kind: 'null' }, 200, 'application/json', 'null'],
    [{ kind: 'answer', status: 200, contentType: 'text/html', body: '<p>hi</p>' }, 200, 'text/html', '<p>hi</p>'],
    [{ kind: 'answer', status: 200, body: '{"a":1}' }, 200, undefined, '{"a":1}'],
  ];
  for (const [value, status, type, body] of bodies) {
    test(`"${value.kind}" answers ${status} ${type ?? 'without a type'} "${body}"`, async () => {
      await service.addSwitch(value);
      const answer = await call('GET', '/keys/demo-key');
      assert.equal(answer.status, status);
      assert.equal(answer.headers['content-type'], type);
      assert.equal(text(answer), body);
    });
  }

  test('"drop" closes the connection without an answer', async () => {
    await service.addSwitch({ kind: 'drop' });
    assert.deepEqual(await call('GET', '/keys/demo-key'), { failed: 'ECONNRESET' });
    assert.equal((await call('GET', '/keys/demo-key')).status, 200);
  });

  test('"slow" gives the normal answer no sooner than asked', async () => {
    await service.addSwitch({ kind: 'slow', ms: 400 });
    const started = Date.now();
    const answer = await call('GET', '/keys/demo-key');
    assert.ok(Date.now() - started >= 400);
    assert.deepEqual(parsed(answer), fixture().keys['demo-key']);
  });

  test('"hang" never answers, and "trickle" sends a byte a second', async () => {
    await service.addSwitch([{ kind: 'hang', path: '/version/current' }, { kind: 'trickle', path: '/keys/' }]);
    assert.deepEqual(await call('GET', '/version/current', { abortAfter: 1500 }), { failed: 'no answer' });
    const arrivals = await new Promise((resolve) => {
      const times = [];
      const req = request({
        host: '127.0.0.1', port: service.port, servername: HOST, ca: ca.cert, path: '/keys/demo-key', agent: false,
      }, (res) => {
        assert.equal(res.statusCode, 200);
        res.on('data', (chunk) => {
          times.push([Date.now(), chunk.length]);
          if (times.length === 3) { req.destroy(); resolve(times); }
        });
      });
      req.end();
    });
    assert.deepEqual(arrivals.map(([, length]) => length), [1, 1, 1]);
    assert.ok(arrivals[2][0] - arrivals[0][0] >= 1500, 'bytes a second apart');
  });

  test('"answer" can claim a length its body does not have: the transfer ends short', async () => {
    await service.addSwitch({
      kind: 'answer', status: 200, path: '/downloads/', headers: { 'Content-Length': '300000000' }, body: 'abc',
    });
    const answer = await call('GET', '/downloads/package.bin');
    assert.deepEqual(answer, { failed: 'cut short' });
    const log = await service.requests();
    assert.equal(log.at(-1).switch, 'answer');
  });

  test('"no-handshake" holds a new connection before TLS; the next one is served', async () => {
    await service.addSwitch({ kind: 'no-handshake' });
    const handshake = await new Promise((resolve) => {
      const socket = connect({ host: '127.0.0.1', port: service.port, servername: HOST, ca: ca.cert },
        () => { socket.destroy(); resolve('completed'); });
      socket.on('error', (error) => resolve(error.code));
      setTimeout(() => { socket.destroy(); resolve('no handshake'); }, 1500);
    });
    assert.equal(handshake, 'no handshake');
    assert.equal((await call('GET', '/keys/demo-key')).status, 200);
    const log = await service.requests();
    assert.deepEqual(log.map((entry) => entry.switch), ['no-handshake', null]);
  });

  test('bad switches and fixtures are refused with the reason', async () => {
    await assert.rejects(service.addSwitch({ kind: 'explode' }), /"kind" must be one of/);
    await assert.rejects(service.addSwitch({ kind: 'status' }), /needs an integer "status"/);
    await assert.rejects(service.addSwitch({ kind: 'drop', count: 0 }), /"count" must be/);
    await assert.rejects(service.addSwitch({ kind: 'trickle', rate: 0 }), /needs a positive "rate"/);
    await assert.rejects(service.setFixture({ key: {} }), /unknown field "key"/);
    assert.deepEqual(await service.pendingSwitches(), []);
  });
});

describe('fixture', () => {
  const bad = [
    [[], /must be a JSON object/],
    [{ keys: [] }, /"keys" must be an object/],
    [{ manifest: 'v1' }, /"manifest" must be an object or null/],
    [{ files: { 'no-slash': 'x' } }, /must begin with "\/"/],
    [{ files: { '/x': 3 } }, /must be a file name/],
  ];
  for (const [value, message] of bad) {
    test(`refuses ${JSON.stringify(value)}`, () => assert.throws(() => checkFixture(value), message));
  }

  test('fills in an empty one: no keys, an empty list, no update', () => {
    assert.deepEqual(checkFixture({}), { keys: {}, configs: [], manifest: null, files: {} });
  });
});
