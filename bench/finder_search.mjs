// Time from the press on start to the found view on the real program: no stored
// configuration, a list of five where the first four fail at once (block page) and the fifth
// passes. Run through bench/finder_bench.sh, which gives it the end-to-end namespaces.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openSession, sleep } from '../tests/e2e/lib/harness.mjs';
import { encryptedRecord, installProgram, logIn, pressButton, waitForView } from '../tests/e2e/lib/main-screen.mjs';
import { UNBLOCK_ARGS, startProbeSites } from '../tests/e2e/lib/probe-sites.mjs';
import { startService } from '../tests/e2e/lib/service.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const RUNS = Number(process.env.VELTOR_BENCH_RUNS ?? 3);
const MEMORY_MINUTES = Number(process.env.VELTOR_BENCH_MEMORY_MINUTES ?? 0);
const KEY = 'bench-key';
const answer = { v2ray_key: 'uuid', user: { telegram_username: 'bench', first_name: 'Bench' }, config: null };
const configs = [1, 2, 3, 4].map((n) => ({ name: `fails-${n}`, args: ['--dpi-desync=fake'] }))
  .concat([{ name: 'passes', args: [...UNBLOCK_ARGS] }]);
const fixture = { keys: { [KEY]: answer }, configs, manifest: null };

let service;
let sites;
let session;

before(async () => {
  service = await startService(fixture);
  sites = await startProbeSites();
  const app = installProgram(join(WORK, 'app'), { records: join(WORK, 'records'), gate: sites.gate });
  session = await openSession({ bin: app.bin });
  await logIn(session.browser, KEY);
});

after(async () => {
  await session?.close();
  await sites?.stop();
  await service?.stop();
});

// Presses start inside the page and answers the milliseconds until the found view's title.
const pressAndTime = (browser) => browser.executeAsync((done) => {
  const began = performance.now();
  const watch = setInterval(() => {
    const title = document.querySelector('main.fucker [data-view="search"]:not(.step-leave-active) h1');
    if (title?.textContent.trim() === 'passes') {
      clearInterval(watch);
      done(performance.now() - began);
    }
  }, 5);
  document.querySelector('main.fucker .start').click();
});

test('start to found', { timeout: 600000 }, async () => {
  const { browser } = session;
  await browser.setTimeout({ script: 120000 });
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    times.push(await pressAndTime(browser));
    // Back to the starting point: idle, nothing stored, nothing bound.
    await pressButton(browser, 'Я сам');
    await waitForView(browser, (now) => now.view === 'idle' && /^\d/.test(now.texts[0]), 'the running state', 10000);
    await (await browser.$('main.fucker .start')).click();
    await waitForView(browser, (now) => now.texts[0] === 'Запустить', 'the idle view');
    await service.setFixture(fixture);
    const data = await encryptedRecord({ authKey: KEY, v2rayKey: 'uuid', tgTag: 'bench', tgUsername: 'Bench', config: {} });
    await browser.executeAsync((text, done) => {
      const { invoke } = window.__VELTOR_INTERNALS__;
      invoke('plugin:store|create_store', { path: 'store.bin' })
        .then((rid) => invoke('plugin:store|set', { rid, key: 'data', value: text })
          .then(() => invoke('plugin:store|save', { rid })))
        .then(() => done(true), () => done(false));
    }, data);
  }
  const seconds = times.map((ms) => (ms / 1000).toFixed(2));
  const best = Math.min(...times) / 1000;
  console.log(`finder: start to found, 4 failing + 1 passing, ${RUNS} runs: ${seconds.join(' ')} s`);
  console.log(`finder: best ${best.toFixed(2)} s; the checks' fixed pauses are 5 x 3.0 = 15.0 s, goal <= 16.0 s`);
});

// Proportional set size (kB) of the program and every process below it (the web view's
// processes; the method's stand-in is too small to matter).
function treePss(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  let total = 0;
  const visit = (pid) => {
    try {
      total += Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
    } catch {
      // Ended meanwhile.
    }
    for (const [child, parent] of parents) if (parent === pid) visit(child);
  };
  visit(root);
  return total;
}

function programPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() === 'veltor-discord') return Number(entry);
    } catch {
      // Ended meanwhile.
    }
  }
  throw new Error('the program is not running');
}

test('memory while running, on the real clock', { skip: !MEMORY_MINUTES, timeout: (MEMORY_MINUTES + 2) * 60000 }, async () => {
  const { browser } = session;
  await pressAndTime(browser);
  await pressButton(browser, 'Я сам');
  const pid = programPid();
  const samples = [];
  for (let minute = 1; minute <= MEMORY_MINUTES; minute += 1) {
    await sleep(60000);
    samples.push(treePss(pid));
  }
  const growth = ((samples.at(-1) - samples[0]) / samples[0]) * 100;
  console.log(`finder: program tree PSS while running, each minute: ${samples.map((kb) => (kb / 1024).toFixed(1)).join(' ')} MiB`);
  console.log(`finder: growth from minute 1 to minute ${MEMORY_MINUTES}: ${growth.toFixed(2)} %`);
});
