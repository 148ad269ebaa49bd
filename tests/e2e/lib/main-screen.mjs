// The real program set up for its main screen: run from a folder of its own whose shipped
// programs are the stand-ins, logged in through the access-key screen, and read back through
// what its page shows, the processes it runs and the store it writes.
import { execFile } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { BIN, waitFor } from './harness.mjs';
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
