// The interface's shell in the real window: no context menu, the title bar moves the window
// and its cross quits and stops the method, the theme's computed look, and the page transition.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  BUILD_DIR, findWindows, inPage, openSession, sleep, startProgram, stopProgram, waitFor,
  waitForWindow, windowOrigin, xdotool,
} from './lib/harness.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const SCREENSHOTS = join(BUILD_DIR, 'screenshots');

// The shell has rendered once the title bar is there (after the update check answered).
async function shellShown(browser) {
  await waitFor(async () => (await inPage(browser, "return !!document.querySelector('.app .titlebar') && !!document.querySelector('.cw > *');")).value,
    { what: 'the shell to render' });
}

// An element's box in screen pixels: the page has no offset inside the undecorated window.
async function screenBox(browser, id, selector) {
  const { value: rect } = await inPage(browser, `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const origin = await windowOrigin(id);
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
      return [document.querySelector('.cw > :first-child'), document.getElementById('probe-field')].map((target) => {
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
        return target.dispatchEvent(event);
      });`);
    assert.deepEqual(scripted.value, [false, false], 'the default of each event is prevented');

    const before = await popups(id);
    for (const selector of ['.cw > :first-child', '#probe-field']) {
      const box = await screenBox(browser, id, selector);
      await xdotool('mousemove', Math.round(box.screenX + box.width / 2), Math.round(box.screenY + box.height / 2), 'click', 3);
      await sleep(400);
      assert.deepEqual(await popups(id), before, `no menu after a right click on ${selector}`);
    }
    const { value: real } = await inPage(browser, 'return window.rightClicks.slice(2);');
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
      const start = await windowOrigin(id);
      await xdotool('mousemove', Math.round(x), Math.round(y), 'mousedown', 1);
      for (let step = 1; step <= 10; step += 1) {
        await xdotool('mousemove', Math.round(x + step * 8), Math.round(y + step * 5));
        await sleep(20);
      }
      await xdotool('mouseup', 1);
      await sleep(500);
      const end = await windowOrigin(id);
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
    // Until the shell renders, a click there meets only the background. The window manager may
    // still be placing the window: its corner is read anew for every click.
    await waitFor(async () => {
      const origin = await windowOrigin(id).catch(() => null);
      if (origin) {
        // The cross sits at the title bar's right end: 22 px padding, 17.6 px square, 17.6 px down.
        const x = Math.round(origin.x + 339 - 22 - 17.6 / 2);
        const y = Math.round(origin.y + 17.6 + 17.6 / 2);
        await xdotool('mousemove', x, y, 'click', 1).catch(() => {});
      }
      await sleep(300);
      return app.exitCode !== null || app.signalCode !== null;
    }, { timeout: 90000, what: 'the cross to end the program' });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    const stopped = await Promise.race([method.exited, sleep(5000).then(() => null)]);
    assert.ok(stopped, 'the method process was stopped');
    assert.equal(stopped.signal, 'SIGKILL');
  } finally {
    method.kill('SIGKILL');
    await stopProgram(app);
  }
});

test('the real page has the theme\'s look: background, the Geist face, the title bar\'s sizes', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    const id = await waitForWindow();
    await shellShown(browser);
    const { value: look } = await inPage(browser, `
      await document.fonts.ready;
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const box = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        // Layout works in 1/64 px: 17.6 px comes out as 17.59.
        return [r.x, r.y, r.width, r.height].map((n) => Math.round(n * 10) / 10);
      };
      const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Geist');
      const bar = style('.titlebar');
      return {
        background: [style('html').backgroundColor, style('body').backgroundColor],
        faces: faces.map((f) => [f.status, f.style, f.weight]),
        pageFont: style('.cw > *').fontFamily,
        app: box('.app'),
        cw: style('.cw').padding,
        bar: [box('.titlebar'), bar.padding, bar.gap, bar.userSelect ?? bar.webkitUserSelect, bar.backgroundColor],
        logo: box('.titlebar .logo img'),
        logoSource: document.querySelector('.titlebar .logo img').getAttribute('src'),
        logoImage: await (async () => {
          const img = document.querySelector('.titlebar .logo img');
          await img.decode().catch(() => {});
          return [img.naturalWidth, img.naturalHeight];
        })(),
        button: box('.titlebar button'),
      };`);
    assert.deepEqual(look.background, ['rgb(28, 28, 30)', 'rgb(28, 28, 30)']);
    assert.deepEqual(look.faces, [['loaded', 'normal', 'normal']], 'one Geist face, loaded');
    assert.match(look.pageFont, /^"?Geist"?, sans-serif$/);
    assert.deepEqual(look.app, [0, 0, 339, 288]);
    assert.equal(look.cw, '0px 8px 12.5px');
    assert.deepEqual(look.bar, [[0, 0, 339, 52.8], '17.6px 22px', '6.6px', 'none', 'rgba(0, 0, 0, 0)']);
    assert.deepEqual(look.logo, [22, 17.6, 55, 17.6]);
    assert.match(look.logoSource, /^\/assets\/Logo-[\w-]+\.png$/, 'the hashed copy');
    assert.deepEqual(look.logoImage, [692, 222], 'the word mark loaded');
    assert.deepEqual(look.button, [299.4, 17.6, 17.6, 17.6]);

    // The pointer over the button draws it at half opacity.
    const opacity = async () => (await inPage(browser, "return getComputedStyle(document.querySelector('.titlebar button')).opacity;")).value;
    assert.equal(await opacity(), '1');
    const button = await screenBox(browser, id, '.titlebar button');
    await xdotool('mousemove', Math.round(button.screenX + 8), Math.round(button.screenY + 8));
    await waitFor(async () => (await opacity()) === '0.5', { what: 'the hover look' });

    await xdotool('mousemove', 0, 0);
    mkdirSync(SCREENSHOTS, { recursive: true });
    await browser.saveScreenshot(join(SCREENSHOTS, 'access-key-screen.png'));
  } finally {
    await session.close();
  }
});

test('a page change fades and blurs the old page out, then brings the new one in; the title bar stays', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    await waitForWindow();
    await shellShown(browser);
    const { value: seen } = await inPage(browser, `
      const oldPage = document.querySelector('.cw > *');
      const bar = document.querySelector('.titlebar');
      const cw = document.querySelector('.cw');
      const samples = [];
      const order = [];
      // The transitions each page runs, read once its end state is set: whatever the frame rate,
      // their timing and end points are known from the start.
      const transitions = {};
      const running = (el) => el.getAnimations().map((a) => {
        const property = a.transitionProperty;
        return [property, a.effect.getTiming().duration, a.effect.getKeyframes().map((k) => k[property])];
      }).sort();
      new MutationObserver((records) => {
        for (const r of records) {
          if (r.type === 'childList' && r.target === cw) {
            for (const n of r.removedNodes) if (n.nodeType === 1) order.push(['left']);
            for (const n of r.addedNodes) if (n.nodeType === 1) order.push(['entered', cw.children.length]);
          }
          if (r.type !== 'attributes' || r.target.parentNode !== cw) continue;
          for (const phase of ['leave', 'enter']) {
            if (r.target.classList.contains('page-' + phase + '-to') && !transitions[phase]) transitions[phase] = running(r.target);
          }
        }
      }).observe(cw, { childList: true, attributes: true, attributeFilter: ['class'], subtree: true });
      // Sampled every frame until the new page stands still.
      const sample = () => {
        const page = cw.querySelector(':scope > *');
        const s = page && getComputedStyle(page);
        const b = getComputedStyle(bar);
        samples.push({ t: performance.now(), old: page === oldPage, opacity: s ? Number(s.opacity) : null,
          filter: s ? s.filter : null, bar: [b.opacity, b.filter], barSame: document.querySelector('.titlebar') === bar });
      };
      const router = document.getElementById('root').__vue_app__.config.globalProperties.$router;
      const started = performance.now();
      router.push('/fucker');
      await new Promise((done) => {
        const frame = () => {
          sample();
          const last = samples.at(-1);
          if (!last.old && last.opacity === 1 && performance.now() - started > 500) return done();
          if (performance.now() - started > 5000) return done();
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      return { samples: samples.map((s) => ({ ...s, t: s.t - started })), order, transitions };`);
    // Both pages animate opacity and blur over 0.4 s: the old one to, the new one from, 0 and 1rem.
    assert.deepEqual(seen.transitions, {
      leave: [['filter', 400, ['none', 'blur(16px)']], ['opacity', 400, ['1', '0']]],
      enter: [['filter', 400, ['blur(16px)', 'none']], ['opacity', 400, ['0', '1']]],
    });
    const blur = (filter) => Number(filter?.match(/blur\(([\d.]+)px\)/)?.[1] ?? 0);
    const leaving = seen.samples.filter((s) => s.old);
    const entering = seen.samples.filter((s) => !s.old && s.opacity !== null);
    // And on screen: sampled at the frames that came, the pages were seen between the two ends.
    const between = (s) => s.opacity < 0.98 && blur(s.filter) > 0.2;
    const trace = JSON.stringify(seen.samples.map((s) => [Math.round(s.t), s.old, s.opacity, s.filter]));
    assert.ok(leaving.some(between) || entering.some(between), `faded and blurred on the way: ${trace}`);
    assert.equal(entering.at(-1).opacity, 1);
    assert.equal(blur(entering.at(-1).filter), 0);
    // Out, then in: the new page enters only once the old one has left.
    assert.deepEqual(seen.order.map(([what]) => what), ['left', 'entered']);
    assert.equal(seen.order[1][1], 1);
    assert.ok(seen.samples.every((s) => s.barSame && s.bar[0] === '1' && s.bar[1] === 'none'), 'the title bar takes no part');
  } finally {
    await session.close();
  }
});

test('the first page after start is shown without the transition', async () => {
  const session = await openSession();
  try {
    const { browser } = session;
    await waitForWindow();
    await browser.refresh();
    // Looked at as soon as it is there: a page coming in would still be faded.
    const { value: first } = await inPage(browser, `
      const started = performance.now();
      for (;;) {
        const page = document.querySelector('.cw > *');
        if (page) return { classes: page.className, opacity: getComputedStyle(page).opacity, after: performance.now() - started };
        if (performance.now() - started > 20000) return null;
        await new Promise((r) => requestAnimationFrame(r));
      }`);
    assert.ok(first, 'the page appeared');
    assert.equal(first.classes, 'page');
    assert.equal(first.opacity, '1');
  } finally {
    await session.close();
  }
});
