'use strict';
// Requests that the Host rule refuses do not count as activity: the host ends
// 45 s after start however many of them arrive.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startHost, rawRequest, IDLE_END_LATEST } = require('./lib/host');

test('requests with a wrong Host do not keep the host alive', async () => {
  const host = await startHost({ wait: false, browser: 'none' });
  const started = host.spawnedAt;
  let refused = 0;
  let stop = false;
  const wrong = [
    `GET /alive HTTP/1.1\r\nHost: localhost:${host.port}\r\n\r\n`,
    `GET / HTTP/1.1\r\nHost: 127.0.0.1:${host.port + 1}\r\n\r\n`,
    `GET http://localhost:${host.port}/alive HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
    `POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}`,
  ];
  const loop = (async () => {
    for (let i = 0; !stop; i++) {
      const reply = await rawRequest(host.port, wrong[i % wrong.length], { timeout: 2000 });
      if (reply.startsWith('HTTP/1.1 403 ')) refused++;
      await new Promise((r) => setTimeout(r, 1000));
    }
  })();
  try {
    const { code } = await host.exited;
    const after = (Date.now() - started) / 1000;
    assert.equal(code, 0);
    assert.ok(after >= 45 && after <= IDLE_END_LATEST, `ended after ${after} s`);
    assert.ok(refused >= 30, `${refused} refused requests were sent while it ran`);
  } finally {
    stop = true;
    await loop;
    await host.stop();
  }
});
