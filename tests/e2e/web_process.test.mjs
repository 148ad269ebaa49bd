// When the web process behind the window ends (a crash, as a page message nested too deep
// once caused), the window loads its interface again instead of staying an empty rectangle;
// a page that keeps ending it is loaded again a bounded number of times only.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { test } from 'node:test';
import { sleep, startProgram, stopProgram, waitFor, waitForWindow } from './lib/harness.mjs';

// Each process as its id, parent and name, from /proc.
function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.push({ pid: Number(entry), parent: Number(fields[1]), state: fields[0], name });
    } catch {
      // Gone while we looked.
    }
  }
  return table;
}

// The live web processes that descend from `root`.
function webProcesses(root) {
  const table = processTable();
  const byPid = new Map(table.map((p) => [p.pid, p]));
  const descends = (p) => {
    for (let q = p; q; q = byPid.get(q.parent)) if (q.parent === root) return true;
    return false;
  };
  return table
    .filter((p) => p.name.startsWith('WebKitWebProces') && p.state !== 'Z' && descends(p))
    .map((p) => p.pid);
}

const loads = (app) => app.err.split('\n').filter((line) => line === 'page loaded: app://localhost/').length;

async function killWebProcess(app) {
  const [pid] = await waitFor(async () => {
    const pids = webProcesses(app.pid);
    return pids.length === 1 ? pids : null;
  }, { what: 'the one web process' });
  process.kill(pid, 'SIGKILL');
  await waitFor(async () => !webProcesses(app.pid).includes(pid), { what: `web process ${pid} to end` });
  return pid;
}

test('after a killed web process the interface is loaded again, a bounded number of times', async () => {
  const app = startProgram({ env: { VELTOR_REPORT_LOADS: '1' } });
  try {
    await waitForWindow();
    await waitFor(() => loads(app) === 1, { what: 'the first load' });
    // Three crashes in a row: after each the interface comes back in a new web process.
    for (let crash = 1; crash <= 3; crash += 1) {
      const killed = await killWebProcess(app);
      await waitFor(() => loads(app) === crash + 1, { timeout: 60000, what: `the load after crash ${crash}` });
      const [now] = webProcesses(app.pid);
      assert.notEqual(now, killed);
    }
    // A fourth within the minute: the page is not loaded once more, and the program says so.
    await killWebProcess(app);
    await waitFor(() => app.err.includes('the web process of window main ended again'),
      { what: 'the line about the bound' });
    await sleep(2000);
    assert.equal(loads(app), 4);
    assert.deepEqual(webProcesses(app.pid), []);
    assert.equal(app.exitCode, null, 'the program runs on');
  } finally {
    await stopProgram(app);
  }
});
