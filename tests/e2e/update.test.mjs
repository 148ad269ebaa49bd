// The update at start on the real program, against the service's stand-in under its real name:
// each case runs a copy of the program from a folder of its own, so that an install replaces
// that copy, and records the copy's standard output (where the page's console lines go).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { BIN, inPage, openSession, sleep, waitFor } from './lib/harness.mjs';
import { SERVICE_BASE_URL, SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';

const run = promisify(execFile);
const WORK = process.env.VELTOR_E2E_WORK;
const KEYS = join(process.env.VELTOR_SOURCE_DIR ?? '.', 'tests/updater/keys');
const PACKAGE_PATH = '/packages/veltor-discord';
const MARK = 'veltor-e2e-new-image';

let cases = 0;

// A folder holding a copy of the program (in app/), and a starter that records its output.
function programCopy() {
  cases += 1;
  const dir = join(WORK, `case-${cases}`);
  mkdirSync(join(dir, 'app'), { recursive: true });
  const program = join(dir, 'app', 'veltor-discord');
  copyFileSync(BIN, program);
  chmodSync(program, 0o755);
  const out = join(dir, 'out.log');
  const starter = join(dir, 'start.sh');
  writeFileSync(starter, `#!/bin/sh\nexec "${program}" "$@" >>"${out}" 2>&1\n`);
  chmodSync(starter, 0o755);
  return { dir, program, starter, out, output: () => readFileSync(out, 'utf8') };
}

async function sign(file, { key = join(KEYS, 'update-test.key'), legacy = false } = {}) {
  const args = ['-S', '-s', key, '-m', file, '-x', `${file}.minisig`, '-t', 'veltor e2e package'];
  if (legacy) args.push('-l');
  await run('minisign', args);
  return readFileSync(`${file}.minisig`).toString('base64');
}

function manifest(version, signature) {
  return {
    version,
    notes: 'Исправления',
    pub_date: '2026-12-16T12:00:00Z',
    platforms: { 'linux-x86_64': { url: `${SERVICE_BASE_URL}${PACKAGE_PATH}`, signature } },
  };
}

const updateLines = (text) => text.split('\n').filter((line) => /update|download/.test(line));

// Starts the copy under WebDriver and waits until the interface has rendered.
async function startAndRender(copy, timeout = 60000) {
  const session = await openSession({ bin: copy.starter });
  await waitFor(async () => (await inPage(session.browser,
    'return !!document.querySelector(".app")')).value, { what: 'the rendered interface', timeout });
  return session;
}

test('with no update offered the interface renders and no update line is written', { skip: SERVICE_UNAVAILABLE }, async () => {
  const service = await startService({ manifest: null, files: {} });
  const copy = programCopy();
  const before = readFileSync(copy.program);
  const session = await startAndRender(copy);
  try {
    const checks = (await service.requests()).filter((r) => r.path === '/version/current');
    assert.equal(checks.length, 1);
    assert.equal(checks[0].headers.accept, 'application/json');
    await sleep(500);
    assert.deepEqual(updateLines(copy.output()), []);
    assert.ok(readFileSync(copy.program).equals(before));
  } finally {
    await endCase(session, copy, service);
  }
});

// Ends the program and its web processes (they write below the run's folder until they go).
async function endCase(session, copy, service) {
  await session.close();
  const pid = await programPid(copy.program);
  if (pid) process.kill(pid, 'SIGKILL');
  await run('pkill', ['-KILL', '-f', 'WebKit(Web|Network)Process']).catch(() => {});
  await waitFor(async () => {
    try {
      await run('pgrep', ['-f', 'WebKit(Web|Network)Process']);
      return false;
    } catch {
      return true;
    }
  }, { what: 'the web processes to end' });
  await service.stop();
}

async function programPid(program) {
  try {
    const { stdout } = await run('pgrep', ['-f', `^${program}( |$)`]);
    const pids = stdout.split('\n').filter(Boolean).map(Number);
    return pids.length === 1 ? pids[0] : null;
  } catch {
    return null;
  }
}
const imageBase = (pid) => readFileSync(`/proc/${pid}/maps`, 'utf8').split('-')[0];

// The program without its debug sections, with a mark at the end: a smaller package that is
// still this program, and whose image can be told from the old one.
async function packageOfTheProgram(dir) {
  const file = join(dir, 'package');
  await run('objcopy', ['--strip-debug', BIN, file]);
  writeFileSync(file, Buffer.concat([readFileSync(file), Buffer.from(MARK)]));
  return file;
}

test('an offered, signed update is downloaded in order, installed and started in place', { skip: SERVICE_UNAVAILABLE }, async () => {
  const copy = programCopy();
  const pkg = await packageOfTheProgram(copy.dir);
  const size = readFileSync(pkg).length;
  const files = { [PACKAGE_PATH]: pkg };
  const service = await startService({ manifest: manifest('v0.1.7', await sign(pkg)), files });
  const session = await openSession({ bin: copy.starter });
  try {
    const pid = await waitFor(() => programPid(copy.program), { what: 'the program' });
    const base = imageBase(pid);
    // Once the package has been asked for, the restarted copy is offered nothing.
    await waitFor(async () => (await service.requests()).some((r) => r.path === PACKAGE_PATH),
      { what: 'the package request', timeout: 60000 });
    await service.setFixture({ manifest: null, files });
    await waitFor(() => imageBase(pid) !== base, { what: 'the new image', timeout: 60000 });
    assert.equal(await programPid(copy.program), pid, 'the same process runs the new image');
    assert.ok(readFileSync(copy.program).equals(readFileSync(pkg)), 'the executable is the package');
    assert.ok(readFileSync(`/proc/${pid}/exe`).subarray(-MARK.length).toString() === MARK);
    // The new copy runs the start-up sequence again and is offered nothing.
    await waitFor(async () => (await service.requests())
      .filter((r) => r.path === '/version/current').length === 2, { what: 'the second check', timeout: 60000 });

    const lines = updateLines(copy.output());
    assert.match(lines[0], /found update 0\.1\.7 from 2026-12-16T12:00:00Z with notes Исправления$/);
    assert.match(lines[1], new RegExp(`started downloading ${size} bytes$`));
    let sum = 0;
    const progress = lines.slice(2, -2);
    assert.ok(progress.length >= 1);
    for (const line of progress) {
      const [, downloaded, total] = line.match(/downloaded (\d+) from (\d+)$/);
      assert.ok(Number(downloaded) > sum, line);
      sum = Number(downloaded);
      assert.equal(Number(total), size);
    }
    assert.equal(sum, size);
    assert.match(lines.at(-2), /download finished$/);
    assert.match(lines.at(-1), /update installed$/);
  } finally {
    await endCase(session, copy, service);
  }
});

// Offered updates that must leave the program as it is: the interface renders at the running
// version, with one failure line where the update failed.
test('an update that cannot be trusted or installed leaves the executable unchanged', { skip: SERVICE_UNAVAILABLE }, async () => {
  const scratch = join(WORK, 'packages');
  mkdirSync(scratch, { recursive: true });
  const good = join(scratch, 'good');
  writeFileSync(good, Buffer.concat([Buffer.from('#!/bin/sh\n'), Buffer.alloc(300000, 7)]));
  const goodSignature = await sign(good);
  const tampered = join(scratch, 'tampered');
  const bytes = readFileSync(good);
  bytes[bytes.length - 100] ^= 1;
  writeFileSync(tampered, bytes);
  await run('minisign', ['-G', '-W', '-f', '-p', join(scratch, 'other.pub'), '-s', join(scratch, 'other.key')]);
  const foreign = join(scratch, 'foreign');
  copyFileSync(good, foreign);
  const foreignSignature = await sign(foreign, { key: join(scratch, 'other.key') });
  // Above the 200 MB bound, correctly signed (legacy form, to cover it too).
  const huge = join(scratch, 'huge');
  writeFileSync(huge, Buffer.alloc(210 * 1024 * 1024, 1));
  const hugeSignature = await sign(huge, { legacy: true });

  const cases = [
    { name: 'a tampered package', file: tampered, manifest: manifest('0.1.7', goodSignature), failure: /signature does not verify/ },
    { name: 'a signature from another key', file: foreign, manifest: manifest('0.1.7', foreignSignature), failure: /signed with another key/ },
    { name: 'a garbage signature', file: good, manifest: manifest('0.1.7', 'bm90IGEgc2lnbmF0dXJl'), failure: /not a minisign signature/ },
    { name: 'an older version', file: good, manifest: manifest('0.1.5', goodSignature), failure: null },
    { name: 'a package above the size bound', file: huge, manifest: manifest('0.1.7', hugeSignature), failure: /larger than 209715200 bytes/ },
    { name: 'a read-only program folder', file: good, manifest: manifest('0.1.7', goodSignature), readOnly: true, failure: /cannot install the update: .*Read-only file system/ },
  ];
  for (const c of cases) {
    const copy = programCopy();
    const before = readFileSync(copy.program);
    const appDir = join(copy.dir, 'app');
    if (c.readOnly) {
      await run('mount', ['--bind', appDir, appDir]);
      await run('mount', ['-o', 'remount,bind,ro', appDir]);
    }
    const service = await startService({ manifest: c.manifest, files: { [PACKAGE_PATH]: c.file } });
    const session = await startAndRender(copy);
    try {
      await sleep(300);
      assert.ok(readFileSync(copy.program).equals(before), `${c.name}: the executable is unchanged`);
      const lines = updateLines(copy.output());
      const failures = lines.filter((line) => line.includes('failed'));
      if (c.failure) {
        assert.equal(failures.length, 1, `${c.name}: ${lines.join('\n')}`);
        assert.match(failures[0], c.failure, c.name);
        assert.match(lines[0], /found update 0\.1\.7 /, c.name);
      } else {
        assert.deepEqual(lines, [], c.name);
      }
      assert.ok(!lines.some((line) => line.includes('update installed')), c.name);
    } finally {
      await endCase(session, copy, service);
      if (c.readOnly) await run('umount', [appDir]);
    }
  }
});

// A service that trickles one byte a second for ever, and one that reads the request and never
// answers: the check ends on its own bounds (15 s at most) and the interface renders.
test('a trickling or silent service ends the check and the interface renders', { skip: SERVICE_UNAVAILABLE }, async () => {
  for (const kind of ['trickle', 'hang']) {
    const service = await startService({ manifest: manifest('0.1.7', 'x'), files: {} });
    await service.addSwitch({ kind, path: '/version/current', count: 'always' });
    const copy = programCopy();
    const started = Date.now();
    const session = await startAndRender(copy, 90000);
    try {
      const took = Date.now() - started;
      const lines = updateLines(copy.output());
      assert.equal(lines.length, 1, `${kind}: ${lines.join('\n')}`);
      assert.match(lines[0], /update check failed: cannot fetch the update manifest: /, kind);
      console.log(`${kind}: the interface rendered ${took} ms after the start`);
    } finally {
      await endCase(session, copy, service);
    }
  }
});

// A manifest whose notes nest 100,000 levels deep (200 KB) is no release: the check fails with
// one line and the interface renders at the running version.
test('a manifest nested 100,000 deep fails the check with one line and the interface renders', { skip: SERVICE_UNAVAILABLE }, async () => {
  const service = await startService({ manifest: null, files: {} });
  const notes = '['.repeat(100000) + ']'.repeat(100000);
  const body = JSON.stringify(manifest('0.1.7', 'x')).replace('"Исправления"', notes);
  await service.addSwitch({ kind: 'answer', status: 200, contentType: 'application/json', body,
    path: '/version/current', count: 'always' });
  const copy = programCopy();
  const session = await startAndRender(copy);
  try {
    const lines = updateLines(copy.output());
    assert.equal(lines.length, 1, lines.join('\n'));
    assert.match(lines[0], /update check failed: Could not fetch a valid release JSON from the remote/);
  } finally {
    await endCase(session, copy, service);
  }
});
