// The tray icon in a real tray host (trayer) under the run's X display, found and clicked
// with xdotool.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startProgram, waitFor } from './harness.mjs';

const run = promisify(execFile);
// The tray icon's window carries the icon's name as its class.
const ICON_CLASS = 'com.veltor.discord';

export async function xdotool(...args) {
  const { stdout } = await run('xdotool', args.map(String));
  return stdout;
}

export async function ids(...search) {
  try {
    return (await xdotool('search', ...search)).split('\n').filter(Boolean).map(Number);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

export function startTrayHost() {
  return startProgram({
    bin: 'trayer',
    args: ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'],
  });
}

export async function box(id) {
  const out = await xdotool('getwindowgeometry', id);
  const [, x, y] = out.match(/Position: (-?\d+),(-?\d+)/);
  const [, width, height] = out.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// The icon once the tray host has embedded it: its centre on the screen.
export async function trayIcon() {
  return waitFor(async () => {
    for (const id of await ids('--onlyvisible', '--class', `^${ICON_CLASS}$`)) {
      const b = await box(id);
      if (b.width > 1 && b.x >= 0) return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    }
    return null;
  }, { what: 'the tray icon' });
}

export async function clickAt({ x, y }, button = 1) {
  await xdotool('mousemove', Math.round(x), Math.round(y), 'click', button);
}
