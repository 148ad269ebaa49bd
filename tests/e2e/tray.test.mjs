// The tray icon of the real program in a real tray host (trayer): it appears, a left click
// brings back the hidden window, the menu toggles autostart and quits; without a tray host
// hiding minimises instead.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import {
  BIN, activeWindow, geometry, inPage, netWmState, openSession, sleep, startProgram,
  stopProgram, waitFor, waitForWindow, windowOrigin,
} from './lib/harness.mjs';
import { box, clickAt, ids, startTrayHost, trayIcon, xdotool } from './lib/tray.mjs';

const run = promisify(execFile);
const WORK = process.env.VELTOR_E2E_WORK;
const CONFIG_HOME = process.env.XDG_CONFIG_HOME;
const STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const ENTRY = join(CONFIG_HOME, 'autostart', 'veltor-discord.desktop');

// The popped-up menu: a mapped window of ours that is neither the main window nor the icon.
async function shownMenu() {
  for (const id of await ids('--onlyvisible', '--class', '^veltor-discord$')) {
    const info = await geometry(id);
    const name = (await xdotool('getwindowname', id).catch(() => '')).trim();
    if (name === 'VelTor' || info.mapState !== 'IsViewable' || info.width < 40) continue;
    return box(id);
  }
  return null;
}

const waitForMenu = () => waitFor(shownMenu, { what: 'the tray menu' });
const waitForNoMenu = () => waitFor(async () => !(await shownMenu()), { what: 'the menu to close' });

// The menu has the two items one above the other: "Выход", then the autostart item.
function itemCentre(menu, index) {
  return { x: menu.x + menu.width / 2, y: menu.y + menu.height * (index === 0 ? 0.3 : 0.72) };
}

async function chooseItem(icon, index, button = 3) {
  await clickAt(icon, button);
  const menu = await waitForMenu();
  await clickAt(itemCentre(menu, index));
  await waitForNoMenu();
}

async function mapState(id) {
  return (await geometry(id)).mapState;
}

async function hideFromPage(browser) {
  const answer = await inPage(browser, "return await window.__VELTOR_INTERNALS__.invoke('plugin:window|hide');");
  assert.ok(answer.ok, `hide answered ${answer.error}`);
}

test('the icon appears; the menu toggles autostart, printing the new value, and quits with 0', async () => {
  rmSync(STORE, { force: true });
  rmSync(ENTRY, { force: true });
  const host = startTrayHost();
  const app = startProgram();
  try {
    const icon = await trayIcon();
    await waitForWindow();
    assert.equal(readFileSync(STORE, 'utf8'), '{"autostart":true}');
    // The first start makes the entry that its check mark speaks of.
    const entryStartsUs = () => {
      const entry = readFileSync(ENTRY, 'utf8');
      assert.match(entry, /^Type=Application$/m);
      assert.equal(entry.match(/^Exec=(.*)$/m)[1], `"${realpathSync(BIN)}"`);
    };
    entryStartsUs();

    // Second item of the right-click menu: the autostart toggle.
    await chooseItem(icon, 1);
    await waitFor(() => app.out === 'false\n', { what: '"false" on standard output' });
    assert.equal(readFileSync(STORE, 'utf8'), '{"autostart":false}');
    assert.ok(!existsSync(ENTRY));

    await chooseItem(icon, 1);
    await waitFor(() => app.out === 'false\ntrue\n', { what: '"true" on standard output' });
    assert.equal(readFileSync(STORE, 'utf8'), '{"autostart":true}');
    entryStartsUs();

    // The first item, from a left click this time: "Выход".
    await chooseItem(icon, 0, 1);
    const { code } = await app.exited;
    assert.equal(code, 0);
    assert.equal(app.out, 'false\ntrue\n');
  } finally {
    await stopProgram(app);
    await stopProgram(host);
  }

  // An entry the user removed outside the program stays removed at the next start.
  rmSync(ENTRY);
  const next = startProgram();
  try {
    await waitForWindow();
    assert.equal(readFileSync(STORE, 'utf8'), '{"autostart":true}');
    assert.ok(!existsSync(ENTRY), 'a later start made the entry again');
  } finally {
    await stopProgram(next);
  }
});

// The program runs from a folder of its own, so that its shipped "winws.exe" is a stand-in
// that records its pid and waits to be killed.
function programWithStandInMethod() {
  const dir = join(WORK, 'app');
  mkdirSync(join(dir, 'resources', 'main'), { recursive: true });
  const bin = join(dir, 'veltor-discord');
  copyFileSync(BIN, bin);
  chmodSync(bin, 0o755);
  const pidFile = join(WORK, 'method.pid');
  const standIn = join(dir, 'resources', 'main', 'winws.exe');
  // It stays a shell with its own path on the command line, for the harness's clean-up.
  writeFileSync(standIn, `#!/bin/sh\necho $$ > '${pidFile}'\nwhile :; do sleep 1; done\n`);
  chmodSync(standIn, 0o755);
  return { bin, pidFile };
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function pidsOf(path) {
  try {
    const { stdout } = await run('pgrep', ['-f', `^${path}( |$)`]);
    return stdout.split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

test('"Выход" ends the program and leaves the method process it started running', async () => {
  const { bin, pidFile } = programWithStandInMethod();
  const host = startTrayHost();
  const session = await openSession({ bin });
  let method = 0;
  try {
    const icon = await trayIcon();
    await waitForWindow();
    const started = await inPage(session.browser, "return await window.__VELTOR_INTERNALS__.invoke('zapret_method', {});");
    assert.ok(started.ok, `zapret_method answered ${started.error}`);
    method = await waitFor(() => existsSync(pidFile) && Number(readFileSync(pidFile, 'utf8')),
      { what: 'the method process' });
    const [program] = await pidsOf(bin);
    assert.ok(program, 'the program runs');

    await chooseItem(icon, 0);
    await waitFor(() => !alive(program), { what: 'the program to end' });
    await sleep(300);
    assert.ok(alive(method), 'the method process still runs');
  } finally {
    if (method && alive(method)) process.kill(method, 'SIGKILL');
    await session.close();
    await stopProgram(host);
  }
});

test('a left click on the icon shows the hidden window and focuses it; a press alone does nothing', async () => {
  const host = startTrayHost();
  const session = await openSession();
  try {
    const icon = await trayIcon();
    const id = await waitForWindow();
    await hideFromPage(session.browser);
    await waitFor(async () => (await mapState(id)) === 'IsUnMapped', { what: 'the window to hide' });
    assert.doesNotMatch(await netWmState(id), /_NET_WM_STATE_HIDDEN/, 'hidden, not minimised');

    await xdotool('mousemove', Math.round(icon.x), Math.round(icon.y), 'mousedown', 1);
    await sleep(500);
    assert.equal(await mapState(id), 'IsUnMapped', 'a press alone shows nothing');
    assert.equal(await shownMenu(), null, 'a press alone opens no menu');

    await xdotool('mouseup', 1);
    await waitFor(async () => (await mapState(id)) === 'IsViewable', { what: 'the window to show' });
    await waitFor(async () => (await activeWindow()) === id, { what: 'the window to take the focus' });
    // The left click opens the menu as well, over the shown window.
    await waitForMenu();
    await xdotool('key', 'Escape');
    await waitForNoMenu();

    // Right and middle clicks never show the window.
    await hideFromPage(session.browser);
    await waitFor(async () => (await mapState(id)) === 'IsUnMapped', { what: 'the window to hide' });
    await clickAt(icon, 3);
    await waitForMenu();
    await xdotool('key', 'Escape');
    await waitForNoMenu();
    assert.equal(await mapState(id), 'IsUnMapped', 'a right click shows nothing');
    await clickAt(icon, 2);
    await sleep(500);
    assert.equal(await mapState(id), 'IsUnMapped');

    // A second start does not bring back a window hidden to the tray.
    const second = startProgram();
    assert.equal((await second.exited).code, 0);
    await sleep(500);
    assert.equal(await mapState(id), 'IsUnMapped', 'a second start leaves it hidden');
  } finally {
    await session.close();
    await stopProgram(host);
  }
});

test('a window moved, hidden and shown again from the icon comes back exactly where it was', async () => {
  const host = startTrayHost();
  const session = await openSession();
  try {
    const icon = await trayIcon();
    const id = await waitForWindow();
    const start = await windowOrigin(id);
    // Somewhere the window manager would not put it by itself.
    const place = { x: start.x > 200 ? 37 : start.x + 163, y: start.y > 200 ? 141 : start.y + 119 };
    await xdotool('windowmove', '--sync', id, place.x, place.y);
    await waitFor(async () => {
      const now = await windowOrigin(id);
      return now.x === place.x && now.y === place.y;
    }, { what: `the window moved to ${JSON.stringify(place)}` });

    // Twice: a second round would show a drift that the first one hides.
    for (const round of [1, 2]) {
      await hideFromPage(session.browser);
      await waitFor(async () => (await mapState(id)) === 'IsUnMapped', { what: 'the window to hide' });
      await clickAt(icon);
      await waitFor(async () => (await mapState(id)) === 'IsViewable', { what: 'the window to show' });
      await waitForMenu();
      await xdotool('key', 'Escape');
      await waitForNoMenu();
      assert.deepEqual(await windowOrigin(id), place, `round ${round}: shown elsewhere than it was hidden`);
    }
  } finally {
    await session.close();
    await stopProgram(host);
  }
});

test('without a tray host, hiding from the page minimises the window instead', async () => {
  const session = await openSession();
  try {
    const id = await waitForWindow();
    await sleep(500);
    await hideFromPage(session.browser);
    await waitFor(async () => /_NET_WM_STATE_HIDDEN/.test(await netWmState(id)),
      { what: 'the window to minimise' });
    assert.equal(await mapState(id), 'IsUnMapped', 'a minimised window is unmapped by the WM');
    // Still a managed window, which the window manager can bring back.
    await xdotool('windowactivate', '--sync', id);
    await waitFor(async () => (await mapState(id)) === 'IsViewable', { what: 'the window to return' });
  } finally {
    await session.close();
  }
});
