// The world scripts/try.sh runs the program in, inside its private namespaces: the service's
// stand-in under the service's real name with the demo fixture, a copy of the program whose
// outside programs and scripts are stand-ins, and an xdg-open that only notes what it was
// asked to open. Tells what happens there as it happens.
//   node world.mjs WORK BIN STANDINS SOURCE
// Writes WORK/ready ({ bin, key }) once everything is in place; ends on SIGTERM or SIGINT.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { programWithStandIns } from '../e2e/lib/stand-in-app.mjs';
import { startService } from '../e2e/lib/service.mjs';

const [work, bin, standins, source] = process.argv.slice(2);
const fixtureFile = join(source, 'tests', 'service', 'fixtures', 'demo.json');
const [demoKey] = Object.keys(JSON.parse(readFileSync(fixtureFile, 'utf8')).keys);
const records = join(work, 'records');

const say = (line) => process.stdout.write(`try: ${line}\n`);

const service = await startService(fixtureFile, { dir: work });
const app = programWithStandIns({ dir: join(work, 'app'), bin, standins, source, records });

const opened = join(records, 'opened.log');
mkdirSync(join(work, 'bin'), { recursive: true });
writeFileSync(join(work, 'bin', 'xdg-open'), `#!/bin/sh\necho "$*" >> '${opened}'\n`);
chmodSync(join(work, 'bin', 'xdg-open'), 0o755);

writeFileSync(join(work, 'ready'), JSON.stringify({ bin: app.bin, key: demoKey }));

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
    if (method !== 'OPTIONS') say(`service: ${method} ${decodeURIComponent(path)}`);
  }
  for (const name of ['winws', 'sing-box']) {
    for (const { args } of fresh(name, app.started(name))) say(`${name}.exe (stand-in) started: ${args.join(' ')}`);
  }
  for (const run of fresh('scripts', app.scriptRuns())) say(`the ${run} script ran (a stand-in)`);
  for (const address of fresh('opened', lines(opened))) say(`asked to open ${address}`);
}

const timer = setInterval(() => look().catch(() => {}), 500);
const stop = async () => {
  clearInterval(timer);
  await service.stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
