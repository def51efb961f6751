'use strict';
// The Windows build under Wine: the same front as on Linux, and its own end.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startHost, rawRequest } = require('../e2e/lib/host');

test('under Windows the host serves its page, guards its API and ends on /api/quit', async () => {
  const host = await startHost({ wine: true, browser: 'none' });
  try {
    const page = await host.request({ path: '/' });
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.match(host.token, /^[0-9a-f]{48}$/);
    assert.equal(page.text.split(host.token).length - 1, 1);
    assert.match(page.text, /<html\b[^>]*data-app="KorvidLabels" data-version="1\.0\.0"/);

    const ping = await host.api('/api/ping');
    assert.equal(ping.status, 200);
    assert.equal(ping.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(ping.text, '{"ok":true}\n');

    const refusals = [
      ['a wrong Host', `GET /api/ping HTTP/1.1\r\nHost: localhost:${host.port}\r\nX-Token: ${host.token}\r\n\r\n`, 403, 'forbidden'],
      ['a wrong token', `GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nX-Token: ${'0'.repeat(48)}\r\n\r\n`, 403, 'forbidden'],
      ['a lower-case post', `post /api/ping HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nX-Token: ${host.token}\r\nContent-Length: 0\r\n\r\n`, 405, 'method'],
      ['a path no route claims', `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`, 404, '404 page not found'],
    ];
    for (const [name, bytes, status, message] of refusals) {
      const reply = await rawRequest(host.port, bytes);
      assert.match(reply, new RegExp(`^HTTP/1\\.1 ${status} `), name);
      assert.ok(reply.endsWith(`\r\n\r\n${message}\n`), `${name}: ${JSON.stringify(reply)}`);
    }

    // A second start finds this copy, hands over to it and ends.
    const second = await startHost({ wine: true, browser: 'none', wait: false });
    const gone = await Promise.race([second.exited, new Promise((resolve) => setTimeout(() => resolve(null), 30000))]);
    await second.stop();
    assert.ok(gone, 'the second copy ended');
    assert.equal(gone.code, 0);
    const again = await host.request({ path: '/' });
    assert.ok(again.text.includes(`var TOKEN = "${host.token}"`), 'the first copy still serves');

    const quit = await host.api('/api/quit', {});
    assert.deepEqual(quit.json, { ok: true });
    const ended = await Promise.race([
      host.exited,
      new Promise((resolve) => setTimeout(() => resolve(null), 15000)),
    ]);
    assert.ok(ended, 'the process ended');
    assert.equal(ended.code, 0);
  } finally {
    await host.stop();
  }
});
