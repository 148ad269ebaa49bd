// "plugin:process|restart" from the real page: the same process runs a fresh copy, which the
// single-instance guard lets through as the first copy.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { BIN, findWindows, inPage, openSession, sleep, waitFor, waitForWindow } from '../../e2e/lib/harness.mjs';

const run = promisify(execFile);

async function programPids() {
  try {
    const { stdout } = await run('pgrep', ['-f', `^${BIN}( |$)`]);
    return stdout.split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Where the program image is mapped: a fresh image lands elsewhere (address randomisation).
const imageBase = (pid) => readFileSync(`/proc/${pid}/maps`, 'utf8').split('-')[0];
const startTime = (pid) => Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);

test('restart replaces the program in place and the new copy opens its window', async () => {
  const session = await openSession();
  try {
    await waitForWindow();
    const [pid] = await waitFor(async () => {
      const pids = await programPids();
      return pids.length === 1 ? pids : null;
    }, { what: 'one running program' });
    const started = startTime(pid);
    const base = imageBase(pid);
    // The page goes away with the old image: the call is sent once this script has returned.
    await inPage(session.browser, `
      setTimeout(() => window.__VELTOR_INTERNALS__.invoke('plugin:process|restart', {}), 100);
      return true;`);
    await waitFor(() => imageBase(pid) !== base, { what: 'a new program image' });
    // X may hand the new copy's window the same id: what counts is that one is shown again.
    await waitFor(async () => (await findWindows({ visible: true })).length === 1,
      { what: 'the new copy\'s window', timeout: 20000 });
    await sleep(1000);
    assert.equal((await findWindows({ visible: true })).length, 1);
    assert.deepEqual(await programPids(), [pid], 'one program, in the same process');
    assert.equal(startTime(pid), started, 'the process was not started anew');
  } finally {
    await session.close();
    for (const pid of await programPids()) process.kill(pid, 'SIGKILL');
  }
});
