// The private network of an end-to-end run (run-e2e.sh, scripts/try.sh): chosen host names
// resolve to loopback addresses through a hosts file bind-mounted over /etc/hosts, and a test
// authority bind-mounted over the system bundle is the only one trusted. The program's own
// code then runs unchanged: its web view (GnuTLS) and libcurl read the same two files.
// Refuses to run outside the private namespaces, where the mounts would hit the machine.
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { issueServerCert, makeTestCa } from '../../service/lib/pki.mjs';

const run = promisify(execFile);
const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt';

export const PRIVATE_NETWORK = process.env.VELTOR_PRIVATE_NETWORK === '1';

let state;

async function bindOver(source, target) {
  try {
    await run('mount', ['--bind', source, target]);
  } catch (error) {
    throw new Error(`cannot bind ${source} over ${target}: ${error.stderr || error.message}`);
  }
}

function hostsText(names) {
  const lines = ['127.0.0.1 localhost', '::1 localhost'];
  for (const [name, address] of names) lines.push(`${address} ${name}`);
  return `${lines.join('\n')}\n`;
}

// Sets the network up once per process; `dir` holds its files (the run's work folder).
async function network(dir = process.env.VELTOR_E2E_WORK) {
  if (state) return state;
  if (!PRIVATE_NETWORK) {
    throw new Error('no private network: run under tests/e2e/run-e2e.sh as root (or scripts/try.sh)');
  }
  if (!dir) throw new Error('test network: no work folder given');
  const folder = join(dir, 'test-network');
  mkdirSync(folder, { recursive: true });
  const ca = await makeTestCa(join(folder, 'pki'));
  const hosts = join(folder, 'hosts');
  writeFileSync(hosts, hostsText([]));
  // Any name not mapped fails at once: the only resolver is on loopback, and nothing answers.
  const resolv = join(folder, 'resolv.conf');
  writeFileSync(resolv, 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n');
  await bindOver(hosts, '/etc/hosts');
  await bindOver(resolv, '/etc/resolv.conf');
  await bindOver(ca.certFile, SYSTEM_BUNDLE);
  state = { ca, hosts, names: new Map() };
  return state;
}

// Maps each name of `names` ({ name: address }) to its loopback address, beside the earlier
// ones. The hosts file is rewritten in place, so the mount sees every change.
export async function mapNames(names, { dir } = {}) {
  const net = await network(dir);
  for (const [name, address] of Object.entries(names)) {
    if (!/^127\.\d+\.\d+\.\d+$/.test(address)) throw new Error(`${name}: ${address} is not a loopback address`);
    net.names.set(name, address);
  }
  writeFileSync(net.hosts, hostsText(net.names));
}

// The trusted test authority ({ certFile, keyFile, cert, key, dir }).
export async function testAuthority({ dir } = {}) {
  return (await network(dir)).ca;
}

// A server certificate from the trusted authority for `names`; `base` names its files.
export async function trustedServerCert(names, base, { dir } = {}) {
  return issueServerCert(await testAuthority({ dir }), names, base);
}
