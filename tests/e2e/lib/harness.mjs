// Helpers for the end-to-end tests: start the real program, look at its X window, drive its
// page through WebKitWebDriver. Every test runs inside run-e2e.sh (private display and XDG).
import { execFile, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { promisify } from 'node:util';
import { remote } from 'webdriverio';

const run = promisify(execFile);

export const BIN = process.env.VELTOR_BIN;
export const BUILD_DIR = process.env.VELTOR_BUILD_DIR;
export const SOURCE_DIR = process.env.VELTOR_SOURCE_DIR;
export const WINDOW_TITLE = 'VelTor';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, { timeout = 60000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Starts the program (or `bin`) with output captured; `exited` settles with its exit.
export function startProgram({ args = [], env = {}, cwd, bin = BIN } = {}) {
  const child = spawn(bin, args, {
    cwd,
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (data) => { child.out += data; });
  child.stderr.on('data', (data) => { child.err += data; });
  child.exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  return child;
}

export async function stopProgram(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await child.exited;
}

async function tool(command, args) {
  try {
    const { stdout } = await run(command, args);
    return stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
}

// X windows titled exactly `title` (mapped ones only with `visible`).
export async function findWindows({ title = WINDOW_TITLE, visible = false } = {}) {
  const args = ['search'];
  if (visible) args.push('--onlyvisible');
  args.push('--name', `^${title}$`);
  const out = await tool('xdotool', args);
  return out.split('\n').filter(Boolean).map(Number);
}

export async function waitForWindow(options = {}) {
  const [id] = await waitFor(async () => {
    const ids = await findWindows({ visible: true, ...options });
    return ids.length ? ids : null;
  }, { what: 'the program window', ...options });
  return id;
}

export async function geometry(id) {
  const out = await tool('xwininfo', ['-id', String(id)]);
  const field = (name) => out.match(new RegExp(`${name}:\\s+(\\S+)`))?.[1];
  return {
    width: Number(field('Width')),
    height: Number(field('Height')),
    mapState: field('Map State'),
  };
}

export async function property(id, name) {
  return tool('xprop', ['-id', String(id), name]);
}

export async function netWmState(id) {
  return property(id, '_NET_WM_STATE');
}

export async function activeWindow() {
  const out = await tool('xdotool', ['getactivewindow']);
  return Number(out.trim()) || 0;
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function startDriver(env, args = []) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  driver.err = '';
  driver.stderr.on('data', (data) => { driver.err += data; });
  driver.port = port;
  await waitFor(async () => {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      return response.ok;
    } catch {
      return false;
    }
  }, { what: 'WebKitWebDriver' });
  return driver;
}

function newSession(driver, capabilities = {}) {
  return remote({
    hostname: '127.0.0.1',
    port: driver.port,
    path: '/',
    logLevel: 'error',
    connectionRetryCount: 0,
    capabilities: { 'wdio:enforceWebDriverClassic': true, ...capabilities },
  });
}

// The program loads its start page by itself, and a session may begin before that load has
// finished: a navigation of the test's own then races it, and the page unloads under the
// test's next script. Every session starts on the loaded start page.
async function startPageLoaded(browser) {
  await waitFor(async () => {
    const [href, state] = await browser.execute(() => [location.href, document.readyState]);
    return href !== 'about:blank' && state === 'complete';
  }, { what: 'the start page to load', timeout: 60000 });
}

// A WebDriver session on the real program, or on `bin` (started by WebKitWebDriver with
// --automation).
// On a loaded machine the driver can give up on a program that starts slowly: then the
// program is ended (it would hold the single-instance guard) and the session tried again.
export async function openSession({ env = {}, bin = BIN, attempts = 3 } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    const driver = await startDriver(env);
    try {
      const browser = await newSession(driver, {
        'webkitgtk:browserOptions': { binary: bin, args: ['--automation'] },
      });
      await startPageLoaded(browser);
      return {
        browser,
        driver,
        async close() {
          try {
            await browser.deleteSession();
          } catch {
            // The program may have ended already.
          }
          driver.kill('SIGKILL');
          // The next test must not meet this program's window or its single-instance guard.
          const session = ['-f', `^${bin} --automation`];
          await run('pkill', ['-KILL', ...session]).catch(() => {});
          await waitFor(async () => (await tool('pgrep', session)).trim() === '',
            { what: 'the session\'s program to end' });
        },
      };
    } catch (error) {
      driver.kill('SIGKILL');
      await run('pkill', ['-KILL', '-f', `^${bin} --automation`]).catch(() => {});
      if (attempt >= attempts) throw error;
      await sleep(500);
    }
  }
}

// The real program started by the test itself, as a user starts it, yet open to a WebDriver
// session later (attachSession): its exit code and output stay the test's to see.
export async function startDrivable(options = {}) {
  const inspector = `127.0.0.1:${await freePort()}`;
  const program = startProgram({
    ...options,
    args: ['--automation', ...(options.args ?? [])],
    env: { ...options.env, WEBKIT_INSPECTOR_SERVER: inspector },
  });
  program.inspector = inspector;
  return program;
}

// A WebDriver session on a running copy from startDrivable. Closing it ends the driver only.
export async function attachSession(program) {
  const driver = await startDriver({}, [`--target=${program.inspector}`]);
  try {
    const browser = await newSession(driver);
    return { browser, driver, close: () => driver.kill('SIGKILL') };
  } catch (error) {
    driver.kill('SIGKILL');
    throw error;
  }
}

// Runs a script in the page that may await; returns its result.
export async function inPage(browser, body, ...args) {
  return browser.executeAsync(
    new Function('...all', `const done = all.pop();
      (async () => { ${body} })(...all).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error) }));`),
    ...args,
  );
}

export async function xdotool(...args) {
  const { stdout } = await run('xdotool', args.map(String));
  return stdout;
}

// Where the window's top left corner is on the screen; the undecorated page starts there.
export async function windowOrigin(id) {
  const [, x, y] = (await xdotool('getwindowgeometry', id)).match(/Position: (-?\d+),(-?\d+)/);
  return { x: Number(x), y: Number(y) };
}
