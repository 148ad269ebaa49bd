// The command bridge from the real page of the real program: the key, the permission check,
// the answers' texts, channels, the store file and the shell's refusal.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  geometry, inPage, netWmState, openSession, sleep, waitFor, waitForWindow,
} from '../../e2e/lib/harness.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
const OPENED = join(WORK, 'opened');

// A stand-in xdg-open first on the program's PATH records what it was asked to open.
function openerPath() {
  const bin = join(WORK, 'bin');
  mkdirSync(bin, { recursive: true });
  const script = join(bin, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$#:$1" >> '${OPENED}'\n`);
  chmodSync(script, 0o755);
  return `${bin}:${process.env.PATH}`;
}

let session;
let windowId;

test.before(async () => {
  mkdirSync(join(process.env.XDG_DATA_HOME, 'com.veltor.discord'), { recursive: true });
  writeFileSync(STORE, JSON.stringify({ kept: { a: 1 }, other: 'x' }));
  session = await openSession({ env: { PATH: openerPath() } });
  windowId = await waitForWindow();
  await waitFor(async () => (await session.browser.getUrl()).startsWith('app://localhost/'),
    { what: 'the start page' });
});

test.after(async () => {
  await session?.close();
});

// Runs `body` in the page; a failure is caught there, since the automation session turns a
// rejection left in the page into an error of its own. { ok, value | error }.
async function settle(body, ...args) {
  const answer = await inPage(session.browser, `
    try {
      return { ok: true, value: await (async () => { ${body} })() };
    } catch (error) {
      return { ok: false, error };
    }`, ...args);
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
}

// Invokes a command as the page's framework module does.
function call(cmd, args = {}) {
  return settle('return await window.__VELTOR_INTERNALS__.invoke(arguments[0], arguments[1]);',
    cmd, args);
}

test('refused, unknown and badly called commands answer with their exact texts', async () => {
  const cases = [
    ['plugin:window|maximize', {}, 'Command plugin:window|maximize not allowed by ACL'],
    ['plugin:log|log', {}, 'Command plugin:log|log not allowed by ACL'],
    ['plugin:window|Set_size', {}, 'Command plugin:window|Set_size not allowed by ACL'],
    ['Disable_method', {}, 'Command Disable_method not found'],
    ['disable_methodx', {}, 'Command disable_methodx not found'],
    ['', {}, 'Command  not found'],
    ['plugin:menu|new', {}, 'Command new not found'],
    ['fuck_discord', { uuid: 5 },
      'invalid args `uuid` for command `fuck_discord`: [json.exception.type_error.302] type must be string, but is number'],
    ['start_checker', {},
      'invalid args `configToCheck` for command `start_checker`: command start_checker missing required key configToCheck'],
    ['plugin:shell|open', { path: '/usr/bin/xterm' },
      'Not allowed to open /usr/bin/xterm: only http://, https://, mailto: and tel: addresses are opened'],
    ['plugin:shell|open', { path: 'file:///etc/passwd' },
      'Not allowed to open file:///etc/passwd: only http://, https://, mailto: and tel: addresses are opened'],
  ];
  for (const [cmd, args, error] of cases) {
    assert.deepEqual(await call(cmd, args), { ok: false, error }, cmd);
  }
  const bytes = await settle(
    "return await window.__VELTOR_INTERNALS__.invoke('fuck_discord', new Uint8Array([1, 2]));");
  assert.deepEqual(bytes, { ok: false, error:
    'invalid args `uuid` for command `fuck_discord`: command fuck_discord expected a value for key uuid but the IPC call used a bytes payload' });
  assert.doesNotMatch(await netWmState(windowId), /MAXIMIZED/);
  assert.equal(existsSync(OPENED), false, 'a refused address reaches no program');
});

test('a message with another key gets no answer and changes nothing', async () => {
  const answer = await inPage(session.browser, `
    const handler = window.webkit.messageHandlers.veltor;
    const sent = [
      handler.postMessage({ key: 'not-the-key', cmd: 'plugin:window|set_size',
                            payload: { value: { width: 500, height: 500 } } }),
      handler.postMessage({ cmd: 'plugin:window|hide', payload: {} }),
    ].map((p) => p.then(() => 'answered', () => 'failed'));
    const late = new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500));
    return await Promise.all(sent.map((p) => Promise.race([p, late])));`);
  assert.deepEqual(answer, { ok: true, value: ['no answer', 'no answer'] });
  const { width, height, mapState } = await geometry(windowId);
  assert.deepEqual({ width, height, mapState }, { width: 339, height: 288, mapState: 'IsViewable' });
});

test('the key stays out of reach of frames and the page object', async () => {
  const answer = await inPage(session.browser, `
    const frame = document.createElement('iframe');
    frame.src = '/';
    const loaded = new Promise((resolve) => { frame.onload = resolve; });
    document.body.appendChild(frame);
    await loaded;
    const inFrame = Object.prototype.hasOwnProperty.call(frame.contentWindow, '__VELTOR_INTERNALS__');
    frame.remove();
    return { inFrame, listed: Object.keys(window).includes('__VELTOR_INTERNALS__'),
             frozen: Object.isFrozen(window.__VELTOR_INTERNALS__) };`);
  assert.deepEqual(answer, { ok: true, value: { inFrame: false, listed: false, frozen: true } });
});

test('set_size gives the window the logical size asked', async () => {
  assert.deepEqual(await call('plugin:window|set_size', { label: 'main', value: { width: 420, height: 360 } }),
    { ok: true, value: null });
  await waitFor(async () => {
    const { width, height } = await geometry(windowId);
    return width === 420 && height === 360;
  }, { what: 'the window at 420 x 360' });
  assert.deepEqual(await call('plugin:window|inner_size'), { ok: true, value: { width: 420, height: 360 } });
  assert.deepEqual(await call('plugin:window|set_size', { value: { width: 339, height: 288 } }),
    { ok: true, value: null });
});

test('the window module tells the display the window is on', async () => {
  const monitors = await call('plugin:window|available_monitors');
  assert.equal(monitors.ok, true);
  assert.equal(monitors.value.length, 1);
  assert.deepEqual(monitors.value[0].size, { width: 1280, height: 800 });
  const current = await call('plugin:window|current_monitor');
  assert.deepEqual(current.value.size, { width: 1280, height: 800 });
  const cursor = await call('plugin:window|cursor_position');
  assert.equal(cursor.ok, true);
  assert.equal(typeof cursor.value.x, 'number');
});

test('events reach a page listener in order, large ones through the fetch command', async () => {
  const answer = await inPage(session.browser, `
    const internals = window.__VELTOR_INTERNALS__;
    const got = [];
    const id = internals.registerChannel((message) => got.push(message.payload));
    await internals.invoke('plugin:event|listen', { event: 'probe', handler: '__CHANNEL__:' + id });
    const big = 'x'.repeat(20000);
    for (const payload of [1, big, 3]) {
      await internals.invoke('plugin:event|emit', { event: 'probe', payload });
    }
    const deadline = Date.now() + 30000;
    while (got.length < 3 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    return got.map((p) => (typeof p === 'string' ? p.length : p));`);
  assert.deepEqual(answer, { ok: true, value: [1, 20000, 3] });
});

test('a store value set from the page is in store.bin after a save, beside the keys already there', async () => {
  const answer = await inPage(session.browser, `
    const invoke = window.__VELTOR_INTERNALS__.invoke;
    const rid = await invoke('plugin:store|create_store', { path: 'store.bin' });
    await invoke('plugin:store|set', { rid, key: 'data', value: 'секрет' });
    await invoke('plugin:store|save', { rid });
    return await invoke('plugin:store|get', { rid, key: 'kept' });`);
  assert.deepEqual(answer, { ok: true, value: { a: 1 } });
  // Other parts of the program keep their own keys there too.
  const file = JSON.parse(readFileSync(STORE, 'utf8'));
  assert.deepEqual({ kept: file.kept, other: file.other, data: file.data },
    { kept: { a: 1 }, other: 'x', data: 'секрет' });
});

test('web addresses open outside, from the command and from a "_blank" link', async () => {
  assert.deepEqual(await call('plugin:shell|open', { path: 'https://t.me/veltor_vpn' }), { ok: true, value: null });
  const clicked = await inPage(session.browser, `
    const link = document.createElement('a');
    link.href = 'mailto:someone@example.com';
    link.target = '_blank';
    link.innerHTML = '<span>mail</span>';
    document.body.appendChild(link);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.firstChild.dispatchEvent(event);
    link.remove();
    return event.defaultPrevented;`);
  assert.deepEqual(clicked, { ok: true, value: true });
  const lines = await waitFor(() => {
    const text = existsSync(OPENED) ? readFileSync(OPENED, 'utf8') : '';
    const found = text.split('\n').filter(Boolean);
    return found.length >= 2 ? found : null;
  }, { what: 'both addresses opened' });
  assert.deepEqual(lines.sort(), ['1:https://t.me/veltor_vpn', '1:mailto:someone@example.com']);
  await sleep(200);
});
