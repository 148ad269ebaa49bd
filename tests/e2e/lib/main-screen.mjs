// The real program set up for its main screen: run from a folder of its own whose shipped
// programs are the stand-ins, logged in through the access-key screen, and read back through
// what its page shows, the processes it runs and the store it writes.
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BIN, waitFor } from './harness.mjs';

const SOURCE = process.env.VELTOR_SOURCE_DIR ?? process.cwd();
const STANDINS = process.env.VELTOR_STANDIN_DIR;
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));
export const STORE = join(process.env.XDG_DATA_HOME ?? '', 'com.veltor.discord', 'store.bin');

// The program in `dir`: the stand-ins as winws.exe and sing-box.exe, a cleaner that does
// nothing and a client restart that appends a line to `restartMark`. Returns its path.
export function installProgram(dir, { restartMark }) {
  const main = join(dir, 'resources', 'main');
  const proxy = join(dir, 'resources', 'sing-box', 'win');
  mkdirSync(join(main, 'utils'), { recursive: true });
  mkdirSync(proxy, { recursive: true });
  const bin = join(dir, 'veltor-discord');
  const copy = (from, to) => { copyFileSync(from, to); chmodSync(to, 0o755); };
  copy(BIN, bin);
  copy(join(STANDINS, 'main', 'winws.exe'), join(main, 'winws.exe'));
  copy(join(STANDINS, 'proxy', 'sing-box.exe'), join(proxy, 'sing-box.exe'));
  writeFileSync(join(main, 'utils', 'remove_all_services.sh'), 'exit 0\n');
  writeFileSync(join(main, 'utils', 'discord-restart.sh'), `echo ran >> '${restartMark}'\n`);
  for (const name of ['list-discord.txt', 'ipset-discord.txt', 'quic_initial_fake.bin', 'tls_clienthello_fake.bin']) {
    writeFileSync(join(main, name), '');
  }
  return bin;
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

// Every start the stand-ins recorded in `record`, as argument lists.
export function recordedStarts(record) {
  if (!existsSync(record)) return [];
  return readFileSync(record, 'utf8').split('end\n').filter((block) => block.includes('pid='))
    .map((block) => block.split('\n').filter((line) => line.startsWith('arg=')).map((line) => line.slice(4)));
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

// Clicks the main screen's button labelled `text`.
export async function pressButton(browser, text) {
  for (const button of await browser.$$('main.fucker button')) {
    if ((await button.getText()).trim() === text) return button.click();
  }
  throw new Error(`no button "${text}"`);
}
