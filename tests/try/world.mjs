// The world scripts/try.sh runs the program in, inside its private namespaces: the service's
// stand-in under the service's real name with the demo fixture, the probe sites, a copy of the
// program whose outside programs and scripts are stand-ins, and an xdg-open that only notes
// what it was asked to open. Tells what happens there as it happens.
//
// The probe sites answer with a block page unless the stand-in winws.exe runs a configuration
// that lets them through ("alt-quic" of the demo fixture does), so the search shows a failure
// and then a find. While the last key asked for is the blocked demo key, every site stays
// blocked, so the search finds nothing and the proxy is offered.
//   node world.mjs WORK BIN STANDINS SOURCE
// Writes WORK/ready ({ bin, key }) once everything is in place; ends on SIGTERM or SIGINT.
// Needs the namespaces of enter.sh (VELTOR_PRIVATE_NETWORK=1).
import {
  chmodSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { startProbeSites } from '../e2e/lib/probe-sites.mjs';
import { programWithStandIns } from '../e2e/lib/stand-in-app.mjs';
import { startService } from '../e2e/lib/service.mjs';

const [work, bin, standins, source] = process.argv.slice(2);
const fixtureFile = join(source, 'tests', 'service', 'fixtures', 'demo.json');
const DEMO_KEY = 'demo-veltor-key';
const BLOCKED_KEY = 'demo-blocked-key';
const records = join(work, 'records');

const say = (line) => process.stdout.write(`try: ${line}\n`);

const service = await startService(fixtureFile, { dir: work });
const sites = await startProbeSites({ dir: work });
// The stand-in winws.exe runs as the program's user, who may not be the owner here.
chmodSync(sites.gate, 0o777);
const app = programWithStandIns({
  dir: join(work, 'app'), bin, standins, source, records, winwsEnv: { VELTOR_STANDIN_GATE: sites.gate },
});

const opened = join(records, 'opened.log');
mkdirSync(join(work, 'bin'), { recursive: true });
writeFileSync(join(work, 'bin', 'xdg-open'), `#!/bin/sh\necho "$*" >> '${opened}'\n`);
chmodSync(join(work, 'bin', 'xdg-open'), 0o755);

// Renamed into place, so the shell never reads half of it.
writeFileSync(join(work, 'ready.tmp'), JSON.stringify({ bin: app.bin, key: DEMO_KEY, blockedKey: BLOCKED_KEY }));
renameSync(join(work, 'ready.tmp'), join(work, 'ready'));

// What happened since the last look, once per poll.
const seen = { requests: 0, winws: 0, 'sing-box': 0, scripts: 0, opened: 0 };
const fresh = (name, list) => {
  const news = list.slice(seen[name]);
  seen[name] = list.length;
  return news;
};
const lines = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

async function look() {
  for (const { method, path } of fresh('requests', await service.requests())) {
    if (method === 'OPTIONS') continue;
    say(`service: ${method} ${decodeURIComponent(path)}`);
    if (method === 'GET' && path.startsWith('/keys/')) {
      sites.blockAll(decodeURIComponent(path.slice('/keys/'.length)) === BLOCKED_KEY);
    }
  }
  for (const name of ['winws', 'sing-box']) {
    for (const { args } of fresh(name, app.started(name))) say(`${name}.exe (stand-in) started: ${args.join(' ')}`);
  }
  for (const run of fresh('scripts', app.scriptRuns())) say(`the ${run} script ran (a stand-in)`);
  for (const address of fresh('opened', lines(opened))) say(`asked to open ${address}`);
}

// Often enough that a key's block is set before the checker's first probe.
const timer = setInterval(() => look().catch(() => {}), 200);
const stop = async () => {
  clearInterval(timer);
  await Promise.all([service.stop(), sites.stop()]);
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
