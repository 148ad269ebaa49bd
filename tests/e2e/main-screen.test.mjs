// The main screen and the configuration finder on the real program: logged in through the
// service's stand-in, the stand-in winws.exe and sing-box.exe as the shipped programs, the
// probe sites on a loopback server that lets a site through only while a winws.exe started
// with a working configuration runs. Screenshots of every view land in the build tree.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  BUILD_DIR, findWindows, geometry, sleep, waitFor, waitForWindow, windowOrigin,
} from './lib/harness.mjs';
import {
  STORE, openMainScreen, pageView, pressButton, processes, storedRecord, viewShots, waitForView,
} from './lib/main-screen.mjs';
import { UNBLOCK_ARGS, startProbeSites } from './lib/probe-sites.mjs';
import { SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';
import { box, clickAt, startTrayHost, trayIcon } from './lib/tray.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const SHOTS = join(BUILD_DIR ?? '.', 'screenshots', 'main-screen');
const APP = join(WORK, 'app');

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
let app;
let shot;

const screen = () => pageView(browser);
const waitForScreen = (check, what, timeout) => waitForView(browser, check, what, timeout);

const press = (text) => pressButton(browser, text);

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
  tray = startTrayHost();
  await trayIcon().catch(() => {});
  ({ app, session, browser } = await openMainScreen(APP, { key: KEY, records: join(WORK, 'records'), gate: sites.gate }));
  shot = viewShots(browser, SHOTS);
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
  await shot('search-name');
  await waitForScreen((now) => now.texts[0] === 'Этот не подходит...', 'the flash after A');
  await shot('flash');
  const found = await waitForScreen((now) => now.texts[0] === 'B', 'B found', 40000);
  assert.deepEqual(found.texts, ['B', 'Этот метод подошел, перезапустить Discord?']);
  assert.deepEqual(found.buttons, ['Давайте', 'Я сам']);
  await shot('found');

  assert.deepEqual((await storedRecord()).config, B);
  const binds = (await service.requests()).filter((r) => r.method === 'POST');
  assert.deepEqual(binds.map((r) => [r.path, r.headers.authorization]), [['/configs/B/bind', KEY]]);
  const running = processes('winws.exe');
  assert.equal(running.length, 1, JSON.stringify(running));
  assert.deepEqual(running[0].args,
    [...UNBLOCK_ARGS, `--hostlist=${join(APP, 'resources', 'main', 'list-discord.txt')}`, '--dpi-desync=fake,split']);
  assert.deepEqual(app.started('winws').map(({ args }) => args.at(-1)),
    ['--dpi-desync-repeats=6', '--dpi-desync=split', '--dpi-desync=fake,split']);
});

test('"Давайте" runs the restart script; the chevron hides, the tray icon shows the time going on, in the same place', { skip }, async () => {
  await press('Давайте');
  await waitFor(() => app.scriptRuns().includes('restart'), { what: 'the restart script' });
  const idle = await waitForScreen((now) => now.view === 'idle' && /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running time');
  const seconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

  const [id] = await findWindows({ visible: true });
  const hiddenAt = await windowOrigin(id);
  await clickChevron();
  await waitFor(async () => (await findWindows({ visible: true })).length === 0, { what: 'the window hidden' });
  await sleep(2500);
  await clickAt(await trayIcon());
  await waitForWindow();
  assert.deepEqual(await windowOrigin(id), hiddenAt, 'shown elsewhere than it was hidden');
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
  const startsBefore = app.started('winws').length;
  await (await browser.$('.start')).click();
  await waitForScreen((now) => now.view === 'search', 'the search view');
  await waitFor(() => app.started('winws').length > startsBefore, { what: 'the stored configuration under test' });
  await press('Отменить');
  assert.deepEqual((await waitForScreen((now) => now.view === 'idle', 'the idle view')).texts, ['Запустить']);
  // The cancelled test answers within its 3 s of pauses; nothing may follow it.
  await sleep(5000);
  assert.deepEqual(processes('winws.exe'), []);
  assert.equal(JSON.parse(readFileSync(STORE, 'utf8')).data, storedBefore);
  assert.deepEqual((await service.requests()).map((r) => `${r.method} ${r.path}`), []);
  assert.equal(app.started('winws').length, startsBefore + 1);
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
  const stdin = `${app.record('sing-box')}.stdin`;
  await waitFor(() => existsSync(stdin), { what: 'the proxy configuration' });
  assert.equal(processes('sing-box.exe').length, 1);
  assert.deepEqual(app.started('sing-box').map(({ args }) => args), [['run', '-c', 'stdin']]);
  assert.match(readFileSync(stdin, 'utf8'), new RegExp(`"uuid"\\s*:\\s*"${UUID}"`));

  // A click on the chosen method while it runs starts it again: the proxy-started view.
  await waitForScreen((now) => /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running state', 10000);
  const toggles = await browser.$$('.toggleContainer button');
  await toggles[1].click();
  const started = await waitForScreen((now) => now.view === 'proxy-started', 'the proxy-started view');
  assert.deepEqual(started.texts, ['Veltor', 'Метод запущен, перезапустить Discord?']);
  await shot('proxy-started');
  await waitFor(() => processes('sing-box.exe').length === 1, { what: 'one sing-box.exe' });
});
