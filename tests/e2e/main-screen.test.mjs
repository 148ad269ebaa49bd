// The main screen and the configuration finder on the real program: logged in through the
// service's stand-in, the stand-in winws.exe and sing-box.exe as the shipped programs, the
// probe sites on a loopback server that lets a site through only while a winws.exe started
// with a working configuration runs. Screenshots of every view land in the build tree.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import {
  BIN, BUILD_DIR, findWindows, geometry, openSession, sleep, waitFor, waitForWindow,
} from './lib/harness.mjs';
import { UNBLOCK_ARGS, startProbeSites } from './lib/probe-sites.mjs';
import { SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';
import { box, clickAt, startTrayHost, trayIcon } from './lib/tray.mjs';

const run = promisify(execFile);
const WORK = process.env.VELTOR_E2E_WORK;
const STANDINS = process.env.VELTOR_STANDIN_DIR;
const SOURCE = process.env.VELTOR_SOURCE_DIR ?? process.cwd();
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));
const STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const SHOTS = join(BUILD_DIR ?? '.', 'e2e-screenshots', 'main-screen');
const APP = join(WORK, 'app');
const RECORD = join(WORK, 'standin-record');
const RESTARTED = join(WORK, 'discord-restarted');

const KEY = 'finder-key';
const UUID = '5b0c1a2e-3d4f-4a6b-8c7d-9e0f1a2b3c4d';
const S = { name: 'S', args: ['--dpi-desync=fake', '--dpi-desync-repeats=6'] };
const A = { name: 'A', args: ['--wf-tcp=443', '--dpi-desync=split'] };
const B = { name: 'B', args: [...UNBLOCK_ARGS, '--hostlist=their-list.txt', '--dpi-desync=fake,split'] };

let service;
let sites;
let tray;
let session;
let browser;

// The program from a folder of its own, so that its shipped programs are the stand-ins and
// its scripts leave marks.
function installProgram() {
  mkdirSync(join(APP, 'resources', 'main', 'utils'), { recursive: true });
  mkdirSync(join(APP, 'resources', 'sing-box', 'win'), { recursive: true });
  const bin = join(APP, 'veltor-discord');
  copyFileSync(BIN, bin);
  chmodSync(bin, 0o755);
  copyFileSync(join(STANDINS, 'main', 'winws.exe'), join(APP, 'resources', 'main', 'winws.exe'));
  copyFileSync(join(STANDINS, 'proxy', 'sing-box.exe'), join(APP, 'resources', 'sing-box', 'win', 'sing-box.exe'));
  chmodSync(join(APP, 'resources', 'main', 'winws.exe'), 0o755);
  chmodSync(join(APP, 'resources', 'sing-box', 'win', 'sing-box.exe'), 0o755);
  const utils = join(APP, 'resources', 'main', 'utils');
  writeFileSync(join(utils, 'remove_all_services.sh'), 'exit 0\n');
  writeFileSync(join(utils, 'discord-restart.sh'), `echo ran >> '${RESTARTED}'\n`);
  for (const name of ['list-discord.txt', 'ipset-discord.txt', 'quic_initial_fake.bin', 'tls_clienthello_fake.bin']) {
    writeFileSync(join(APP, 'resources', 'main', name), '');
  }
  return bin;
}

// Running (not zombie) processes with this image name, with their arguments.
function processes(name) {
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

// Every start the stand-ins recorded, as argument lists.
function recordedStarts() {
  if (!existsSync(RECORD)) return [];
  return readFileSync(RECORD, 'utf8').split('end\n').filter((block) => block.includes('pid='))
    .map((block) => block.split('\n').filter((line) => line.startsWith('arg=')).map((line) => line.slice(4)));
}

async function decryptRecord() {
  const data = JSON.parse(readFileSync(STORE, 'utf8')).data;
  const { stdout } = await new Promise((resolve, reject) => {
    const child = execFile('openssl', ['enc', '-d', '-aes-256-cbc', '-md', 'md5', '-a', '-A',
      '-pass', `pass:${settings.store_passphrase}`], (error, out) => (error ? reject(error) : resolve({ stdout: out })));
    child.stdin.end(data);
  });
  return JSON.parse(stdout);
}

// What the page shows: the view, its headings and texts, its buttons.
async function screen() {
  return browser.execute(() => {
    // A view that is leaving (the transition runs the old one out first) does not count.
    const view = document.querySelector('main.fucker [data-view]:not(.step-leave-active)');
    if (!view) return { view: 'none', texts: [], buttons: [] };
    const text = (selector) => [...view.querySelectorAll(selector)].map((node) => node.textContent.trim());
    return { view: view.dataset.view, texts: text('h1, p'), buttons: text('button') };
  });
}

const waitForScreen = (check, what, timeout = 30000) =>
  waitFor(async () => { const now = await screen(); return check(now) ? now : null; }, { what, timeout, interval: 40 });

async function shot(name) {
  await sleep(700);  // past the views' 0.4 s transitions
  mkdirSync(SHOTS, { recursive: true });
  await browser.saveScreenshot(join(SHOTS, `${name}.png`));
}

async function press(text) {
  const buttons = await browser.$$('main.fucker button');
  for (const button of buttons) {
    if ((await button.getText()).trim() === text) return button.click();
  }
  throw new Error(`no button "${text}"`);
}

// A real pointer click on the title bar's button: a driver's click waits for the next frame,
// which a hidden window never draws.
async function clickChevron() {
  const [id] = await findWindows({ visible: true });
  const window = await box(id);
  const button = await browser.execute(() => {
    const rect = document.querySelector('.titlebar button').getBoundingClientRect();
    return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
  });
  await clickAt({ x: window.x + button.x, y: window.y + button.y });
}

const skip = SERVICE_UNAVAILABLE;

before(async () => {
  if (skip) return;
  service = await startService({
    keys: { [KEY]: { v2ray_key: UUID, user: { telegram_username: 'finder_user', first_name: 'Иван' }, config: S } },
    configs: [A, B],
    manifest: null,
  });
  sites = await startProbeSites();
  process.env.VELTOR_STANDIN_GATE = sites.gate;
  process.env.VELTOR_STANDIN_RECORD = RECORD;
  tray = startTrayHost();
  await trayIcon().catch(() => {});
  session = await openSession({ bin: installProgram() });
  browser = session.browser;
  // Logged in through the access-key screen.
  const field = await browser.$('#access-key');
  await field.waitForExist({ timeout: 30000 });
  await field.setValue(KEY);
  await (await browser.$('main button.circle')).click();
  await waitForScreen((now) => now.view === 'idle', 'the main screen');
});

after(async () => {
  await session?.close();
  tray?.kill('SIGKILL');
  await sites?.stop();
  await service?.stop();
});

test('the main screen takes a 275 × 308 window and shows the profile', { skip }, async () => {
  const [id] = await findWindows({ visible: true });
  let size;
  await waitFor(async () => {
    size = await geometry(id);
    return size.width === 275 && size.height === 308;
  }, { what: 'the 275 × 308 window' }).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(size)}`);
  });
  const idle = await screen();
  assert.deepEqual(idle.texts, ['Запустить']);
  assert.deepEqual(idle.buttons.slice(-2), ['Основной метод', 'Veltor метод']);
  const profile = await browser.execute(() => [...document.querySelectorAll('.profile span')].map((s) => s.textContent));
  assert.deepEqual(profile, ['Иван', '@finder_user', 'LifeTime', 'subscription']);
  await shot('idle');
});

test('stored S and A fail, B passes: B is stored, bound and left running', { skip }, async () => {
  await (await browser.$('.start')).click();
  const searching = await waitForScreen((now) => now.view === 'search', 'the search view');
  // The stored configuration's name shows only after its answer: the scramble meanwhile.
  assert.equal(searching.texts[0], 'Подбираем метод...');
  assert.match(searching.texts[1], /^[а-яъыьэюя#*$@]{7}$/u);
  await shot('search-scramble');

  await waitForScreen((now) => now.texts[1] === 'A', 'A under test');
  await waitForScreen((now) => now.texts[0] === 'Этот не подходит...', 'the flash after A');
  await shot('flash');
  const found = await waitForScreen((now) => now.texts[0] === 'B', 'B found', 40000);
  assert.deepEqual(found.texts, ['B', 'Этот метод подошел, перезапустить Discord?']);
  assert.deepEqual(found.buttons, ['Давайте', 'Я сам']);
  await shot('found');

  assert.deepEqual((await decryptRecord()).config, B);
  const binds = (await service.requests()).filter((r) => r.method === 'POST');
  assert.deepEqual(binds.map((r) => [r.path, r.headers.authorization]), [['/configs/B/bind', KEY]]);
  const running = processes('winws.exe');
  assert.equal(running.length, 1, JSON.stringify(running));
  assert.deepEqual(running[0].args,
    [...UNBLOCK_ARGS, `--hostlist=${join(APP, 'resources', 'main', 'list-discord.txt')}`, '--dpi-desync=fake,split']);
  assert.deepEqual(recordedStarts().map((args) => args.at(-1)),
    ['--dpi-desync-repeats=6', '--dpi-desync=split', '--dpi-desync=fake,split']);
});

test('"Давайте" runs the restart script; the chevron hides, the tray icon shows the time going on', { skip }, async () => {
  await press('Давайте');
  await waitFor(() => existsSync(RESTARTED), { what: 'the restart script' });
  const idle = await waitForScreen((now) => now.view === 'idle' && /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running time');
  const seconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

  await clickChevron();
  await waitFor(async () => (await findWindows({ visible: true })).length === 0, { what: 'the window hidden' });
  await sleep(2500);
  await clickAt(await trayIcon());
  await waitForWindow();
  const shown = await screen();
  assert.ok(seconds(shown.texts[0]) >= seconds(idle.texts[0]) + 2, `${idle.texts[0]} then ${shown.texts[0]}`);
  await shot('running');

  await (await browser.$('.start')).click();
  await waitFor(() => processes('winws.exe').length === 0, { what: 'the stop of winws.exe' });
  await waitForScreen((now) => now.texts[0] === 'Запустить', 'the idle caption');
});

test('"Отменить" during a test: nothing stored or bound, no winws.exe left', { skip }, async () => {
  const storedBefore = JSON.parse(readFileSync(STORE, 'utf8')).data;
  await service.clearRequests();
  const startsBefore = recordedStarts().length;
  await (await browser.$('.start')).click();
  await waitForScreen((now) => now.view === 'search', 'the search view');
  await waitFor(() => recordedStarts().length > startsBefore, { what: 'the stored configuration under test' });
  await press('Отменить');
  assert.deepEqual((await waitForScreen((now) => now.view === 'idle', 'the idle view')).texts, ['Запустить']);
  // The cancelled test answers within its 3 s of pauses; nothing may follow it.
  await sleep(5000);
  assert.deepEqual(processes('winws.exe'), []);
  assert.equal(JSON.parse(readFileSync(STORE, 'utf8')).data, storedBefore);
  assert.deepEqual((await service.requests()).map((r) => `${r.method} ${r.path}`), []);
  assert.equal(recordedStarts().length, startsBefore + 1);
  assert.deepEqual((await screen()).texts, ['Запустить']);
});

test('nothing passes: the offer; "Включить" starts exactly one sing-box.exe with the key', { skip }, async () => {
  sites.blockAll();
  await (await browser.$('.start')).click();
  const offer = await waitForScreen((now) => now.view === 'offer', 'the offer view', 60000);
  assert.deepEqual(offer.texts, ['Основной метод блокировки недействителен в вашем случае.', 'Включить veltor метод?']);
  assert.deepEqual(offer.buttons, ['Включить', 'Не включать']);
  await shot('offer');
  assert.deepEqual(processes('winws.exe'), []);

  await press('Включить');
  const starting = await waitForScreen((now) => now.view === 'idle', 'the idle view');
  assert.deepEqual(starting.texts, ['Запускаем...']);
  await shot('starting');
  await waitFor(() => existsSync(`${RECORD}.stdin`), { what: 'the proxy configuration' });
  assert.equal(processes('sing-box.exe').length, 1);
  assert.equal(recordedStarts().filter((args) => args.join(' ') === 'run -c stdin').length, 1);
  assert.match(readFileSync(`${RECORD}.stdin`, 'utf8'), new RegExp(`"uuid"\\s*:\\s*"${UUID}"`));

  // A click on the chosen method while it runs starts it again: the proxy-started view.
  await waitForScreen((now) => /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running state', 10000);
  const toggles = await browser.$$('.toggleContainer button');
  await toggles[1].click();
  const started = await waitForScreen((now) => now.view === 'proxy-started', 'the proxy-started view');
  assert.deepEqual(started.texts, ['Veltor', 'Метод запущен, перезапустить Discord?']);
  await shot('proxy-started');
  await waitFor(() => processes('sing-box.exe').length === 1, { what: 'one sing-box.exe' });
});
