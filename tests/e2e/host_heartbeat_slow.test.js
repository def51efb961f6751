'use strict';
// Activity keeps the host alive: the windows' heartbeat on /alive, and even API
// calls that the envelope refuses (they passed the Host rule). Once calls stop,
// the host ends at a watch tick more than 45 s after the last one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startHost, httpRequest, sleep } = require('./lib/host');


test('a heartbeat keeps the host alive past 60 s; when it stops, the host ends 45 to 52 s later', async () => {
  const started = Date.now();
  const host = await startHost({ browser: 'none' });
  try {
    let last = Date.now();
    // 0-10 s: the windows' heartbeat.
    while (Date.now() - started < 10000) {
      assert.equal((await host.request({ path: '/alive' })).status, 204);
      last = Date.now();
      await sleep(5000);
    }
    // 10-65 s: only calls that the envelope refuses for their token. Had they
    // not counted, the host would have ended near 55 s.
    while (Date.now() - started < 65000) {
      const r = await httpRequest(host.port, { path: '/api/ping', headers: { 'X-Token': 'nope' } });
      assert.equal(r.status, 403);
      last = Date.now();
      await sleep(5000);
    }
    assert.ok(host.alive(), 'alive after 65 s');
    assert.equal((await host.api('/api/ping')).status, 200);
    last = Date.now();

    const { code } = await host.exited;
    const quiet = (Date.now() - last) / 1000;
    assert.equal(code, 0);
    assert.ok(quiet >= 45 && quiet <= 52, `ended ${quiet} s after the last call`);
  } finally {
    await host.stop();
  }
});
