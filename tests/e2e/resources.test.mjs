// The page lets go of what it holds by resource id: a store handle closed through
// "plugin:resources|close" names nothing afterwards, and the store's map lives on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { inPage, openSession } from './lib/harness.mjs';

test('a closed store handle is released and a fresh one sees the same map', async () => {
  const session = await openSession();
  try {
    const { ok, value, error } = await inPage(session.browser, `
      const invoke = window.__VELTOR_INTERNALS__.invoke;
      const rid = await invoke('plugin:store|create_store', { path: 'store.bin' });
      await invoke('plugin:store|set', { rid, key: 'probe', value: 42 });
      const closed = await invoke('plugin:resources|close', { rid });
      const after = await invoke('plugin:store|get', { rid, key: 'probe' }).then(
        (v) => ({ v }), (e) => ({ e }));
      const again = await invoke('plugin:resources|close', { rid }).then((v) => ({ v }), (e) => ({ e }));
      const fresh = await invoke('plugin:store|create_store', { path: 'store.bin' });
      const seen = await invoke('plugin:store|get', { rid: fresh, key: 'probe' });
      return { rid, closed, after, again, fresh, seen };`);
    assert.ok(ok, error);
    assert.equal(value.closed, null);
    assert.deepEqual(value.after, { e: `no store has the resource id ${value.rid}` });
    assert.deepEqual(value.again, { e: `no resource has the id ${value.rid}` });
    assert.notEqual(value.fresh, value.rid);
    assert.equal(value.seen, 42);
  } finally {
    await session.close();
  }
});
