// A start made while the running copy is closing: the cross on the access-key screen ends that
// copy, and a start made 0-2,000 ms later must become the one running copy, never be handed to
// the copy on its way out. Each trial's new copy is the next trial's running copy.
// VELTOR_TRIALS_PART "k/n" runs every n-th trial from the k-th, so that the trials can be
// spread over several test entries.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { test } from 'node:test';
import {
  BIN, WINDOW_TITLE, attachSession, inPage, sleep, startDrivable, stopProgram, waitFor, windowOrigin,
  xdotool,
} from './lib/harness.mjs';
import { SERVICE_HOST } from './lib/service.mjs';
import { PRIVATE_NETWORK, mapNames } from './lib/test-network.mjs';

const run = promisify(execFile);

const TRIALS = 100;
const SPREAD_MS = 2000;
// The page is kept busy for up to this long after the cross, as any page may be when it is
// pressed: the window's close waits for its page, so the copy stays in its closing for that
// long. Left to itself the close takes some tens of milliseconds, less than a start needs to
// reach the guard at all.
const BUSY_MS = 2500;
const [PART, PARTS] = (process.env.VELTOR_TRIALS_PART ?? '1/1').split('/').map(Number);

// Trial i of TRIALS: its start delay and its busy page, each spread evenly over its range and
// paired so that every part meets short and long ones of both.
function plan(i) {
  return {
    delay: Math.round(((i + Math.random()) * SPREAD_MS) / TRIALS),
    busy: Math.round((((i * 37) % TRIALS + Math.random()) * BUSY_MS) / TRIALS),
  };
}

async function pids(...args) {
  try {
    const { stdout } = await run(args[0], args.slice(1));
    return stdout.split('\n').filter(Boolean).map(Number);
  } catch {
    return [];  // nothing matched
  }
}

const copiesRunning = () => pids('pgrep', '-f', `^${BIN}( |$)`);
const windowsOf = (program) => pids('xdotool', 'search', '--onlyvisible', '--pid', String(program.pid), '--name', `^${WINDOW_TITLE}$`);

// Until the shell has rendered, a click on the cross meets only the background.
async function crossShown(browser) {
  await waitFor(async () => (await inPage(browser, "return !!document.querySelector('.app .titlebar button');")).value,
    { what: 'the title bar\'s cross' });
}

// Presses the cross with a real click. The title bar's own handler on the button has sent the
// close by the time the click reaches the document, where the page then stays busy.
async function pressCross(browser, windowId, busy) {
  const origin = await windowOrigin(windowId);
  const { value: cross } = await inPage(browser, `
    document.addEventListener('click', (event) => {
      if (!event.target.closest('.titlebar button')) return;
      const until = performance.now() + ${busy};
      while (performance.now() < until);
    });
    const r = document.querySelector('.app .titlebar button').getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];`);
  await xdotool('mousemove', Math.round(origin.x + cross[0]), Math.round(origin.y + cross[1]), 'click', 1);
}

// A running copy with its window up and a WebDriver session on it.
async function runningCopy(program) {
  const [windowId] = await waitFor(async () => {
    if (program.exitCode !== null || program.signalCode !== null) throw new Error(`the copy ended: ${program.err}`);
    const ids = await windowsOf(program);
    return ids.length ? ids : null;
  }, { what: 'the copy\'s window' });
  const session = await attachSession(program);
  await crossShown(session.browser);
  return { program, windowId, session };
}

test(`a start during the close of the running copy becomes the one running copy (trials ${PART} of every ${PARTS})`, async () => {
  const outcomes = [];
  // Nothing answers at the service's address: each copy's update check fails at once, and its
  // interface renders without waiting on a resolver.
  if (PRIVATE_NETWORK) await mapNames({ [SERVICE_HOST]: '127.0.0.1' });
  let current = await runningCopy(await startDrivable());
  let next = null;
  const started = Date.now();
  try {
    for (let i = PART - 1; i < TRIALS; i += PARTS) {
      const { delay, busy } = plan(i);
      await pressCross(current.session.browser, current.windowId, busy);
      await sleep(delay);
      next = await startDrivable();
      const closing = current.program;
      await waitFor(() => closing.exitCode !== null || closing.signalCode !== null,
        { what: 'the cross to end the running copy' });
      assert.deepEqual(await closing.exited, { code: 0, signal: null });
      current.session.close();
      // The new copy either ends, its start handed to the copy that has gone, or shows its window.
      await waitFor(async () => next.exitCode !== null || next.signalCode !== null || (await windowsOf(next)).length > 0,
        { what: 'the new copy to end or show its window' });
      const lost = next.exitCode !== null || next.signalCode !== null;
      const running = await copiesRunning();
      outcomes.push({ i, delay, busy, lost, running: running.length, exit: lost ? next.exitCode : null });
      if (lost) {
        current = await runningCopy(await startDrivable());
      } else {
        assert.deepEqual(running, [next.pid], 'exactly one copy runs: the new one');
        current = await runningCopy(next);
      }
      next = null;
    }
  } finally {
    current.session.close();
    await stopProgram(current.program);
    if (next) await stopProgram(next);
  }
  const lost = outcomes.filter((o) => o.lost);
  console.log(`${outcomes.length} trials in ${Math.round((Date.now() - started) / 1000)} s, ${lost.length} starts lost`);
  assert.deepEqual(lost, [], `starts handed to the closing copy: ${lost.length} of ${outcomes.length}`);
});
