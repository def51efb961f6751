'use strict';
// The host's own ends: idle with no request at all, and the quit route.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startHost, httpRequest, waitUntil, IDLE_END_LATEST } = require('./lib/host');

const canConnect = (port) => new Promise((resolve) => {
  const s = net.connect(port, '127.0.0.1');
  s.on('connect', () => { s.destroy(); resolve(true); });
  s.on('error', () => resolve(false));
});

test('with no request at all the host ends with code 0 at the first watch tick after 45 s', async () => {
  const host = await startHost({ wait: false, browser: 'none' });
  const started = host.spawnedAt;
  try {
    // Listening, seen only at the TCP level: a connection without a request
    // passes no Host rule and refreshes nothing.
    await waitUntil(() => canConnect(host.port), { timeout: 5000 });
    const { code, signal } = await host.exited;
    const after = (Date.now() - started) / 1000;
    assert.equal(signal, null);
    assert.equal(code, 0);
    assert.ok(after >= 45 && after <= IDLE_END_LATEST, `ended after ${after} s`);
  } finally {
    await host.stop();
  }
});

test('/api/quit with the token ends the host about 300 ms after its reply, with code 0', async () => {
  const host = await startHost();
  try {
    const r = await host.api('/api/quit', { anything: 'ignored' });
    const replied = Date.now();
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { ok: true });
    const { code, signal } = await host.exited;
    const after = Date.now() - replied;
    assert.equal(signal, null);
    assert.equal(code, 0);
    assert.ok(after >= 200 && after <= 2000, `ended ${after} ms after the reply`);
  } finally {
    await host.stop();
  }
});

test('/api/quit is a token-guarded route: refused calls end nothing', async () => {
  const host = await startHost();
  try {
    const refusals = [
      [{ 'X-Token': '' }, undefined, 403],
      [{ 'X-Token': host.token.slice(0, -1) }, undefined, 403],
      [{ 'X-Token': host.token }, `localhost:${host.port}`, 403],
      [{ 'X-Token': host.token, 'X-Method': 'PUT' }, undefined, 405],
    ];
    for (const [headers, hostHeader, status] of refusals) {
      const method = headers['X-Method'] || 'POST';
      delete headers['X-Method'];
      const r = await httpRequest(host.port, { method, path: '/api/quit', headers, body: '{}', host: hostHeader });
      assert.equal(r.status, status, JSON.stringify(headers));
    }
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok(host.alive(), 'still running');
    assert.equal((await host.api('/api/ping')).status, 200);
    // GET is as good as POST for the quit route.
    assert.equal((await host.api('/api/quit')).status, 200);
    assert.equal((await host.exited).code, 0);
  } finally {
    await host.stop();
  }
});
