// The shared components in the real window: a gallery of them (built for the test only, never
// shipped) is placed into the running program's page beside the shell, looked at through the
// computed styles, driven with the real pointer and keyboard, and photographed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  BUILD_DIR, inPage, openSession, sleep, waitFor, waitForWindow, windowOrigin, xdotool,
} from './lib/harness.mjs';

const SOURCE_DIR = process.env.VELTOR_SOURCE_DIR;
const WORK = process.env.VELTOR_E2E_WORK;
const SCREENSHOTS = join(BUILD_DIR, 'screenshots');
const HEIGHT = 560;

function buildGallery() {
  const out = join(WORK, 'gallery');
  execFileSync(process.execPath, [join(SOURCE_DIR, 'node_modules/vite/bin/vite.js'), 'build',
    '--config', 'web/tests/gallery/vite.config.js', '--logLevel', 'error'], {
    cwd: SOURCE_DIR, env: { ...process.env, VELTOR_GALLERY_OUT: out }, stdio: 'pipe',
  });
  return { script: readFileSync(join(out, 'gallery.js'), 'utf8'), style: readFileSync(join(out, 'gallery.css'), 'utf8') };
}



test('every component has its look and behaviour in the real window', async () => {
  const gallery = buildGallery();
  const session = await openSession();
  try {
    const { browser } = session;
    const id = await waitForWindow();
    await waitFor(async () => (await inPage(browser, "return !!document.querySelector('.cw > *');")).value,
      { what: 'the shell to render' });
    // Taller, so that every component fits under the title bar.
    await inPage(browser, `await window.__VELTOR_INTERNALS__.invoke('plugin:window|set_size', { label: 'main', value: { width: 339, height: ${HEIGHT} } });`);
    await waitFor(async () => (await inPage(browser, 'return innerHeight;')).value === HEIGHT, { what: 'the taller window' });
    const placed = await inPage(browser, `
      const [script, style] = arguments;
      const sheet = document.createElement('style');
      sheet.textContent = style;
      document.head.append(sheet);
      (0, eval)(script);
      document.querySelector('.cw > *').style.display = 'none';
      const host = document.createElement('div');
      document.querySelector('.cw').append(host);
      window.gallery = VeltorGallery.mount(host);
      await document.fonts.ready;
      return document.querySelectorAll('.gallery button').length;`, gallery.script, gallery.style);
    assert.ok(placed.ok, placed.error);
    assert.ok(placed.value >= 10, `the gallery shows ${placed.value} buttons`);

    const css = async (selector, ...properties) => (await inPage(browser, `
      const [selector, properties] = arguments;
      const style = getComputedStyle(document.querySelector(selector));
      return properties.map((p) => style.getPropertyValue(p));`, selector, properties)).value;
    const rect = async (selector) => (await inPage(browser, `
      const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };`, selector)).value;
    const pointAt = async (selector) => {
      const r = await rect(selector);
      const o = await windowOrigin(id);
      await xdotool('mousemove', Math.round(o.x + r.x + r.width / 2), Math.round(o.y + r.y + r.height / 2));
    };
    const away = () => xdotool('mousemove', 0, 0);
    // The pointer over an element, once the page has seen it there and any easing has run.
    const hover = async (selector) => {
      await pointAt(selector);
      await waitFor(async () => (await inPage(browser, 'return document.querySelector(arguments[0]).matches(":hover");', selector)).value,
        { what: `${selector} under the pointer` });
      await sleep(400);
    };
    const settled = () => sleep(400);  // past the 0.2 s easing
    // A look that follows the pointer: the last of the 0.2 s easing, however slowly frames come.
    const settlesTo = async (selector, properties, expected, message) => {
      let last;
      await waitFor(async () => {
        last = await css(selector, ...properties);
        return JSON.stringify(last) === JSON.stringify(expected);
      }, { timeout: 5000, what: message ?? `${selector} to show ${expected}` }).catch(() => {});
      assert.deepEqual(last, expected, message);
    };

    // Button looks: background, text, radius, padding; the label type.
    const look = ['background-color', 'color', 'border-radius', 'padding'];
    assert.deepEqual(await css('#primary', ...look), ['rgb(38, 38, 40)', 'rgb(255, 255, 255)', '6.6px', '13.2px 17.6px']);
    assert.deepEqual(await css('#secondary', ...look), ['rgb(57, 217, 138)', 'rgb(38, 38, 40)', '6.6px', '13.2px 17.6px']);
    assert.deepEqual(await css('#unknown', ...look), ['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)', '0px', '0px']);
    assert.deepEqual(await css('#circle', 'background-color', 'border-radius', 'padding'), ['rgb(57, 217, 138)', '50%', '13.2px']);
    assert.deepEqual(await css('#circle-error', 'background-color'), ['rgb(217, 57, 60)']);
    assert.deepEqual(await css('#circle-alternative', 'background-color'), ['rgb(38, 38, 40)']);
    assert.deepEqual(await css('#primary', 'font-size', 'font-weight', 'letter-spacing', 'line-height', 'cursor', 'border-style'),
      ['12.1px', '700', '-0.363px', '14.52px', 'pointer', 'none']);
    const circle = await rect('#circle');
    assert.equal(circle.width, circle.height, 'the round button is square');
    assert.equal((await rect('#fill')).width, (await rect('.gallery')).width, 'fill takes the full width');

    // Disabled and in error, the round button is grey, also under the pointer.
    const grey = ['rgb(38, 38, 40)', 'rgb(140, 140, 140)', 'default'];
    assert.deepEqual(await css('#disabled-error', 'background-color', 'color', 'cursor'), grey);
    await hover('#disabled-error');
    assert.deepEqual(await css('#disabled-error', 'background-color', 'color', 'cursor'), grey);
    // Its small triangle takes the grey; the large one keeps its dark colour.
    assert.deepEqual(await css('#disabled-error path', 'fill', 'stroke'), ['rgb(140, 140, 140)', 'rgb(140, 140, 140)']);
    assert.deepEqual(await css('#disabled-large path', 'fill', 'stroke'), ['rgb(28, 28, 30)', 'rgb(28, 28, 30)']);

    // Hover looks.
    await pointAt('#primary');
    await settlesTo('#primary', ['background-color', 'color'], ['rgb(34, 34, 36)', 'rgba(255, 255, 255, 0.8)']);
    await hover('#circle-error');
    assert.deepEqual(await css('#circle-error', 'background-color'), ['rgb(217, 57, 60)'], 'the error look holds on hover');
    await pointAt('#circle-alternative');
    await settlesTo('#circle-alternative rect', ['fill', 'stroke'], ['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
    await away();

    // Clicks: none from a disabled button.
    await pointAt('#disabled-primary');
    await xdotool('click', 1);
    await pointAt('#primary');
    await xdotool('click', 1);
    await sleep(200);
    assert.deepEqual((await inPage(browser, 'return { ...window.gallery.clicks };')).value, { disabled: 0, primary: 1 });

    // Typed lower case is shown in capitals and kept as typed; the placeholder keeps its case.
    await xdotool('windowactivate', '--sync', id).catch(() => {});
    await pointAt('#typed');
    await xdotool('click', 1);
    await xdotool('type', '--delay', '40', 'abc');
    await waitFor(async () => (await inPage(browser, 'return window.gallery.key;')).value === 'abc', { what: 'the typed key' });
    await settlesTo('#typed', ['color'], ['rgba(255, 255, 255, 0.8)'], 'the field under the pointer');
    await away();
    await settlesTo('#typed', ['text-transform', 'font-size', 'font-weight', 'color', 'background-color'],
      ['uppercase', '17.6px', '700', 'rgb(255, 255, 255)', 'rgba(0, 0, 0, 0)']);
    assert.equal((await inPage(browser, "return document.getElementById('typed').value;")).value, 'abc');
    // The engine computes no style for a placeholder: the rule that reaches this field says it.
    const { value: placeholderCase } = await inPage(browser, `
      const field = document.getElementById('placeholder');
      const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]);
      return rules.filter((r) => r.selectorText?.endsWith('::placeholder') &&
          field.matches(r.selectorText.replace(/::placeholder$/, '')))
        .map((r) => r.style.textTransform).filter(Boolean);`);
    assert.deepEqual(placeholderCase, ['none']);

    // Links.
    assert.deepEqual(await css('#link', 'color', 'font-size', 'font-weight', 'text-decoration-line', 'line-height'),
      ['rgb(140, 140, 140)', '13.2px', '400', 'none', '13.2px']);
    assert.deepEqual((await inPage(browser, "return ['href', 'target', 'rel'].map((a) => document.getElementById('link').hasAttribute(a));")).value,
      [false, false, false]);

    // The toggle's highlight covers the active button and slides to the clicked one.
    const covers = async (index) => {
      const toggler = await rect('#toggle .toggler');
      const button = await rect(`#toggle button:nth-of-type(${index + 1})`);
      return Math.abs(toggler.x - button.x) < 1 && Math.abs(toggler.width - button.width) < 1.5 &&
        Math.abs(toggler.height - button.height) < 1.5;
    };
    assert.ok(await covers(0), 'the highlight covers the first button');
    assert.deepEqual(await css('#toggle button.active', 'color'), ['rgb(28, 28, 30)']);
    assert.deepEqual(await css('#toggle button:not(.active)', 'color'), ['rgb(140, 140, 140)']);
    assert.deepEqual(await css('#toggle .toggler', 'background-color', 'border-radius'), ['rgb(0, 221, 130)', '6px']);
    const container = await rect('#toggle');
    const first = await rect('#toggle .toggler');
    assert.equal(Math.round((first.x - container.x) * 10) / 10, 4, 'the highlight sits 4 px in');
    await pointAt('#toggle button:nth-of-type(2)');
    // The highlight's place at every frame while the real click lands.
    const sampling = inPage(browser, `
      const toggler = document.querySelector('#toggle .toggler');
      const xs = [];
      const started = performance.now();
      await new Promise((done) => {
        const frame = () => {
          xs.push(toggler.getBoundingClientRect().x);
          if (performance.now() - started > 1500) return done();
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      return xs;`);
    await sleep(100);
    await xdotool('click', 1);
    const { value: xs } = await sampling;
    const second = await rect('#toggle button:nth-of-type(2)');
    assert.ok(xs.some((x) => x > first.x + 1 && x < second.x - 1), `the highlight slides: ${xs.map(Math.round)}`);
    await waitFor(covers.bind(null, 1), { what: 'the highlight to cover the second button' });
    await xdotool('click', 1);
    await sleep(200);
    assert.deepEqual((await inPage(browser, 'return [window.gallery.method, [...window.gallery.toggles]];')).value, [1, [1, 1]]);
    const three = await rect('#toggle-three .toggler');
    const third = await rect('#toggle-three button:nth-of-type(3)');
    assert.ok(Math.abs(three.x - third.x) < 1.5, 'with three labels the highlight stands on the third');

    await away();
    await settled();
    mkdirSync(SCREENSHOTS, { recursive: true });
    await browser.saveScreenshot(join(SCREENSHOTS, 'components.png'));
  } finally {
    await session.close();
  }
});
