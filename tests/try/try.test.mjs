// scripts/try.sh's namespaces and world (tests/try/enter.sh, as try.sh calls it once it has
// built): the program comes up on the display, as nobody when started by root, with throwaway
// folders; the demo key is printed; the service's stand-in answers under the real name there;
// a Ctrl-C leaves nothing behind.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import {
  chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  geometry, openSession, waitFor, waitForWindow, xdotool,
} from '../e2e/lib/harness.mjs';
import { SERVICE_BASE_URL } from '../e2e/lib/service.mjs';

const run = promisify(execFile);

const SOURCE = process.env.VELTOR_SOURCE_DIR;
const STORE = ['data', 'com.veltor.discord', 'store.bin'];
// As try.sh makes it: open to nobody, whom the program runs as.
const work = mkdtempSync(join(tmpdir(), 'veltor-try-'));
chmodSync(work, 0o755);
let entered;

// Where the access-key field and the main screen's start button lie in the window, read from
// the same program under the driver (the try runs it without one).
let spots;
async function measure() {
  const session = await openSession();
  try {
    const { browser } = session;
    const centre = async (selector) => {
      const element = await browser.$(selector);
      await element.waitForExist({ timeout: 30000 });
      const rect = await browser.getElementRect(element.elementId);
      return { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + rect.height / 2) };
    };
    const field = await centre('#access-key');
    await browser.url('app://localhost/fucker');
    return { field, start: await centre('.start') };
  } finally {
    await session.close();
  }
}

// The measuring run's own store, which the try must leave as it is.
const OUTSIDE_STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const readIfAny = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : null);
let outsideStore;

before(async () => {
  spots = await measure();
  outsideStore = readIfAny(OUTSIDE_STORE);
  // A process group of its own, which a Ctrl-C in try.sh's terminal would reach as a whole.
  entered = spawn(join(SOURCE, 'tests', 'try', 'enter.sh'), [work], {
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  entered.out = '';
  entered.stdout.on('data', (data) => { entered.out += data; });
  entered.stderr.on('data', (data) => { entered.out += data; });
  entered.ended = new Promise((resolve) => entered.on('exit', resolve));
});
after(async () => {
  if (entered.exitCode === null && entered.signalCode === null) process.kill(-entered.pid, 'SIGKILL');
  rmSync(work, { recursive: true, force: true });
});

// Processes whose command line names something in the try folder.
const started = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(work);
  } catch {
    return false;
  }
});

// The program's process (its folder's copy), once it runs.
async function program() {
  const bin = join(work, 'app', 'veltor-discord');
  return waitFor(() => {
    for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === bin) return pid;
      } catch {
        // Gone meanwhile.
      }
    }
    return null;
  }, { timeout: 60000, what: 'the program' });
}

test('the program shows its window, prints the demo key and runs as nobody in throwaway folders', async () => {
  await waitForWindow({ timeout: 60000 }).catch((error) => { throw new Error(`${error.message}; try said:\n${entered.out}`); });
  await waitFor(() => entered.out.includes('try: demo access key: demo-veltor-key'), { what: 'the demo key' });
  const pid = await program();
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  assert.match(status, /^Uid:\s+65534\s+65534\s+65534\s+65534$/m);
  const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  assert.ok(environment.includes(`HOME=${join(work, 'home')}`));
  assert.ok(environment.includes(`XDG_CONFIG_HOME=${join(work, 'config')}`));
  assert.ok(environment.includes(`XDG_DATA_HOME=${join(work, 'data')}`));
  assert.ok(existsSync(join(work, 'ready')));
});

test('inside, the service\'s name leads to the stand-in, and each request is told', async () => {
  const pid = await program();
  const { stdout } = await run('nsenter', ['--target', String(pid), '--net', '--mount', '--',
    process.env.VELTOR_HTTPS_GET, `${SERVICE_BASE_URL}/keys/demo-veltor-key`]);
  assert.equal(stdout.split('\n')[0], 'answered');
  assert.equal(JSON.parse(stdout.slice(stdout.indexOf('\n') + 1)).user.telegram_username, 'veltor_demo');
  await waitFor(() => entered.out.includes('try: service: GET /keys/demo-veltor-key'), { what: 'the request told' });
});

const clickIn = (id, { x, y }) => xdotool('mousemove', '--window', id, x, y, 'click', '1');
const told = (text, timeout = 60000) => waitFor(() => entered.out.includes(`try: ${text}`), { timeout, what: text });
const times = (text) => entered.out.split(`try: ${text}\n`).length - 1;

// Acts until the feed tells `text` once more than before; the page may not take input yet
// when its window first shows.
async function untilTold(act, text) {
  const before = times(text);
  for (let attempt = 1; ; attempt += 1) {
    await act();
    try {
      return await waitFor(() => times(text) > before, { timeout: 10000, what: text });
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// A failure tells what the try printed.
const withFeed = (body) => async () => {
  try {
    await body();
  } catch (error) {
    error.message += `\ntry said:\n${entered.out}`;
    throw error;
  }
};

test('the demo key logs in and the search finds the working configuration, stores and binds it', withFeed(async () => {
  const id = await waitForWindow({ timeout: 60000 });
  await untilTold(async () => {
    await clickIn(id, spots.field);
    await xdotool('key', 'ctrl+a');
    await xdotool('type', '--delay', '30', 'demo-veltor-key');
    await xdotool('key', 'Return');
  }, 'service: GET /keys/demo-veltor-key');
  await waitFor(async () => (await geometry(id)).width === 275, { timeout: 30000, what: 'the main screen' });
  assert.ok(existsSync(join(work, ...STORE)), 'the store is in the throwaway folders');
  assert.equal(readIfAny(OUTSIDE_STORE), outsideStore, 'the store of the program outside is untouched');
  // The search asks for the key's configuration first, then for the list.
  await untilTold(() => clickIn(id, spots.start), 'service: GET /keys/demo-veltor-key');
  await told('service: GET /configs/all');
  await told('winws.exe (stand-in) started: --wf-tcp=80,443');
  await told('winws.exe (stand-in) started: --unblock=youtube.com');
  await told('service: POST /configs/alt-quic/bind');
}));

test('a Ctrl-C ends the program and everything started with it', async () => {
  assert.ok(started().length > 0);
  process.kill(-entered.pid, 'SIGINT');
  await entered.ended;
  await waitFor(() => started().length === 0, { what: 'every process of the try to end' });
});
