// A search cancelled while its test is under way, then "Veltor метод" started: the test
// passes after the cancel, and its clean-up stop (which ends the first method process it
// finds) must not end the proxy started since. The real program with the stand-in programs,
// the service's stand-in and probe sites that let everything through and hold their answers,
// so that the test stays under way until the start has been pressed.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openSession, waitFor } from './lib/harness.mjs';
import { installProgram, logIn, pressButton, processes, waitForView } from './lib/main-screen.mjs';
import { PROBE_HOSTS, startProbeSites } from './lib/probe-sites.mjs';
import { SERVICE_UNAVAILABLE, startService } from './lib/service.mjs';

const WORK = process.env.VELTOR_E2E_WORK;
const KEY = 'cancel-key';
const UUID = '7d1e2f3a-4b5c-4d6e-8f70-81a2b3c4d5e6';
const S = { name: 'S', args: ['--dpi-desync=fake'] };

let service;
let sites;
let session;
let browser;
let app;

const skip = SERVICE_UNAVAILABLE;

before(async () => {
  if (skip) return;
  service = await startService({
    keys: { [KEY]: { v2ray_key: UUID, user: { telegram_username: 'cancel_user', first_name: 'Пётр' }, config: S } },
    configs: [S],
    manifest: null,
  });
  sites = await startProbeSites();
  sites.openAll();
  app = installProgram(join(WORK, 'app'), { records: join(WORK, 'records'), gate: sites.gate });
  session = await openSession({ bin: app.bin });
  browser = session.browser;
  await logIn(browser, KEY);
});

after(async () => {
  await session?.close();
  await sites?.stop();
  await service?.stop();
});

const cleanerRuns = () => app.scriptRuns().filter((run) => run === 'cleaner').length;

test('cancel, choose "Veltor метод", start; the test then passes: the proxy runs and no winws.exe does', { skip }, async () => {
  const cleanersBefore = cleanerRuns();
  sites.hold();
  await (await browser.$('.start')).click();
  await waitForView(browser, (now) => now.view === 'search', 'the search view');
  await waitFor(() => processes('winws.exe').length === 1, { what: 'the stored configuration under test' });
  await pressButton(browser, 'Отменить');
  await waitForView(browser, (now) => now.view === 'idle', 'the idle view');
  await waitFor(() => cleanerRuns() === cleanersBefore + 1, { what: 'the stop of the cancel' });

  await (await browser.$$('.toggleContainer button'))[1].click();
  await (await browser.$('.start')).click();
  // The start shows as it always does while its command waits for the cancelled test.
  const started = await waitForView(browser, (now) => now.view === 'proxy-started', 'the proxy-started view');
  assert.deepEqual(started.texts, ['Veltor', 'Метод запущен, перезапустить Discord?']);

  sites.release();
  // The test answers true, the page's stop for it runs the cleaner once more, then the proxy.
  await waitFor(() => cleanerRuns() === cleanersBefore + 2 && processes('sing-box.exe').length === 1, {
    what: 'the stop after the test, then one sing-box.exe', timeout: 30000,
  }).catch((error) => {
    throw new Error(`${error.message}: the cleaner ran ${cleanerRuns() - cleanersBefore} times, ${
      processes('sing-box.exe').length} sing-box.exe running`);
  });
  const last = sites.probes.filter((probe) => probe.host === PROBE_HOSTS.at(-1)).at(-1);
  assert.equal(last.open, true, 'the cancelled test passed');
  assert.deepEqual(processes('winws.exe'), []);
  assert.equal(app.started('winws').length, 1);
});
