// The application's five commands from the real page, against stand-ins of the outside
// programs and scripts. Runs in a network namespace of its own: the checker's probes reach
// nothing outside.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { BIN, inPage, openSession, waitFor, waitForWindow } from '../../e2e/lib/harness.mjs';
import { programWithStandIns } from '../../e2e/lib/stand-in-app.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const STANDINS = process.env.VELTOR_STANDIN_DIR;
const SOURCE = process.env.VELTOR_SOURCE_DIR;

const app = programWithStandIns({
  dir: join(WORK, 'app'), bin: BIN, standins: STANDINS, source: SOURCE, records: WORK,
});
const { record, started, scriptRuns } = app;

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
};

let session;

test.before(async () => {
  session = await openSession({ bin: app.bin });
  await waitForWindow();
});

test.after(async () => {
  for (const name of ['winws', 'sing-box']) {
    for (const { pid } of started(name)) if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
  await session?.close();
});

// Calls from the page; failures are caught there (the automation session would turn a
// rejection into an error of its own). Each call settles to { ok, value | error, at }.
async function inPageCalls(calls) {
  const answer = await inPage(session.browser, `
    const invoke = window.__VELTOR_INTERNALS__.invoke;
    return await Promise.all(arguments[0].map(([cmd, args]) => invoke(cmd, args).then(
      (value) => ({ ok: true, value, at: Date.now() }),
      (error) => ({ ok: false, error, at: Date.now() }))));`, calls);
  assert.equal(answer.ok, true, answer.error);
  return answer.value.map(({ at, ...rest }) => ({ ...rest, at }));
}
const plain = (answers) => answers.map(({ at, ...rest }) => rest);

test('two zapret_method calls answer null and leave two programs; disable_method stops one per call', async () => {
  assert.deepEqual(plain(await inPageCalls([['zapret_method', {}], ['zapret_method', { handle: 1 }]])),
    [{ ok: true, value: null }, { ok: true, value: null }]);
  const methods = await waitFor(() => (started('winws').length === 2 ? started('winws') : null),
    { what: 'two method programs' });
  assert.ok(methods.every(({ pid }) => alive(pid)));
  assert.ok(methods[0].args.length > 0);

  assert.deepEqual(plain(await inPageCalls([['disable_method', { ignored: true }]])), [{ ok: true, value: null }]);
  await waitFor(() => methods.filter(({ pid }) => alive(pid)).length === 1, { what: 'one method stopped' });
  assert.deepEqual(plain(await inPageCalls([['disable_method', {}]])), [{ ok: true, value: null }]);
  await waitFor(() => methods.every(({ pid }) => !alive(pid)), { what: 'both methods stopped' });
  await waitFor(() => scriptRuns().filter((s) => s === 'cleaner').length === 2, { what: 'two cleaner runs' });
});

test('fuck_discord writes the proxy configuration for the uuid; a uuid that is no text starts nothing', async () => {
  assert.deepEqual(plain(await inPageCalls([['fuck_discord', { uuid: 5 }]])), [{
    ok: false,
    error: 'invalid args `uuid` for command `fuck_discord`: [json.exception.type_error.302] type must be string, but is number',
  }]);
  assert.equal(started('sing-box').length, 0);
  assert.deepEqual(plain(await inPageCalls([['fuck_discord', { uuid: 'user-uuid-1' }]])), [{ ok: true, value: null }]);
  const config = await waitFor(() => existsSync(`${record('sing-box')}.stdin`)
    && readFileSync(`${record('sing-box')}.stdin`, 'utf8'), { what: 'the proxy configuration' });
  assert.match(config, /"user-uuid-1"/);
  assert.equal(started('sing-box').length, 1);
  assert.deepEqual(plain(await inPageCalls([['disable_method', {}]])), [{ ok: true, value: null }]);
  await waitFor(() => !alive(started('sing-box')[0].pid), { what: 'the proxy stopped' });
});

test('restart_discord runs its script and answers null', async () => {
  assert.deepEqual(plain(await inPageCalls([['restart_discord', {}]])), [{ ok: true, value: null }]);
  await waitFor(() => scriptRuns().includes('restart'), { what: 'the restart script' });
});

test('two start_checker calls in a row run two bodies at once, each stopping only its own program', async () => {
  const config = { args: ['--wf-tcp=80,443', '--hostlist=list-discord.txt'] };
  // A method left running from before: first in the process table, and no check's to stop.
  const earlier = started('winws').length;
  assert.deepEqual(plain(await inPageCalls([['zapret_method', {}]])), [{ ok: true, value: null }]);
  const leftover = (await waitFor(() => started('winws').length > earlier && started('winws'),
    { what: 'the leftover method' }))[earlier];
  const before = started('winws').length;
  let secondStartedAt = 0;
  const watching = waitFor(() => {
    if (started('winws').length >= before + 2) secondStartedAt = Date.now();
    return secondStartedAt;
  }, { timeout: 60000, interval: 20, what: 'two checker programs' });
  const answers = await inPageCalls([['start_checker', { configToCheck: config }],
    ['start_checker', { configToCheck: config }]]);
  await watching;
  // Nothing is reachable here: both checks fail, each stopping a method and cleaning up.
  assert.deepEqual(plain(answers), [{ ok: true, value: false }, { ok: true, value: false }]);
  assert.ok(secondStartedAt < Math.min(...answers.map((a) => a.at)),
    'the second body started before the first one answered');
  assert.ok(started('winws').slice(before).every(({ pid }) => !alive(pid)), 'a check left its program running');
  assert.ok(alive(leftover.pid), 'a check stopped the method that ran before it');
  assert.deepEqual(plain(await inPageCalls([['start_checker', {}]])), [{
    ok: false,
    error: 'invalid args `configToCheck` for command `start_checker`: command start_checker missing required key configToCheck',
  }]);
  assert.equal(started('winws').length, before + 2, 'a refused call starts nothing');
  assert.deepEqual(plain(await inPageCalls([['disable_method', {}]])), [{ ok: true, value: null }]);
  await waitFor(() => !alive(leftover.pid), { what: 'the leftover stopped' });
});

test('the page cannot navigate away from our origin', async () => {
  const before = await session.browser.getUrl();
  await session.browser.execute(() => {
    setTimeout(() => { window.location.href = 'http://10.255.0.1/'; }, 0);
  });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await session.browser.getUrl(), before);
  const still = await inPage(session.browser, 'return typeof window.__VELTOR_INTERNALS__.invoke;');
  assert.deepEqual(still, { ok: true, value: 'function' });
});
