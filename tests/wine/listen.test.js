'use strict';
// The Windows build's listening socket under Wine: no other program can listen
// on its port beside it, whatever socket option it asks for, and a new version
// still takes the port over from an old one whose window holds a connection.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { spawnSync } = require('node:child_process');
const { startHost, httpRequest, waitUntil, winePrefix, PORT } = require('../e2e/lib/host');
const { buildFixture, otherVersionExe } = require('./lib/windows');

const env = () => Object.assign({}, process.env, { WINEPREFIX: winePrefix(), WINEDEBUG: '-all' });
const tokenAt = async (port) => (/var TOKEN = "([0-9a-f]{48})"/.exec((await httpRequest(port, { path: '/' })).text) || [])[1];

test('while the Windows build serves, another program cannot listen on its port, with or without address reuse', async () => {
  const host = await startHost({ wine: true, browser: 'none' });
  try {
    const probe = buildFixture('listen_probe');
    // WSAEADDRINUSE for a plain or exclusive bind, WSAEACCES for one that asks for reuse.
    const cases = [['none', 'refused 10048'], ['reuse', 'refused 10013'], ['exclusive', 'refused 10048']];
    for (const [option, expected] of cases) {
      const run = spawnSync('wine', [probe, option, String(PORT)], { env: env(), timeout: 60000 });
      assert.equal(run.stdout.toString().trim(), expected, option);
    }
    assert.equal(await tokenAt(PORT), host.token, 'the port still leads to this copy');
  } finally {
    await host.stop();
  }
});

test('a new version takes the port over from an old one while a window still holds a connection to it', async () => {
  const old = await startHost({ wine: true, browser: 'none', exe: otherVersionExe('0.9.0') });
  // A window's keep-alive connection that this side never closes: when the old
  // copy ends, its end of it is left closing.
  const window = net.connect({ port: PORT, host: '127.0.0.1', localAddress: '127.0.0.2', allowHalfOpen: true });
  window.on('error', () => {});
  const answered = new Promise((resolve) => window.once('data', resolve));
  window.write(`GET /alive HTTP/1.1\r\nHost: 127.0.0.1:${PORT}\r\n\r\n`);
  await answered;
  let fresh;
  try {
    fresh = await startHost({ wine: true, browser: 'none', wait: false });
    const ended = await Promise.race([old.exited, new Promise((r) => setTimeout(() => r(null), 20000))]);
    assert.ok(ended, 'the old version ended');
    assert.equal(ended.code, 0);
    fresh.token = await waitUntil(async () => {
      const token = await tokenAt(PORT);
      return token && token !== old.token ? token : false;
    }, { timeout: 30000 });
    const page = await httpRequest(PORT, { path: '/' });
    assert.match(page.text, /data-version="(?!0\.9\.0")[0-9.]+"/, "the new version serves on the default port");
  } finally {
    window.destroy();
    if (fresh) await fresh.stop();
    await old.stop();
  }
});
