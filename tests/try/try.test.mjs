// scripts/try.sh's namespaces and world (tests/try/enter.sh, as try.sh calls it once it has
// built): the program comes up on the display, as nobody when started by root, with throwaway
// folders; the demo key is printed; the service's stand-in answers under the real name there;
// a Ctrl-C leaves nothing behind.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import {
  chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { waitFor, waitForWindow } from '../e2e/lib/harness.mjs';
import { SERVICE_BASE_URL } from '../e2e/lib/service.mjs';

const run = promisify(execFile);

const SOURCE = process.env.VELTOR_SOURCE_DIR;
// As try.sh makes it: open to nobody, whom the program runs as.
const work = mkdtempSync(join(tmpdir(), 'veltor-try-'));
chmodSync(work, 0o755);
let entered;

before(() => {
  // A process group of its own, which a Ctrl-C in try.sh's terminal would reach as a whole.
  entered = spawn(join(SOURCE, 'tests', 'try', 'enter.sh'), [work], {
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  entered.out = '';
  entered.stdout.on('data', (data) => { entered.out += data; });
  entered.stderr.on('data', (data) => { entered.out += data; });
  entered.ended = new Promise((resolve) => entered.on('exit', resolve));
});
after(async () => {
  if (entered.exitCode === null && entered.signalCode === null) process.kill(-entered.pid, 'SIGKILL');
  rmSync(work, { recursive: true, force: true });
});

// Processes whose command line names something in the try folder.
const started = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(work);
  } catch {
    return false;
  }
});

// The program's process (its folder's copy), once it runs.
async function program() {
  const bin = join(work, 'app', 'veltor-discord');
  return waitFor(() => {
    for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === bin) return pid;
      } catch {
        // Gone meanwhile.
      }
    }
    return null;
  }, { timeout: 60000, what: 'the program' });
}

test('the program shows its window, prints the demo key and runs as nobody in throwaway folders', async () => {
  await waitForWindow({ timeout: 60000 }).catch((error) => { throw new Error(`${error.message}; try said:\n${entered.out}`); });
  await waitFor(() => entered.out.includes('try: demo access key: demo-veltor-key'), { what: 'the demo key' });
  const pid = await program();
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  assert.match(status, /^Uid:\s+65534\s+65534\s+65534\s+65534$/m);
  const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  assert.ok(environment.includes(`HOME=${join(work, 'home')}`));
  assert.ok(environment.includes(`XDG_CONFIG_HOME=${join(work, 'config')}`));
  assert.ok(environment.includes(`XDG_DATA_HOME=${join(work, 'data')}`));
  assert.ok(existsSync(join(work, 'ready')));
});

test('inside, the service\'s name leads to the stand-in, and each request is told', async () => {
  const pid = await program();
  const { stdout } = await run('nsenter', ['--target', String(pid), '--net', '--mount', '--',
    process.env.VELTOR_HTTPS_GET, `${SERVICE_BASE_URL}/keys/demo-veltor-key`]);
  assert.equal(stdout.split('\n')[0], 'answered');
  assert.equal(JSON.parse(stdout.slice(stdout.indexOf('\n') + 1)).user.telegram_username, 'veltor_demo');
  await waitFor(() => entered.out.includes('try: service: GET /keys/demo-veltor-key'), { what: 'the request told' });
});

test('a Ctrl-C ends the program and everything started with it', async () => {
  assert.ok(started().length > 0);
  process.kill(-entered.pid, 'SIGINT');
  await entered.ended;
  await waitFor(() => started().length === 0, { what: 'every process of the try to end' });
});
