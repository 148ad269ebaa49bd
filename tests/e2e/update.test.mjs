// The update at start on the real program, against the service's stand-in under its real name:
// each case runs a copy of the program from a folder of its own, so that an install replaces
// that copy, and records the copy's standard output (where the page's console lines go).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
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
// Other builds for packages: small programs under other versions, and this program built as its
// next release (tests/updater/CMakeLists.txt).
const FIXTURES = process.env.VELTOR_UPDATE_FIXTURES;
const VERSIONS = FIXTURES ? JSON.parse(readFileSync(join(FIXTURES, 'versions.json'), 'utf8')) : {};
const fixture = (name) => join(FIXTURES, name);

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

// Also: the temporary files of installs that a kill interrupted are gone after the start; what
// only looks like one stays.
test('with no update offered the interface renders and no update line is written', { skip: SERVICE_UNAVAILABLE }, async () => {
  const service = await startService({ manifest: null, files: {} });
  const copy = programCopy();
  const before = readFileSync(copy.program);
  const appDir = join(copy.dir, 'app');
  const abandoned = ['.veltor-discord.Ab12Cd', '.veltor-discord.000000'];
  const kept = ['.veltor-discord.abc12', '.veltor-discord.abc1234', '.veltor-discord.a-b-c1', 'veltor-discord.Ab12Cd'];
  for (const name of [...abandoned, ...kept]) writeFileSync(join(appDir, name), 'part of a package');
  mkdirSync(join(appDir, '.veltor-discord.Folder'));
  symlinkSync(copy.program, join(appDir, '.veltor-discord.Linked'));
  const session = await startAndRender(copy);
  try {
    for (const name of abandoned) assert.ok(!existsSync(join(appDir, name)), `${name} is swept`);
    for (const name of kept) assert.ok(existsSync(join(appDir, name)), `${name} stays`);
    assert.ok(lstatSync(join(appDir, '.veltor-discord.Folder')).isDirectory());
    assert.ok(lstatSync(join(appDir, '.veltor-discord.Linked')).isSymbolicLink());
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

// A build without its debug sections, with a mark at the end: a smaller package that is still
// that program, and whose image can be told from the old one.
async function packageOf(program, dir, name = 'package') {
  const file = join(dir, name);
  await run('objcopy', ['--strip-debug', program, file]);
  writeFileSync(file, Buffer.concat([readFileSync(file), Buffer.from(MARK)]));
  return file;
}

test('an offered, signed update is downloaded in order, installed and started in place', { skip: SERVICE_UNAVAILABLE }, async () => {
  const copy = programCopy();
  const pkg = await packageOf(fixture('veltor-discord-newer'), copy.dir);
  const size = readFileSync(pkg).length;
  const files = { [PACKAGE_PATH]: pkg };
  // Still offered after the restart: the new copy runs that version, so it is offered nothing.
  const service = await startService({ manifest: manifest(`v${VERSIONS.newer}`, await sign(pkg)), files });
  const session = await openSession({ bin: copy.starter });
  try {
    const pid = await waitFor(() => programPid(copy.program), { what: 'the program' });
    const base = imageBase(pid);
    await waitFor(() => imageBase(pid) !== base, { what: 'the new image', timeout: 60000 });
    assert.equal(await programPid(copy.program), pid, 'the same process runs the new image');
    assert.ok(readFileSync(copy.program).equals(readFileSync(pkg)), 'the executable is the package');
    assert.ok(readFileSync(`/proc/${pid}/exe`).subarray(-MARK.length).toString() === MARK);
    // The new copy runs the start-up sequence again and is offered nothing.
    await waitFor(async () => (await service.requests())
      .filter((r) => r.path === '/version/current').length === 2, { what: 'the second check', timeout: 60000 });
    await sleep(1000);
    assert.equal((await service.requests()).filter((r) => r.path === PACKAGE_PATH).length, 1, 'installed once');

    const lines = updateLines(copy.output());
    assert.match(lines[0], new RegExp(`found update ${VERSIONS.newer.replaceAll('.', '\\.')} from 2026-12-16T12:00:00Z with notes Исправления$`));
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
  // The next release (a small build of it), with some bytes after its end.
  const good = join(scratch, 'good');
  writeFileSync(good, Buffer.concat([readFileSync(fixture('newer-build')), Buffer.alloc(300000, 7)]));
  const goodSignature = await sign(good);
  // Correctly signed, but no newer build of this program at the offered version.
  const signed = async (name, bytes) => {
    const file = join(scratch, name);
    writeFileSync(file, bytes);
    return { file, signature: await sign(file) };
  };
  const older = await signed('older', readFileSync(fixture('older-build')));
  const running = await signed('running', readFileSync(await packageOf(BIN, scratch, 'running-program')));
  const empty = await signed('empty', Buffer.alloc(0));
  const windows = await signed('windows', Buffer.concat([Buffer.from('MZ\x90\0', 'latin1'), Buffer.alloc(60000)]));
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

  const newer = VERSIONS.newer;
  const notInstalled = (text) => new RegExp(`update download or install failed: the update is not installed: ${text}$`);
  const cases = [
    { name: 'a tampered package', file: tampered, manifest: manifest(newer, goodSignature), failure: /signature does not verify/ },
    { name: 'a signature from another key', file: foreign, manifest: manifest(newer, foreignSignature), failure: /signed with another key/ },
    { name: 'a garbage signature', file: good, manifest: manifest(newer, 'bm90IGEgc2lnbmF0dXJl'), failure: /not a minisign signature/ },
    { name: 'an older version', file: good, manifest: manifest(VERSIONS.older, goodSignature), failure: null },
    { name: 'an older build offered as newer', file: older.file, manifest: manifest(newer, older.signature),
      failure: notInstalled(`the package is version ${VERSIONS.older}, not the offered ${newer}`) },
    { name: 'the running build offered as newer', file: running.file, manifest: manifest(newer, running.signature),
      failure: notInstalled(`the package is version ${VERSIONS.running}, not the offered ${newer}`) },
    { name: 'a signed empty file', file: empty.file, manifest: manifest(newer, empty.signature), failure: notInstalled('the package is not an ELF file') },
    { name: 'a signed Windows program', file: windows.file, manifest: manifest(newer, windows.signature), failure: notInstalled('the package is not an ELF file') },
    { name: 'a package above the size bound', file: huge, manifest: manifest(newer, hugeSignature), failure: /larger than 209715200 bytes/ },
    { name: 'a read-only program folder', file: good, manifest: manifest(newer, goodSignature), readOnly: true, failure: /cannot install the update: .*Read-only file system/ },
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
        assert.ok(lines[0].includes(`found update ${newer} `), c.name);
      } else {
        assert.deepEqual(lines, [], c.name);
      }
      assert.ok(!lines.some((line) => line.includes('update installed')), c.name);
      // Rendered once: no install, no restart, no second start-up.
      const requests = await service.requests();
      assert.equal(requests.filter((r) => r.path === '/version/current').length, 1, c.name);
      // The folder is tried before any byte of the package is asked for.
      if (c.readOnly) assert.ok(!requests.some((r) => r.path === PACKAGE_PATH), c.name);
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
    const service = await startService({ manifest: manifest(VERSIONS.newer, 'x'), files: {} });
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

// A package that trickles two bytes a second without a length: the download stalls (fewer than
// 1 KiB in 30 s), the interface renders at the running version well within the bound of the
// update at start, and nothing is written.
test('a package trickled at two bytes a second lets the interface render within the bound', { skip: SERVICE_UNAVAILABLE }, async () => {
  const scratch = join(WORK, 'trickled');
  mkdirSync(scratch, { recursive: true });
  const pkg = join(scratch, 'package');
  writeFileSync(pkg, readFileSync(fixture('newer-build')));
  const service = await startService({ manifest: manifest(VERSIONS.newer, await sign(pkg)), files: { [PACKAGE_PATH]: pkg } });
  await service.addSwitch({ kind: 'trickle', rate: 2, path: PACKAGE_PATH, count: 'always' });
  const copy = programCopy();
  const before = readFileSync(copy.program);
  const started = Date.now();
  const session = await startAndRender(copy, 200000);
  try {
    const took = Date.now() - started;
    console.log(`a package trickled at 2 bytes/s: the interface rendered ${took} ms after the start`);
    assert.ok(took < 180000, `rendered after ${took} ms`);
    assert.ok(readFileSync(copy.program).equals(before));
    const lines = updateLines(copy.output());
    assert.match(lines[1], /started downloading, size unknown$/);
    assert.ok(lines.slice(2, -1).every((line) => /downloaded \d+, size unknown$/.test(line)), lines.join('\n'));
    assert.equal(lines.filter((line) => line.includes('failed')).length, 1, lines.join('\n'));
    assert.match(lines.at(-1), /update download or install failed: cannot download the update: the transfer stalled: fewer than 1024 bytes arrived in 30 s$/);
  } finally {
    await endCase(session, copy, service);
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
