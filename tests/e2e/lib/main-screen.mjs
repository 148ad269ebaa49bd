// The real program set up for its main screen: run from a folder of its own whose shipped
// programs are the stand-ins, logged in through the access-key screen, and read back through
// what its page shows, the processes it runs and the store it writes.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { BIN, openSession, sleep, waitFor } from './harness.mjs';
import { programWithStandIns } from './stand-in-app.mjs';

const SOURCE = process.env.VELTOR_SOURCE_DIR ?? process.cwd();
const STANDINS = process.env.VELTOR_STANDIN_DIR;
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));
export const STORE = join(process.env.XDG_DATA_HOME ?? '', 'com.veltor.discord', 'store.bin');

// The program in `dir` with the stand-ins as its shipped programs (records in `records`),
// the stand-in winws.exe letting the probe sites through the gate `gate`.
export function installProgram(dir, { records, gate }) {
  return programWithStandIns({
    dir, bin: BIN, standins: STANDINS, source: SOURCE, records, winwsEnv: { VELTOR_STANDIN_GATE: gate },
  });
}

// Running (not zombie) processes with this image name, with their arguments.
export function processes(name) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== name) continue;
      if (/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${entry}/stat`, 'utf8'))) continue;
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').slice(1, -1);
      found.push({ pid: Number(entry), args });
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

function openssl(args, input) {
  return new Promise((resolve, reject) => {
    const child = execFile('openssl', args, (error, out) => (error ? reject(error) : resolve(out)));
    child.stdin.end(input);
  });
}

const CIPHER = ['-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', `pass:${settings.store_passphrase}`];

// The user record in "store.bin", read the way OpenSSL reads it.
export async function storedRecord() {
  const data = JSON.parse(readFileSync(STORE, 'utf8')).data;
  return JSON.parse(await openssl(['enc', '-d', ...CIPHER], data));
}

export async function encryptedRecord(record) {
  return (await openssl(['enc', '-e', '-salt', ...CIPHER], JSON.stringify(record))).trim();
}

// What the main screen shows: the view, its headings and texts, its buttons. A view that is
// leaving (the transition runs the old one out first) does not count.
export function pageView(browser) {
  return browser.execute(() => {
    const view = document.querySelector('main.fucker [data-view]:not(.step-leave-active)');
    if (!view) return { view: 'none', texts: [], buttons: [] };
    const text = (selector) => [...view.querySelectorAll(selector)].map((node) => node.textContent.trim());
    return { view: view.dataset.view, texts: text('h1, p'), buttons: text('button') };
  });
}

export const waitForView = (browser, check, what, timeout = 30000) => waitFor(async () => {
  const now = await pageView(browser);
  return check(now) ? now : null;
}, { what, timeout, interval: 40 });

// Through the access-key screen, to the main screen.
export async function logIn(browser, key) {
  const field = await browser.$('#access-key');
  await field.waitForExist({ timeout: 30000 });
  await field.setValue(key);
  await (await browser.$('main button.circle')).click();
  await waitForView(browser, (now) => now.view === 'idle', 'the main screen');
}

// The program installed in `dir` (see installProgram), in a session logged in with `key`.
export async function openMainScreen(dir, { key, records, gate }) {
  const app = installProgram(dir, { records, gate });
  const session = await openSession({ bin: app.bin });
  await logIn(session.browser, key);
  return { app, session, browser: session.browser };
}

// Clicks the main screen's button labelled `text`. A view that is still fading in has no
// visible text for the driver yet, so the button is looked for again for a while.
export async function pressButton(browser, text) {
  let seen = [];
  const button = await waitFor(async () => {
    seen = [];
    for (const candidate of await browser.$$('main.fucker button')) {
      const label = (await candidate.getText()).trim();
      if (label === text) return candidate;
      seen.push(label);
    }
    return null;
  }, { what: `a button "${text}"`, timeout: 5000 }).catch(async () => {
    throw new Error(`no button "${text}" among ${JSON.stringify(seen)}: ${JSON.stringify(await pageView(browser))}`);
  });
  await button.click();
}

// The shell keeps this much free below the page.
const PAGE_BOTTOM_PADDING = 12.5;

// The boxes of the profile line and of every part of the shown view, against the window.
function mainScreenLayout(browser) {
  return browser.execute(() => {
    const box = (node) => {
      const { top, bottom, left, right } = node.getBoundingClientRect();
      return { top, bottom, left, right };
    };
    const describe = (node) => `${node.tagName.toLowerCase()}.${node.getAttribute('class') ?? ''} "${
      node.textContent.trim().slice(0, 50)}"`;
    const profile = document.querySelector('main.fucker .profile');
    const view = document.querySelector('main.fucker [data-view]:not(.step-leave-active)');
    const parts = [...(view?.querySelectorAll('*') ?? [])].filter((node) => {
      const { width, height } = node.getBoundingClientRect();
      return width > 0 && height > 0;
    });
    const texts = parts.filter((node) => ['H1', 'P'].includes(node.tagName)).map((node) => {
      const style = getComputedStyle(node);
      return {
        what: describe(node),
        text: node.textContent,
        lines: Math.round(node.getBoundingClientRect().height / parseFloat(style.lineHeight)),
        cut: style.textOverflow === 'ellipsis' && style.whiteSpace === 'nowrap',
        runsOver: node.scrollWidth > node.clientWidth + 1,
      };
    });
    return {
      window: { width: innerWidth, height: innerHeight },
      view: view?.dataset.view ?? 'none',
      profile: profile && box(profile),
      profileLines: [...(profile?.querySelectorAll('span') ?? [])].map((node) => ({ what: describe(node), ...box(node) })),
      parts: parts.map((node) => ({ what: describe(node), ...box(node) })),
      texts,
    };
  });
}

// Whole means: the profile line keeps the shell's free space below it, its lines lie inside
// it and inside the window, and no part of the view reaches into it or past the window's
// sides; a text that runs past its box must be one cut with an ellipsis.
function checkProfileWhole(layout, where) {
  const { window, profile } = layout;
  const near = (a, b) => Math.abs(a - b) < 0.5;
  assert.ok(profile, `${where}: no profile line`);
  assert.ok(near(profile.bottom, window.height - PAGE_BOTTOM_PADDING),
    `${where}: the profile line ends at ${profile.bottom}, not ${PAGE_BOTTOM_PADDING} px above the window's edge at ${window.height}`);
  for (const line of layout.profileLines) {
    assert.ok(line.top >= profile.top - 0.5 && line.bottom <= profile.bottom + 0.5
      && line.left >= -0.5 && line.right <= window.width + 0.5,
    `${where}: ${line.what} at ${JSON.stringify(line)} is not inside the profile line ${JSON.stringify(profile)}`);
  }
  for (const part of layout.parts) {
    assert.ok(part.bottom <= profile.top + 0.5 && part.top >= -0.5,
      `${where}: ${part.what} reaches from ${part.top} to ${part.bottom}, into the profile line at ${profile.top}`);
    assert.ok(part.left >= -0.5 && part.right <= window.width + 0.5,
      `${where}: ${part.what} reaches from ${part.left} to ${part.right}, past the window's width ${window.width}`);
  }
  for (const text of layout.texts) {
    assert.ok(!text.runsOver || text.cut, `${where}: ${text.what} runs past its box`);
  }
}

// Screenshots of the main screen's views into `dir`, each checked for a whole profile line
// in the place where the first one had it. `shot(name)` returns the layout it checked.
export function viewShots(browser, dir) {
  let first = null;
  return async (name) => {
    await sleep(700);  // past the views' 0.4 s transitions
    mkdirSync(dir, { recursive: true });
    await browser.saveScreenshot(join(dir, `${name}.png`));
    const layout = await mainScreenLayout(browser);
    checkProfileWhole(layout, `${name} (${layout.view} view)`);
    first ??= layout.profile;
    assert.deepEqual(layout.profile, first, `${name}: the profile line moved from where the first view had it`);
    return layout;
  };
}
