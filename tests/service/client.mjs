// Starts the stand-in service as a child process and drives it through its control interface.
//   const service = await startServiceStandIn({ fixture, dir, cert, key, port: 443 });
//   await service.addSwitch({ kind: 'status', status: 503, path: '/keys/' });
//   const log = await service.requests();
//   await service.stop();
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = join(dirname(fileURLToPath(import.meta.url)), 'server.mjs');

// `fixture` is an object (written to <dir>/fixture.json; relative files then resolve against
// `dir`) or the path of a fixture file. `cert`/`key` are PEM file paths.
export async function startServiceStandIn({
  fixture, dir, cert, key, host = '127.0.0.1', port = 443,
}) {
  mkdirSync(dir, { recursive: true });
  let fixtureFile = fixture;
  if (typeof fixture !== 'string') {
    fixtureFile = join(dir, 'fixture.json');
    writeFileSync(fixtureFile, JSON.stringify(fixture, null, 2));
  }
  const logFile = join(dir, 'requests.jsonl');
  const child = spawn(process.execPath, [SERVER, '--fixture', fixtureFile, '--cert', cert,
    '--key', key, '--host', host, '--port', String(port), '--log', logFile],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (data) => { errors += data; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const ready = await Promise.race([
    new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve)),
    exited.then(() => null),
  ]);
  if (!ready) throw new Error(`the service stand-in did not start: ${errors.trim()}`);
  const ports = JSON.parse(ready);

  const control = async (method, path, body) => {
    const response = await fetch(`http://127.0.0.1:${ports.control}${path}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`service stand-in ${method} ${path}: ${text.trim()}`);
    return JSON.parse(text);
  };

  return {
    port: ports.port,
    controlPort: ports.control,
    logFile,
    process: child,
    // [{ seq, at, method, path, headers, switch }], headers with lower-case names.
    requests: () => control('GET', '/requests'),
    clearRequests: () => control('DELETE', '/requests'),
    addSwitch: (value) => control('POST', '/switches', value),
    clearSwitches: () => control('DELETE', '/switches'),
    pendingSwitches: () => control('GET', '/switches'),
    fixture: () => control('GET', '/fixture'),
    setFixture: (value) => control('PUT', '/fixture', value),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
