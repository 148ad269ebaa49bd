// The drawn artwork as the real program serves it: the six animated faces under "/gif/",
// decoded by the web view itself and replayed with giflib, and the word mark at the root
// and under its hashed name.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { BUILD_DIR, inPage, openSession, waitFor } from './lib/harness.mjs';

const run = promisify(execFile);
const SUMMARY_TOOL = join(BUILD_DIR, 'tests', 'artwork', 'gif_summary_tool');
const FACES = [
  { name: 'wait1', frames: 150 },
  { name: 'wait2', frames: 149 },
  { name: 'success1', frames: 150 },
  { name: 'success2', frames: 150 },
  { name: 'error1', frames: 149 },
  { name: 'error2', frames: 150 },
];

// Runs `body` with a session on the real program once its start page has loaded.
async function onStartPage(body) {
  const session = await openSession();
  try {
    const { browser } = session;
    await waitFor(async () => (await browser.getUrl()) === 'app://localhost/', { what: 'start page' });
    await body(browser);
  } finally {
    await session.close();
  }
}

// Fetches `path` from the page: status, content type and the body in Base64.
function fetchFromPage(browser, path) {
  return inPage(browser, `
    const answer = await fetch(${JSON.stringify(path)});
    const blob = await answer.blob();
    const url = await new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
    return { status: answer.status, type: answer.headers.get('content-type'), base64: url.split(',')[1] };`);
}

test('each face is served at /gif/NAME.gif as a looping 3-second 512 x 512 GIF on a transparent background', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'veltor-gif-'));
  try {
    await onStartPage(async (browser) => {
      for (const face of FACES) {
        const path = `/gif/${face.name}.gif`;
        const answer = await fetchFromPage(browser, path);
        assert.ok(answer.ok, answer.error);
        assert.equal(answer.value.status, 200, path);
        assert.equal(answer.value.type, 'image/gif', path);

        // The web view decodes it as a picture of its own size.
        const shown = await inPage(browser, `
          const image = new Image();
          image.src = ${JSON.stringify(path)};
          await image.decode();
          return [image.naturalWidth, image.naturalHeight];`);
        assert.deepEqual(shown.value, [512, 512], path);

        const file = join(scratch, `${face.name}.gif`);
        writeFileSync(file, Buffer.from(answer.value.base64, 'base64'));
        const facts = JSON.parse((await run(SUMMARY_TOOL, [file])).stdout);
        assert.equal(facts.width, 512, path);
        assert.equal(facts.height, 512, path);
        assert.equal(facts.loop, 0, `${path} loops without end`);
        assert.equal(facts.frames.length, face.frames, path);
        const delays = facts.frames.map((frame) => frame.delay);
        assert.equal(delays.reduce((a, b) => a + b, 0), 300, `${path} lasts 3.0 s`);
        assert.deepEqual([...new Set(delays)].sort(), face.frames === 149 ? [2, 4] : [2], path);
        assert.equal(delays.filter((delay) => delay === 4).length, face.frames === 149 ? 1 : 0, path);
        assert.ok(facts.frames.every((frame) => frame.transparent), `${path} frames name a transparent colour`);
        assert.equal(facts.cornersClear, true, `${path} corners stay transparent`);
        assert.ok(facts.middleOpaqueShare > 0.35 && facts.middleOpaqueShare < 0.85, `${path} shows a face`);
      }
    });
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('the web view plays the six faces at the size the main screen shows them (screenshot in the build tree)', async () => {
  await onStartPage(async (browser) => {
    const painted = await inPage(browser, `
      document.body.innerHTML = '';
      document.body.style.cssText = 'margin:0;background:#1c1c1e;display:flex;flex-wrap:wrap;gap:8px;padding:8px';
      const images = ${JSON.stringify(FACES.map((face) => face.name))}.map((name) => {
        const image = new Image();
        image.src = 'gif/' + name + '.gif';
        image.style.cssText = 'width:86.4px;height:86.4px';
        document.body.append(image);
        return image;
      });
      await Promise.all(images.map((image) => image.decode()));
      await new Promise((resolve) => setTimeout(resolve, 1500));
      return images.map((image) => image.complete && image.naturalWidth);`);
    assert.deepEqual(painted.value, FACES.map(() => 512));
    const folder = join(BUILD_DIR, 'artwork-renders');
    mkdirSync(folder, { recursive: true });
    await browser.saveScreenshot(join(folder, 'webview-faces.png'));
  });
});

test('the word mark is served at /Logo.png and, identical, under the hashed name the document prefetches', async () => {
  await onStartPage(async (browser) => {
    const hashed = await inPage(browser, `
      const link = [...document.querySelectorAll('link[rel=prefetch]')]
        .find((element) => /\\/Logo[^/]*\\.png$/.test(element.getAttribute('href')));
      return link && link.getAttribute('href');`);
    assert.match(hashed.value ?? '', /^\/[^/]+\/Logo.+\.png$/);
    const root = await fetchFromPage(browser, '/Logo.png');
    const copy = await fetchFromPage(browser, hashed.value);
    for (const answer of [root, copy]) {
      assert.equal(answer.value.status, 200);
      assert.equal(answer.value.type, 'image/png');
    }
    assert.equal(copy.value.base64, root.value.base64);
    const png = Buffer.from(root.value.base64, 'base64');
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [692, 222, 8, 6]);
  });
});
