// The probe sites of the checker (settings.json `probe_sites`) on a loopback HTTPS server in
// the run's private network. Every site answers with a block page unless a stand-in
// winws.exe that lets it through is running: the stand-in, started with "--unblock=<host>"
// arguments and VELTOR_STANDIN_GATE set to `gate`, holds a connection to this server's gate
// socket for as long as it runs (tests/stand-ins/standin.cpp).
//   const sites = await startProbeSites();
//   process.env.VELTOR_STANDIN_GATE = sites.gate;   // before the program starts
//   sites.unblocking(['--unblock=discord.com'])     // the args of a working configuration
//   sites.openAll();      // or blockAll(): the same verdict whatever runs
//   sites.hold();         // answers wait (each decided when its request came) until release()
//   sites.release();
//   await sites.stop();
import { readFileSync, rmSync } from 'node:fs';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createNetServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { mapNames, trustedServerCert } from './test-network.mjs';

const SOURCE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));

// The part before a port, as the checker probes it.
export const PROBE_HOSTS = settings.probe_sites.map((site) => site.split(':')[0]);
const ADDRESS = '127.0.0.2';
const BLOCK_PAGE = '<html><body>Доступ ограничен по решению суда</body></html>';
const OPEN_PAGE = '<html><body>Welcome</body></html>';

// The arguments that make a configuration pass: every probe site let through.
export const UNBLOCK_ARGS = PROBE_HOSTS.map((host) => `--unblock=${host}`);

export async function startProbeSites({ dir = process.env.VELTOR_E2E_WORK } = {}) {
  await mapNames(Object.fromEntries(PROBE_HOSTS.map((host) => [host, ADDRESS])), { dir });
  const cert = await trustedServerCert(PROBE_HOSTS, 'probe-sites', { dir });

  // Open connections of running stand-ins, each with the hosts it lets through.
  const openers = new Map();
  let blockedAlways = false;
  let openedAlways = false;
  // Answers waiting for release(), while holding.
  let held = null;
  const gate = join(dir, 'probe-gate.sock');
  rmSync(gate, { force: true });
  const gateServer = createNetServer((socket) => {
    openers.set(socket, new Set());
    let text = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      text += chunk;
      for (const line of text.split('\n').slice(0, -1)) openers.get(socket)?.add(line);
      text = text.slice(text.lastIndexOf('\n') + 1);
    });
    socket.on('close', () => openers.delete(socket));
    socket.on('error', () => openers.delete(socket));
  });
  await new Promise((resolve) => gateServer.listen(gate, resolve));

  const isOpen = (host) => !blockedAlways
    && (openedAlways || [...openers.values()].some((hosts) => hosts.has(host)));
  const probes = [];
  const server = createHttpsServer({ cert: cert.cert, key: cert.key }, (request, response) => {
    const host = (request.headers.host ?? '').split(':')[0];
    const open = isOpen(host);
    probes.push({ host, open, at: Date.now() });
    const answer = () => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(open ? OPEN_PAGE : BLOCK_PAGE);
    };
    if (held) held.push(answer);
    else answer();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(443, ADDRESS, resolve);
  });

  return {
    gate,
    probes,
    isOpen,
    // Block every site whatever runs (a network where nothing works).
    blockAll(value = true) { blockedAlways = value; },
    // Let every site through whatever runs (a network that blocks nothing).
    openAll(value = true) { openedAlways = value; },
    // Answers wait from now on, so that a check stays under way (a probe gives up after its
    // own time-out); release() sends those held and stops holding.
    hold() { held ??= []; },
    release() {
      const waiting = held ?? [];
      held = null;
      for (const answer of waiting) answer();
    },
    async stop() {
      server.closeAllConnections?.();
      for (const socket of openers.keys()) socket.destroy();
      await Promise.all([
        new Promise((resolve) => server.close(resolve)),
        new Promise((resolve) => gateServer.close(resolve)),
      ]);
    },
  };
}
