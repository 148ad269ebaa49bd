// The interface's shell in the real window: no context menu, the title bar moves the window
// and its cross quits and stops the method, the theme's computed look, and the page transition.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import {
  BUILD_DIR, findWindows, inPage, openSession, sleep, startProgram, stopProgram, waitFor,
  waitForWindow,
} from './lib/harness.mjs';

const run = promisify(execFile);
const WORK = process.env.VELTOR_E2E_WORK;
export const SCREENSHOTS = join(BUILD_DIR, 'screenshots');

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args.map(String));
  return stdout;
}

async function windowBox(id) {
  const out = await xdotool('getwindowgeometry', id);
  const [, x, y] = out.match(/Position: (-?\d+),(-?\d+)/);
  return { x: Number(x), y: Number(y) };
}

// The shell has rendered once the title bar is there (after the update check answered).
async function shellShown(browser) {
  await waitFor(async () => (await inPage(browser, "return !!document.querySelector('.app .titlebar') && !!document.querySelector('.cw main');")).value,
    { what: 'the shell to render' });
}

// An element's box in screen pixels: the page has no offset inside the undecorated window.
async function screenBox(browser, id, selector) {
  const { value: rect } = await inPage(browser, `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const origin = await windowBox(id);
  return { ...rect, screenX: origin.x + rect.x, screenY: origin.y + rect.y };
}

// Mapped windows other than the program's main window: a popped-up menu would be one.
async function popups(mainId) {
  let out = '';
  try {
    out = await xdotool('search', '--onlyvisible', '--class', 'veltor-discord|WebKit');
  } catch {
    return [];
  }
  return out.split('\n').filter(Boolean).map(Number).filter((id) => id !== mainId);
}

test('no context menu opens in the page or in a text field, by script or by a real right click', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    const id = await waitForWindow();
    await shellShown(browser);
    // A text field in the page, as the access-key page has one; and a record of each event's fate.
    await inPage(browser, `
      const field = document.createElement('input');
      field.id = 'probe-field';
      field.value = 'text';
      document.querySelector('.cw').append(field);
      window.rightClicks = [];
      window.addEventListener('contextmenu', (e) => rightClicks.push([e.target.tagName, e.defaultPrevented]));`);
    const scripted = await inPage(browser, `
      return [document.querySelector('.cw main'), document.getElementById('probe-field')].map((target) => {
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
        return target.dispatchEvent(event);
      });`);
    assert.deepEqual(scripted.value, [false, false], 'the default of each event is prevented');

    const before = await popups(id);
    for (const selector of ['.cw main', '#probe-field']) {
      const box = await screenBox(browser, id, selector);
      await xdotool('mousemove', Math.round(box.screenX + box.width / 2), Math.round(box.screenY + box.height / 2), 'click', 3);
      await sleep(400);
      assert.deepEqual(await popups(id), before, `no menu after a right click on ${selector}`);
    }
    const { value: real } = await inPage(browser, 'return window.rightClicks.slice(2);');
    // The page's middle is whatever the current page holds there; the field is the probe.
    assert.deepEqual(real.map(([, prevented]) => prevented), [true, true]);
    assert.equal(real[1][0], 'INPUT');
  } finally {
    await session.close();
  }
});

test('a press and drag on the title bar\'s padding moves the window; one on the logo or the button does not', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    const id = await waitForWindow();
    await shellShown(browser);
    const drag = async (x, y) => {
      const start = await windowBox(id);
      await xdotool('mousemove', Math.round(x), Math.round(y), 'mousedown', 1);
      for (let step = 1; step <= 10; step += 1) {
        await xdotool('mousemove', Math.round(x + step * 8), Math.round(y + step * 5));
        await sleep(20);
      }
      await xdotool('mouseup', 1);
      await sleep(500);
      const end = await windowBox(id);
      return { dx: end.x - start.x, dy: end.y - start.y };
    };
    for (const selector of ['.titlebar .logo img', '.titlebar button']) {
      const box = await screenBox(browser, id, selector);
      const moved = await drag(box.screenX + box.width / 2, box.screenY + box.height / 2);
      assert.deepEqual(moved, { dx: 0, dy: 0 }, `a drag from ${selector} leaves the window in place`);
    }
    const bar = await screenBox(browser, id, '.titlebar');
    // Inside the top padding, between the logo and the button.
    const moved = await drag(bar.screenX + bar.width / 2, bar.screenY + 6);
    assert.ok(moved.dx > 40 && moved.dy > 25, `the window moved by ${JSON.stringify(moved)}`);
    assert.equal((await findWindows({ visible: true })).length, 1, 'the window is still shown');
  } finally {
    await session.close();
  }
});

// The tests' stand-in of the method program, under its real image name, running until killed.
function startStandInMethod() {
  const child = spawn(join(BUILD_DIR, 'tests', 'stand-ins', 'main', 'winws.exe'), [], {
    stdio: 'ignore',
    env: { ...process.env, VELTOR_STANDIN_RECORD: join(WORK, 'method.record') },
  });
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

test('on "/" the cross ends the program with exit code 0 and stops the running method', async () => {
  const method = startStandInMethod();
  const app = startProgram();
  try {
    const id = await waitForWindow();
    const origin = await windowBox(id);
    // The cross sits at the title bar's right end: 22 px padding, 17.6 px square, 17.6 px down.
    const x = Math.round(origin.x + 339 - 22 - 17.6 / 2);
    const y = Math.round(origin.y + 17.6 + 17.6 / 2);
    // Until the shell renders, a click there meets only the background.
    await waitFor(async () => {
      await xdotool('mousemove', x, y, 'click', 1);
      await sleep(300);
      return app.exitCode !== null || app.signalCode !== null;
    }, { timeout: 30000, what: 'the cross to end the program' });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    const stopped = await Promise.race([method.exited, sleep(5000).then(() => null)]);
    assert.ok(stopped, 'the method process was stopped');
    assert.equal(stopped.signal, 'SIGKILL');
  } finally {
    method.kill('SIGKILL');
    await stopProgram(app);
  }
});
