// The main screen's views with configuration names of 40 characters, on the real program: a
// name stays on one line, and every view leaves the profile line whole and in its place.
// Screenshots of every view land in the build tree.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BUILD_DIR } from './lib/harness.mjs';
import {
  openMainScreen, pageView, pressButton, viewShots, waitForView,
} from './lib/main-screen.mjs';
import { UNBLOCK_ARGS, startProbeSites } from './lib/probe-sites.mjs';
import { SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const SHOTS = join(BUILD_DIR ?? '.', 'screenshots', 'main-screen-long-names');

const KEY = 'long-names-key';
// Each 40 characters, in two scripts; the one in capitals is wider than a subtitle's line.
const STORED = { name: 'Мегафон: fake TLS + split, порты 443/853', args: ['--dpi-desync=fake'] };
const FAILING = { name: 'МГТС WARP MULTIDISORDER QUIC UDP443 ФЕЙК', args: ['--dpi-desync=split'] };
const PASSING = { name: 'Rostelecom multisplit, QUIC, Discord RTC', args: [...UNBLOCK_ARGS, '--dpi-desync=multisplit'] };

let service;
let sites;
let session;
let browser;
let shot;

const waitForScreen = (check, what, timeout) => waitForView(browser, check, what, timeout);
const press = (text) => pressButton(browser, text);

// The text showing `name` in the checked layout is on one line.
function oneLine(layout, name) {
  const text = layout.texts.find((t) => t.text === name);
  assert.ok(text, `no text "${name}" in ${JSON.stringify(layout.texts)}`);
  assert.equal(text.lines, 1, `"${name}" takes ${text.lines} lines`);
}

const skip = SERVICE_UNAVAILABLE;

before(async () => {
  if (skip) return;
  for (const { name } of [STORED, FAILING, PASSING]) assert.equal([...name].length, 40, name);
  service = await startService({
    keys: { [KEY]: { v2ray_key: '0b6f1c2e-4d5a-4e6b-9c7d-8e9f0a1b2c3d', user: { telegram_username: 'long_user', first_name: 'Анна' }, config: STORED } },
    configs: [FAILING, PASSING],
    manifest: null,
  });
  sites = await startProbeSites();
  ({ session, browser } = await openMainScreen(join(WORK, 'app'), { key: KEY, records: join(WORK, 'records'), gate: sites.gate }));
  shot = viewShots(browser, SHOTS);
});

after(async () => {
  await session?.close();
  await sites?.stop();
  await service?.stop();
});

test('the search, the flash and the found view show a 40-character name on one line', { skip }, async () => {
  await shot('idle');
  await (await browser.$('.start')).click();
  await waitForScreen((now) => now.view === 'search', 'the search view');
  await shot('search-scramble');

  await waitForScreen((now) => now.texts[1] === FAILING.name, 'the failing configuration under test');
  oneLine(await shot('search-name'), FAILING.name);
  await waitForScreen((now) => now.texts[0] === 'Этот не подходит...', 'the flash');
  await shot('flash');
  await waitForScreen((now) => now.texts[0] === PASSING.name, 'the passing configuration found', 40000);
  oneLine(await shot('found'), PASSING.name);
});

test('the running, offer, starting and proxy-started views keep the profile line in place', { skip }, async () => {
  await press('Я сам');
  await waitForScreen((now) => now.view === 'idle' && /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running time');
  await shot('running');
  await (await browser.$('.start')).click();
  await waitForScreen((now) => now.view === 'idle' && now.texts[0] === 'Запустить', 'the stop');

  // A second run starts with the name the first one left, then offers the proxy method.
  sites.blockAll();
  await (await browser.$('.start')).click();
  const again = await waitForScreen((now) => now.view === 'search', 'the search view');
  assert.equal(again.texts[1], PASSING.name);
  oneLine(await shot('search-last-name'), PASSING.name);
  await waitForScreen((now) => now.view === 'offer', 'the offer view', 60000);
  await shot('offer');

  await press('Включить');
  await waitForScreen((now) => now.view === 'idle' && now.texts[0] === 'Запускаем...', 'the proxy method starting');
  await shot('starting');
  await waitForScreen((now) => /^\d\d:\d\d:\d\d$/.test(now.texts[0]), 'the running state', 10000);
  await (await browser.$$('.toggleContainer button'))[1].click();
  await waitForScreen((now) => now.view === 'proxy-started', 'the proxy-started view');
  await shot('proxy-started');
  assert.deepEqual((await pageView(browser)).texts, ['Veltor', 'Метод запущен, перезапустить Discord?']);
});
