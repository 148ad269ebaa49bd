// The program starts as one borderless window, serves its embedded interface, keeps a single
// instance, and ends with the codes its start-up promises.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  BUILD_DIR, SOURCE_DIR, activeWindow, findWindows, geometry, inPage, netWmState, openSession, property,
  sleep, startProgram, stopProgram, waitFor, waitForWindow,
} from './lib/harness.mjs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

async function otherWindow() {
  const child = startProgram({ bin: 'xmessage', args: ['-title', 'Other', 'other window'] });
  const id = await waitForWindow({ title: 'Other' });
  return { child, id };
}

async function activate(id) {
  await run('xdotool', ['windowactivate', '--sync', String(id)]).catch(() => {});
  await waitFor(async () => (await activeWindow()) === id, { what: `window ${id} active` });
}

test('the window opens at 339 x 288, undecorated, not resizable, titled "VelTor"', async () => {
  const app = startProgram();
  try {
    const id = await waitForWindow();
    const { width, height } = await geometry(id);
    assert.equal(width, 339);
    assert.equal(height, 288);
    // No frame: the window asks for no decorations at all.
    const motif = await property(id, '_MOTIF_WM_HINTS');
    assert.match(motif, /= 0x2, 0x0,/);
    // Not resizable: its minimum and maximum sizes are its size.
    const hints = await property(id, 'WM_NORMAL_HINTS');
    assert.match(hints, /minimum size: 339 by 288/);
    assert.match(hints, /maximum size: 339 by 288/);
    assert.match(await property(id, '_NET_WM_NAME'), /= "VelTor"/);
    // The padlock is the window's icon: width, height, then a transparent top-left pixel.
    const icon = await run('xprop', ['-id', String(id), '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON']);
    assert.match(icon.stdout, /^_NET_WM_ICON\(CARDINAL\) = 256, 256, 0,/);
  } finally {
    await stopProgram(app);
  }
});

test('the page at "/" is the embedded document, and a reload at "/fucker" gets its own copy', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    const dist = join(BUILD_DIR, 'web-dist');
    // The automation session tells the application's own name and version.
    const { version } = JSON.parse(readFileSync(join(SOURCE_DIR, 'package.json'), 'utf8'));
    assert.equal(browser.capabilities.browserName, 'veltor-discord');
    assert.equal(browser.capabilities.browserVersion, version);
    await waitFor(async () => (await browser.getUrl()) === 'app://localhost/', { what: 'start page' });
    const root = await inPage(browser, 'return await (await fetch("/")).text();');
    assert.equal(root.value, readFileSync(join(dist, 'index.html'), 'utf8'));
    await browser.url('app://localhost/fucker');
    const reloaded = await inPage(browser, `
      const answer = await fetch(location.href);
      return { type: answer.headers.get('content-type'), body: await answer.text() };`);
    assert.equal(reloaded.value.type, 'text/html');
    assert.equal(reloaded.value.body, readFileSync(join(dist, 'fucker', 'index.html'), 'utf8'));
  } finally {
    await session.close();
  }
});

test('a second start exits 0 at once and brings the visible window forward', async () => {
  const first = startProgram();
  const other = await otherWindow();
  try {
    const id = await waitForWindow();
    await activate(other.id);
    // How fast the second copy ends is a figure of bench/second_start_bench.sh; here only a
    // copy that never ends fails (on the test's time-out).
    const second = startProgram({ args: ['--ignored', 'a|b'] });
    const { code } = await second.exited;
    assert.equal(code, 0);
    await waitFor(async () => (await activeWindow()) === id, { what: 'the window to come forward' });
    assert.equal(first.exitCode, null);
  } finally {
    await stopProgram(other.child);
    await stopProgram(first);
  }
});

test('a second start leaves a minimised window minimised', async () => {
  const first = startProgram();
  const other = await otherWindow();
  try {
    const id = await waitForWindow();
    await run('xdotool', ['windowminimize', '--sync', String(id)]);
    await activate(other.id);
    const second = startProgram();
    assert.equal((await second.exited).code, 0);
    await sleep(500);
    assert.match(await netWmState(id), /_NET_WM_STATE_HIDDEN/);
    assert.notEqual(await activeWindow(), id);
  } finally {
    await stopProgram(other.child);
    await stopProgram(first);
  }
});

test('twenty starts at once leave exactly one running copy', async () => {
  const copies = Array.from({ length: 20 }, () => startProgram());
  try {
    await waitFor(() => copies.filter((c) => c.exitCode !== null).length === 19,
      { timeout: 30000, what: '19 copies to end' });
    await sleep(1000);
    const running = copies.filter((c) => c.exitCode === null && c.signalCode === null);
    assert.equal(running.length, 1);
    for (const copy of copies) if (copy.exitCode !== null) assert.equal(copy.exitCode, 0);
    assert.equal((await findWindows({ visible: true })).length, 1);
  } finally {
    await Promise.all(copies.map(stopProgram));
  }
});

test('a killed first copy leaves nothing that stops the next start', async () => {
  const first = startProgram();
  await waitForWindow();
  first.kill('SIGKILL');
  await first.exited;
  const next = startProgram();
  try {
    await waitForWindow();
    await sleep(500);
    assert.equal(next.exitCode, null, 'the next start became the running copy');
  } finally {
    await stopProgram(next);
  }
});

test('closing the window ends the program with exit code 0', async () => {
  const app = startProgram();
  await waitForWindow();
  await run('wmctrl', ['-c', 'VelTor']);
  const { code } = await app.exited;
  assert.equal(code, 0);
});

for (const [fault, line] of [
  ['build_context', /^the veltor framework's generated Context failed during its creation\n$/],
  ['setup_app', /^Failed to setup app: test fault\n$/],
]) {
  test(`a failing ${fault} ends the program with exit code 101 and one line`, async () => {
    const app = startProgram({ env: { VELTOR_TEST_FAULT: fault } });
    const { code } = await app.exited;
    assert.equal(code, 101);
    assert.match(app.err, line);
  });
}

test('a plug-in that cannot start ends the program with exit code 101 and one line', async () => {
  // A folder where the single-instance lock belongs: the guard cannot take its lock.
  const lock = join(process.env.XDG_RUNTIME_DIR, 'com.veltor.discord-sim');
  rmSync(lock, { recursive: true, force: true });
  mkdirSync(lock);
  try {
    const app = startProgram();
    const { code } = await app.exited;
    assert.equal(code, 101);
    assert.match(app.err, new RegExp('^error while running veltor framework application: ' +
      'plugin single-instance failed to initialize: cannot open the single-instance lock [^\\n]*\\n$'));
  } finally {
    rmSync(lock, { recursive: true, force: true });
  }
});
