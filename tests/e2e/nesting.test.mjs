// Deeply nested arguments from the real page: refused with an error before they are sent, the
// page going on; the deepest value the store takes is saved and read back after a restart.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { inPage, openSession } from './lib/harness.mjs';

const STORE = join(process.env.XDG_DATA_HOME, 'com.veltor.discord', 'store.bin');
// The bound on both sides of the bridge; the arguments object of a store call is one level.
const MAX_DEPTH = 512;
const DEEPEST_VALUE = MAX_DEPTH - 1;

// In the page: `nest(depth, leaf)` builds `depth` arrays around `leaf`, `depthOf` counts them.
const HELPERS = `
  const invoke = window.__VELTOR_INTERNALS__.invoke;
  const nest = (depth, leaf) => {
    let value = leaf;
    for (let i = 0; i < depth; i += 1) value = [value];
    return value;
  };
  const depthOf = (value) => {
    let depth = 0;
    for (let v = value; Array.isArray(v); v = v[0]) depth += 1;
    return depth;
  };
  const openStore = () => invoke('plugin:store|create_store', { path: 'store.bin' });`;

test('a store value nested 30,000 or 45,000 deep is refused with an error and the page goes on', async () => {
  const session = await openSession();
  try {
    for (const depth of [30000, 45000]) {
      const answer = await inPage(session.browser, `${HELPERS}
        const rid = await openStore();
        // Only a hang of the call itself would end this wait.
        const hang = new Promise((resolve) => setTimeout(() => resolve('no answer'), 20000));
        const set = invoke('plugin:store|set', { rid, key: 'deep', value: nest(arguments[0], 0) })
          .then(() => 'stored', (error) => ({ error }));
        const refused = await Promise.race([set, hang]);
        await invoke('plugin:store|set', { rid, key: 'after', value: arguments[0] });
        const after = await invoke('plugin:store|get', { rid, key: 'after' });
        const deep = await invoke('plugin:store|has', { rid, key: 'deep' });
        return { refused, after, deep };`, depth);
      assert.deepEqual(answer, { ok: true, value: {
        refused: { error: `the arguments of plugin:store|set are nested deeper than ${MAX_DEPTH} levels` },
        after: depth,
        deep: false,
      } }, `${depth} deep`);
    }
  } finally {
    await session.close();
  }
});

test('the deepest value the store takes is saved and read back after a restart', async () => {
  let session = await openSession();
  try {
    const stored = await inPage(session.browser, `${HELPERS}
      const rid = await openStore();
      await invoke('plugin:store|set', { rid, key: 'deep', value: nest(arguments[0], 'bottom') });
      await invoke('plugin:store|save', { rid });
      const deeper = await invoke('plugin:store|set',
        { rid, key: 'deeper', value: nest(arguments[0] + 1, 'bottom') }).then(() => 'stored', (e) => e);
      return { deeper };`, DEEPEST_VALUE);
    assert.deepEqual(stored, { ok: true, value: {
      deeper: `the arguments of plugin:store|set are nested deeper than ${MAX_DEPTH} levels`,
    } });
  } finally {
    await session.close();
  }
  const file = JSON.parse(readFileSync(STORE, 'utf8'));
  assert.equal(file.autostart, true);

  session = await openSession();
  try {
    const read = await inPage(session.browser, `${HELPERS}
      const rid = await openStore();
      const value = await invoke('plugin:store|get', { rid, key: 'deep' });
      let leaf = value;
      while (Array.isArray(leaf)) leaf = leaf[0];
      return { depth: depthOf(value), leaf, autostart: await invoke('plugin:store|get', { rid, key: 'autostart' }) };`);
    assert.deepEqual(read, { ok: true, value: { depth: DEEPEST_VALUE, leaf: 'bottom', autostart: true } });
  } finally {
    await session.close();
  }
});
