// scripts/try.sh's namespaces and world (tests/try/enter.sh, as try.sh calls it once it has
// built): the program comes up on the display, as nobody when started by root, with throwaway
// folders; the demo key is printed; the service's stand-in answers under the real name there;
// the demo keys lead to a find and to nothing found; a Ctrl-C leaves nothing behind, and so
// does a TERM or a HUP sent to try.sh itself.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import {
  chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import {
  geometry, openSession, waitFor, waitForWindow, xdotool,
} from '../e2e/lib/harness.mjs';
import { SERVICE_BASE_URL } from '../e2e/lib/service.mjs';

const run = promisify(execFile);
const SOURCE = process.env.VELTOR_SOURCE_DIR;
const STORE = ['data', 'com.veltor.discord', 'store.bin'];

// Where the access-key field and the main screen's start button lie in the window, read from
// the same program under the driver (the try runs it without one).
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

// One try: enter.sh in a process group of its own, which a Ctrl-C in try.sh's terminal would
// reach as a whole, with a folder as try.sh makes it (open to nobody, whom the program runs as).
function startTry() {
  const work = mkdtempSync(join(tmpdir(), 'veltor-try-'));
  chmodSync(work, 0o755);
  const child = spawn(join(SOURCE, 'tests', 'try', 'enter.sh'), [work], {
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  const entered = { work, child, out: '' };
  child.stdout.on('data', (data) => { entered.out += data; });
  child.stderr.on('data', (data) => { entered.out += data; });
  entered.ended = new Promise((resolve) => child.on('exit', resolve));
  // Lines of the feed that begin with `text`.
  entered.times = (text) => entered.out.split('\n').filter((line) => line.startsWith(`try: ${text}`)).length;
  entered.told = (text, timeout = 60000) => waitFor(() => entered.times(text) > 0, { timeout, what: text });
  entered.interrupt = async () => {
    process.kill(-child.pid, 'SIGINT');
    await entered.ended;
  };
  entered.remove = async () => {
    if (child.exitCode === null && child.signalCode === null) process.kill(-child.pid, 'SIGKILL');
    await entered.ended;
    rmSync(work, { recursive: true, force: true });
  };
  return entered;
}

// The program's process (its folder's copy), once it runs.
const pids = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name));
const cmdline = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';  // Gone meanwhile.
  }
};
const programOf = ({ work }) => waitFor(() => pids().find((pid) => cmdline(pid)
  .split('\0')[0] === join(work, 'app', 'veltor-discord')), { timeout: 60000, what: 'the program' });
// Processes whose command line names something in the try's folder.
const startedIn = ({ work }) => pids().filter((pid) => cmdline(pid).includes(work));

const clickIn = (id, { x, y }) => xdotool('mousemove', '--window', id, x, y, 'click', '1');

// Acts until the feed tells `text` once more than before. An act that comes before the page
// takes input is lost, and how long the page takes after its window shows depends on the
// machine's load: so the act is made again every few seconds while `may` allows it, until the
// feed tells it or the try hangs.
async function actUntilTold(entered, act, text, { may = async () => true } = {}) {
  const before = entered.times(text);
  const told = () => entered.times(text) > before;
  const deadline = Date.now() + 120000;
  while (!told()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${text}`);
    if (await may()) await act();
    await waitFor(told, { timeout: 5000, what: text }).catch(() => {});
  }
}

const MAIN_SCREEN_WIDTH = 275;

// Types `key` on the access-key screen and starts the main method on the main screen.
async function logInAndStart(entered, spots, key) {
  const id = await waitForWindow({ timeout: 60000 });
  // The page shows nothing before its update check at start has been answered.
  await entered.told('service: GET /version/current', 120000);
  const keyRequest = `service: GET /keys/${key}`;
  // Typing again is harmless while the access-key screen shows: the new key replaces the old.
  await actUntilTold(entered, async () => {
    await clickIn(id, spots.field);
    await xdotool('key', 'ctrl+a');
    await xdotool('type', '--delay', '30', key);
    await xdotool('key', 'Return');
  }, keyRequest, { may: async () => (await geometry(id)).width !== MAIN_SCREEN_WIDTH });
  await waitFor(async () => (await geometry(id)).width === MAIN_SCREEN_WIDTH, { timeout: 60000, what: 'the main screen' });
  // Only a search asks for the list, after the key's configuration. Once the search has asked
  // for that, its view covers the start button: no click again.
  const keysBefore = entered.times(keyRequest);
  await actUntilTold(entered, () => clickIn(id, spots.start), 'service: GET /configs/all', {
    may: async () => entered.times(keyRequest) === keysBefore,
  });
}

// A failure tells what the try printed.
const withFeed = (entered, body) => async () => {
  try {
    await body();
  } catch (error) {
    error.message += `\ntry said:\n${entered().out}`;
    throw error;
  }
};

// The measuring run's own store, which a try must leave as it is.
const OUTSIDE_STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const readIfAny = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : null);
let outsideStore;
let spots;
let current;

before(async () => {
  spots = await measure();
  outsideStore = readIfAny(OUTSIDE_STORE);
  current = startTry();
});
after(() => current?.remove());

test('the program shows its window, prints the demo key and runs as nobody in throwaway folders', withFeed(() => current, async () => {
  const { work } = current;
  await waitForWindow({ timeout: 60000 });
  await current.told('demo access key: demo-veltor-key');
  const pid = await programOf(current);
  assert.match(readFileSync(`/proc/${pid}/status`, 'utf8'), /^Uid:\s+65534\s+65534\s+65534\s+65534$/m);
  const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  for (const [name, folder] of [['HOME', 'home'], ['XDG_CONFIG_HOME', 'config'], ['XDG_DATA_HOME', 'data']]) {
    assert.ok(environment.includes(`${name}=${join(work, folder)}`), name);
  }
}));

test('inside, the service\'s name leads to the stand-in, and each request is told', withFeed(() => current, async () => {
  const pid = await programOf(current);
  const { stdout } = await run('nsenter', ['--target', String(pid), '--net', '--mount', '--',
    process.env.VELTOR_HTTPS_GET, `${SERVICE_BASE_URL}/keys/demo-veltor-key`]);
  assert.equal(stdout.split('\n')[0], 'answered');
  assert.equal(JSON.parse(stdout.slice(stdout.indexOf('\n') + 1)).user.telegram_username, 'veltor_demo');
  await current.told('service: GET /keys/demo-veltor-key');
}));

test('the demo key logs in, and the search fails one configuration, then finds, stores and binds the next', withFeed(() => current, async () => {
  await logInAndStart(current, spots, 'demo-veltor-key');
  assert.ok(existsSync(join(current.work, ...STORE)), 'the store is in the throwaway folders');
  assert.equal(readIfAny(OUTSIDE_STORE), outsideStore, 'the store of the program outside is untouched');
  await current.told('winws.exe (stand-in) started: --wf-tcp=80,443');
  await current.told('winws.exe (stand-in) started: --unblock=youtube.com');
  await current.told('service: POST /configs/alt-quic/bind');
}));

test('a Ctrl-C ends the program and everything started with it', withFeed(() => current, async () => {
  assert.ok(startedIn(current).length > 0);
  await current.interrupt();
  await waitFor(() => startedIn(current).length === 0, { what: 'every process of the try to end' });
  await current.remove();
}));

test('with the blocked demo key every configuration fails and nothing is bound', withFeed(() => current, async () => {
  current = startTry();
  await current.told('or demo-blocked-key, where no configuration works and the proxy is offered');
  await logInAndStart(current, spots, 'demo-blocked-key');
  await current.told('winws.exe (stand-in) started: --unblock=youtube.com');
  // Each failed configuration is stopped and cleaned up after.
  await waitFor(() => current.times('the cleaner script ran (a stand-in)') >= 2, { timeout: 60000, what: 'two clean-ups' });
  assert.ok(!current.out.includes('service: POST'), 'nothing is bound');
}));

// scripts/try.sh itself on the built tree, ended by `signal` sent to it alone, as `kill` does.
for (const signal of ['SIGTERM', 'SIGHUP']) {
  test(`a ${signal.slice(3)} to try.sh ends everything it started and removes its folder`, async () => {
    await current.remove();
    const child = spawn(join(SOURCE, 'scripts', 'try.sh'), [], {
      env: { ...process.env, VELTOR_TRY_BUILT: '1' }, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
    });
    const ended = new Promise((resolve) => child.on('exit', resolve));
    let out = '';
    child.stdout.on('data', (data) => { out += data; });
    child.stderr.on('data', (data) => { out += data; });
    // Should the signal fail, whatever is left of its group goes after.
    current = {
      remove: async () => {
        try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
        await ended;
      },
    };
    await withFeed(() => ({ out }), async () => {
      const [, work] = await waitFor(() => out.match(/^try: the program's store .* live in (\S+) /m),
        { timeout: 120000, what: 'the try\'s folder' });
      await programOf({ work });
      assert.ok(startedIn({ work }).length > 0);
      child.kill(signal);
      const over = () => child.exitCode !== null || child.signalCode !== null;
      await waitFor(() => over() && startedIn({ work }).length === 0 && !existsSync(work),
        { timeout: 5000, what: 'try.sh and every process of its world to end, and its folder to go' });
    })();
  });
}
