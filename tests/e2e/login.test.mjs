// The access-key screen on the real program against the service's stand-in: a typed key logs
// in and the encrypted record lands in "store.bin", where openssl reads it; refused keys and
// answers that must not log in leave the store as it was; the two links reach the shell's
// open command; screenshots of the screen go into the build tree.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BUILD_DIR, inPage, openSession, sleep, waitFor } from './lib/harness.mjs';
import { SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';

const SOURCE = process.env.VELTOR_SOURCE_DIR;
const WORK = process.env.VELTOR_E2E_WORK;
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));
const STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const SHOTS = join(BUILD_DIR, 'screenshots');
const OPENED = join(WORK, 'opened.txt');

// A key that must travel as one path segment: a space, a slash and Cyrillic letters.
const KEY = 'Demo ключ/1';
const KEY_PATH = '/keys/Demo%20%D0%BA%D0%BB%D1%8E%D1%87%2F1';
// What the web view adds to every request of the page by itself.
const WEB_VIEW_HEADERS = ['host', 'connection', 'origin', 'accept', 'accept-encoding', 'accept-language',
  'user-agent', 'sec-fetch-dest', 'sec-fetch-mode', 'sec-fetch-site'];
const ownHeaders = (headers) => Object.fromEntries(Object.entries(headers)
  .filter(([name]) => !WEB_VIEW_HEADERS.includes(name)));
const NO_USER_KEY = 'no-user';
const ANSWER = {
  v2ray_key: '3f1c2a9e-1111-4222-8333-944455556666',
  user: { telegram_username: 'demo_user', first_name: 'Дмитрий' },
  config: { name: 'general', args: ['--wf-tcp=80,443'], note: 'as served' },
};
const RECORD = {
  authKey: KEY,
  v2rayKey: ANSWER.v2ray_key,
  tgTag: 'demo_user',
  tgUsername: 'Дмитрий',
  config: ANSWER.config,
};
const ERROR_RED = '#d9393c';

let service;

// A stand-in xdg-open ahead on the PATH: it writes down what it was asked to open.
function standInOpener() {
  const dir = join(WORK, 'bin');
  mkdirSync(dir, { recursive: true });
  const script = join(dir, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${OPENED}'\n`);
  chmodSync(script, 0o755);
  return `${dir}:${process.env.PATH}`;
}

before(async () => {
  if (SERVICE_UNAVAILABLE) return;
  mkdirSync(SHOTS, { recursive: true });
  service = await startService({ keys: { [KEY]: ANSWER, [NO_USER_KEY]: { v2ray_key: 'u', config: {} } } });
});
after(async () => {
  await service?.stop();
});

async function openScreen({ store } = {}) {
  mkdirSync(join(STORE, '..'), { recursive: true });
  if (store === undefined) rmSync(STORE, { force: true });
  else writeFileSync(STORE, store);
  const session = await openSession({ env: { PATH: standInOpener() } });
  const { browser } = session;
  await waitFor(async () => (await browser.getUrl()).startsWith('app://localhost/'), { what: 'the start page' });
  return session;
}

async function screen(browser) {
  const field = await browser.$('input#access-key');
  await field.waitForExist({ timeout: 15000 });
  return { field, round: await browser.$('main button.circle') };
}

const classes = async (element) => (await element.getAttribute('class')).split(/\s+/);
const turnsRed = (round) => waitFor(async () => (await classes(round)).includes('error'), { what: 'the error look' });
const background = async (element) => (await element.getCSSProperty('background-color')).parsed.hex;

// Once the looks have finished their 0.2 s transitions and the page has painted.
async function screenshot(browser, name) {
  await sleep(400);
  await inPage(browser, 'await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  await browser.saveScreenshot(join(SHOTS, name));
}

function openssl(args, input, passphrase = settings.store_passphrase) {
  return execFileSync('openssl', ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', ...args,
    '-pass', `pass:${passphrase}`], { input, stdio: ['pipe', 'pipe', 'ignore'] }).toString('utf8');
}

// Waits until the service has seen `count` requests for `path` and the page had time to act.
async function answered(path, count = 1) {
  await waitFor(async () => (await service.requests())
    .filter((entry) => entry.method === 'GET' && entry.path === path).length >= count,
  { what: `${count} GET ${path}` });
  await sleep(500);
}

test('a typed key logs in: the record is stored encrypted, the main screen follows, and a restart goes straight there', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.clearRequests();
  await service.addSwitch({ kind: 'status', status: 503, path: '/keys/', method: 'GET' });
  // A record that does not decrypt here counts as none: the form stays, the login overwrites it.
  const foreign = openssl(['-salt'], JSON.stringify({ authKey: 'old' }), 'other123');
  let session = await openScreen({ store: JSON.stringify({ autostart: true, data: foreign }) });
  try {
    const { browser } = session;
    const { field, round } = await screen(browser);
    await sleep(300);
    assert.equal(await round.isEnabled(), false);
    await screenshot(browser, 'access-key-empty.png');
    await field.setValue(KEY);
    assert.equal(await field.getValue(), KEY);
    assert.equal(await round.isEnabled(), true);
    await screenshot(browser, 'access-key-typed.png');
    await round.click();
    await waitFor(async () => (await browser.getUrl()) === 'app://localhost/fucker', { what: 'the main screen' });

    const store = JSON.parse(readFileSync(STORE, 'utf8'));
    assert.equal(store.autostart, true);
    assert.match(store.data, /^U2FsdGVkX1/);
    assert.equal(openssl(['-d'], store.data), JSON.stringify(RECORD));

    // The first GET met a 503 and was sent once more; each carried the login's one header.
    const log = (await service.requests()).filter((entry) => entry.path === KEY_PATH);
    const gets = log.filter((entry) => entry.method === 'GET');
    assert.equal(gets.length, 2, JSON.stringify(log.map(({ seq, at, method, switch: taken }) => ({ seq, at, method, taken }))));
    assert.deepEqual(gets.map((entry) => entry.switch), ['status', null]);
    for (const get of gets) assert.deepEqual(ownHeaders(get.headers), { 'access-control-allow-origin': '*' });
    assert.ok(log.some((entry) => entry.method === 'OPTIONS'
      && entry.headers['access-control-request-headers'] === 'access-control-allow-origin'));
  } finally {
    await session.close();
  }

  // The stored login: straight to the main screen, without asking the service.
  await service.clearRequests();
  session = await openScreen({ store: readFileSync(STORE) });
  try {
    await waitFor(async () => (await session.browser.getUrl()) === 'app://localhost/fucker', { what: 'the main screen after a restart' });
    assert.deepEqual((await service.requests()).filter((entry) => entry.path.startsWith('/keys/')), []);
  } finally {
    await session.close();
  }
});

test('a key answer whose connection ends inside its body is asked once more and logs in', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.clearRequests();
  const body = JSON.stringify(ANSWER);
  // Half the body, under a length that claims all of it: the connection ends short.
  await service.addSwitch({
    kind: 'answer', status: 200, contentType: 'application/json', body: body.slice(0, body.length / 2),
    headers: { 'Content-Length': String(Buffer.byteLength(body)) }, path: '/keys/', method: 'GET',
  });
  const session = await openScreen({ store: '{"autostart":false}' });
  try {
    const { browser } = session;
    const { field, round } = await screen(browser);
    await field.setValue(KEY);
    await round.click();
    await waitFor(async () => (await browser.getUrl()) === 'app://localhost/fucker', { what: 'the main screen' });
    assert.equal(openssl(['-d'], JSON.parse(readFileSync(STORE, 'utf8')).data), JSON.stringify(RECORD));
    // The answer's head had arrived, so the web view sent nothing again by itself: one repeat.
    const gets = (await service.requests()).filter((entry) => entry.path === KEY_PATH && entry.method === 'GET');
    assert.deepEqual(gets.map((entry) => entry.switch), ['answer', null]);
  } finally {
    await session.close();
  }
});

test('an unknown key or an empty field: no navigation, the round button red until the next keystroke', { skip: SERVICE_UNAVAILABLE }, async () => {
  await service.clearRequests();
  const before = '{"autostart":false}';
  const session = await openScreen({ store: before });
  try {
    const { browser } = session;
    const { field, round } = await screen(browser);
    await field.setValue('unknown key');
    await round.click();
    await answered(`/keys/${encodeURIComponent('unknown key')}`);
    await turnsRed(round);
    assert.equal(await browser.getUrl(), 'app://localhost/');
    await waitFor(async () => (await background(round)) === ERROR_RED, { what: 'the red look' });
    await screenshot(browser, 'access-key-error.png');
    await field.addValue('x');
    assert.ok(!(await classes(round)).includes('error'));
    await waitFor(async () => (await background(round)) !== ERROR_RED, { what: 'the red look to fade' });

    // Enter in an empty field still asks, with an empty key segment.
    await field.click();
    await browser.keys(['Control', 'a']);
    await browser.keys('Backspace');
    assert.equal(await round.isEnabled(), false);
    await browser.keys('Enter');
    await answered('/keys/');
    await turnsRed(round);
    assert.equal(await browser.getUrl(), 'app://localhost/');
    assert.equal(readFileSync(STORE, 'utf8'), before);
  } finally {
    await session.close();
  }
});

test('answers that must not log in leave "store.bin" byte for byte as it was', { skip: SERVICE_UNAVAILABLE }, async () => {
  const before = Buffer.from('{"autostart":true,"data":""}');
  const session = await openScreen({ store: before });
  try {
    const { browser } = session;
    const { field, round } = await screen(browser);
    const cases = [
      ['200 with text/html', KEY, { kind: 'answer', status: 200, contentType: 'text/html', body: JSON.stringify(ANSWER) }, true],
      ['200 with an empty body', KEY, { kind: 'empty' }, true],
      ['200 with null', KEY, { kind: 'null' }, true],
      ['200 without user', NO_USER_KEY, null, false],
    ];
    for (const [name, key, failure, red] of cases) {
      await service.clearRequests();
      await service.clearSwitches();
      // Kept on for the whole case: the web view itself may send a request again.
      if (failure) await service.addSwitch({ ...failure, path: '/keys/', method: 'GET', count: 'always' });
      await field.setValue(key);
      assert.ok(!(await classes(round)).includes('error'), name);
      await round.click();
      await answered(`/keys/${encodeURIComponent(key)}`);
      const seen = JSON.stringify((await service.requests()).map(({ at, method, path, switch: taken }) => ({ at, method, path, taken })));
      assert.equal(await browser.getUrl(), 'app://localhost/', `${name}: ${seen}`);
      if (red) await turnsRed(round);
      assert.equal((await classes(round)).includes('error'), red, name);
      assert.deepEqual(readFileSync(STORE), before, name);
    }
  } finally {
    await service.clearSwitches();
    await session.close();
  }
});

// Computed looks of the screen's parts, as the page lays them out.
const layout = async (browser) => (await inPage(browser, `
  const look = (selector, ...names) => {
    const style = getComputedStyle(document.querySelector('main.page ' + selector));
    // Lengths to a tenth of a pixel: layout keeps them in 1/64 px.
    const tenth = (text) => text.replace(/-?[0-9.]+px/g, (px) => Math.round(parseFloat(px) * 10) / 10 + 'px');
    return Object.fromEntries(names.map((name) => [name, tenth(style.getPropertyValue(name))]));
  };
  const first = document.querySelector('main.page .title .first').getBoundingClientRect();
  const second = document.querySelector('main.page .title .second').getBoundingClientRect();
  return {
    page: look('', 'padding-left', 'padding-right', 'display', 'flex-direction'),
    title: look('.title', 'padding-top', 'padding-bottom', '-webkit-user-select'),
    first: look('.title .first', 'background-color', 'color', 'font-size', 'font-weight', 'line-height',
      'padding-top', 'border-top-left-radius', 'border-bottom-left-radius', 'border-bottom-right-radius'),
    second: look('.title .second', 'margin-top', 'border-top-left-radius', 'border-top-right-radius'),
    joined: Math.round((first.bottom - second.top) * 10) / 10,
    caption: look('.caption', 'color', 'font-size', 'font-weight', 'margin-bottom', '-webkit-user-select'),
    key: look('.key', 'padding-top', 'padding-bottom'),
    row: look('.actions', 'align-items', 'column-gap'),
    form: look('form', 'justify-content', 'flex-grow'),
  };`)).value;
const EXPECTED_LAYOUT = {
  page: { 'padding-left': '13.2px', 'padding-right': '13.2px', display: 'flex', 'flex-direction': 'column' },
  title: { 'padding-top': '8.8px', 'padding-bottom': '8.8px', '-webkit-user-select': 'none' },
  first: {
    'background-color': 'rgb(57, 217, 138)', color: 'rgb(28, 28, 30)', 'font-size': '26.4px', 'font-weight': '500',
    'line-height': '26.4px', 'padding-top': '6.6px', 'border-top-left-radius': '8.8px',
    'border-bottom-left-radius': '0px', 'border-bottom-right-radius': '8.8px',
  },
  second: { 'margin-top': '-4.4px', 'border-top-left-radius': '0px', 'border-top-right-radius': '8.8px' },
  joined: 4.4,
  caption: { color: 'rgb(140, 140, 140)', 'font-size': '13.2px', 'font-weight': '400', 'margin-bottom': '6.6px', '-webkit-user-select': 'none' },
  key: { 'padding-top': '13.2px', 'padding-bottom': '13.2px' },
  row: { 'align-items': 'center', 'column-gap': '8.8px' },
  form: { 'justify-content': 'space-between', 'flex-grow': '1' },
};

test('the channel link and "Получить ключ" open the settings\' addresses and leave the screen', { skip: SERVICE_UNAVAILABLE }, async () => {
  rmSync(OPENED, { force: true });
  const session = await openScreen();
  try {
    const { browser } = session;
    await screen(browser);
    assert.deepEqual(await layout(browser), EXPECTED_LAYOUT);
    const link = await browser.$('main a.link');
    assert.equal(await link.getText(), `@${settings.channel_handle}`);
    await link.click();
    await waitFor(() => existsSync(OPENED) && readFileSync(OPENED, 'utf8').includes('\n'), { what: 'the channel opened' });
    await (await browser.$('main button.fill')).click();
    await waitFor(() => readFileSync(OPENED, 'utf8').split('\n').length > 2, { what: 'the key bot opened' });
    assert.equal(readFileSync(OPENED, 'utf8'), `${settings.channel_url}\n${settings.key_bot_url}\n`);
    assert.equal(await browser.getUrl(), 'app://localhost/');
  } finally {
    await session.close();
  }
});
