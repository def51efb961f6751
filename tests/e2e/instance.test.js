'use strict';
// One copy per user: what a starting copy does when port 47928 is taken, by
// another copy of the same version, by another version, or by something else.
// Runs against the Linux program, and with PELMORA_TARGET=windows against the
// Windows build under Wine.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const net = require('node:net');
const { startHost, httpRequest, waitUntil } = require('./lib/host');
// The latest first window of a copy that leaves a foreign holder alone: the probe's 3 s at
// most, then the fallback port. Under Wine the loader and the wine server start first,
// which takes a few seconds more when the machine is busy.
const WINDOW_LATEST = process.env.PELMORA_TARGET === 'windows' ? 10000 : 6000;

const PORT = 47928;
const OTHER_TOKEN = 'abc123' + '0123456789abcdef'.repeat(3).slice(0, 42);
const EIGHT_MIB = 8 * 1024 * 1024;

const page = (attrs, script = '') =>
  `<!DOCTYPE html>\n<html lang="he" ${attrs}><head><title>x</title></head><body><script>\n${script}\n</script></body></html>\n`;
const otherCopy = (version) =>
  page(`data-app="KorvidLabels"${version === null ? '' : ` data-version="${version}"`}`, `var TOKEN = "${OTHER_TOKEN}";`);

// An HTTP server on 127.0.0.1:47928 that serves `body` for every GET (with a
// Content-Length, as this program does, unless `chunked`) and records every
// request. When it receives a quit request it answers {"ok":true} and, unless
// `stubborn`, stops listening 300 ms later.
async function holder(body, { stubborn = false, chunked = false } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, host: req.headers.host, token: req.headers['x-token'], body: Buffer.concat(chunks).toString() });
      if (req.url === '/api/quit') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"ok":true}\n');
        if (!stubborn) setTimeout(() => server.close(), 300);
        return;
      }
      const headers = { 'Content-Type': 'text/html; charset=utf-8' };
      if (!chunked) headers['Content-Length'] = Buffer.byteLength(body);
      res.writeHead(200, headers);
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(PORT, '127.0.0.1', resolve));
  return {
    requests,
    quits: () => requests.filter((r) => r.url === '/api/quit'),
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// A TCP server on 47928 that is not HTTP: it says nothing, or garbage.
async function rawHolder(onConnection) {
  const sockets = new Set();
  const server = net.createServer((s) => {
    sockets.add(s);
    s.on('error', () => {});
    onConnection(s);
  });
  await new Promise((resolve) => server.listen(PORT, '127.0.0.1', resolve));
  return {
    requests: [],
    quits: () => [],
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

// The port of the first window that the host opened.
async function windowPort(host) {
  // (Under Wine on a busy machine the ten seconds of attempts take longer.)
  const launch = await waitUntil(() => host.launches().find((l) => l.prog === host.browserName), { timeout: 40000 });
  const m = /^--app=http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(launch.args[0]);
  assert.ok(m, launch.args[0]);
  return Number(m[1]);
}

async function tokenAt(port) {
  // A copy that is letting go of the port may leave a request unanswered.
  const r = await httpRequest(port, { path: '/', timeout: 3000 });
  return (/var TOKEN = "([0-9a-f]{48})"/.exec(r.text) || [])[1];
}

// Ends a serving host through its own quit route and checks the exit code.
async function quitAndCheck(host) {
  const r = await host.api('/api/quit', {});
  assert.equal(r.status, 200);
  assert.deepEqual(r.json, { ok: true });
  const { code, signal } = await host.exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
}

test('a second start of the same version opens one more window on the serving copy and ends', async () => {
  const first = await startHost();
  try {
    await waitUntil(() => first.launches().length === 1);
    const second = await startHost({ wait: false });
    const { code, signal } = await Promise.race([
      second.exited,
      new Promise((_, reject) => setTimeout(() => reject(new Error('the second copy did not end')), 10000)),
    ]);
    assert.equal(code, 0);
    assert.equal(signal, null);
    // The window is started as the copy ends; its recorder may finish later.
    await waitUntil(() => second.launches().length > 0, { timeout: 5000 });
    await new Promise((r) => setTimeout(r, 300));
    const launches = second.launches();
    assert.equal(launches.length, 1, JSON.stringify(launches));
    assert.equal(launches[0].prog, second.browserName);
    assert.equal(launches[0].args[0], `--app=http://127.0.0.1:${PORT}/`);
    assert.ok(launches[0].args.includes('--window-size=1400,900'));
    // The first copy serves on, with its own token, and was not asked to quit.
    assert.equal(await tokenAt(PORT), first.token);
    assert.equal((await first.api('/api/ping')).status, 200);
    assert.equal(first.launches().length, 1);
    await quitAndCheck(first);
  } finally {
    await first.stop();
  }
});

test('another version holding the port is asked to quit with its own token, then the port is taken', async (t) => {
  const cases = [
    ['an older version', otherCopy('0.9.0')],
    ['an older version that answers in chunks', otherCopy('0.9.0'), { chunked: true }],
    ['a newer version with more parts', otherCopy('1.0.0.1')],
    ['a shorter version', otherCopy('1.0')],
    ['no version at all', otherCopy(null)],
    ['markers that end exactly at 8 MiB', (() => {
      const markers = `<html data-app="KorvidLabels" data-version="0.9.0"><script>var TOKEN = "${OTHER_TOKEN}"`;
      return ' '.repeat(EIGHT_MIB - markers.length) + markers + ';</script></html>\n';
    })()],
  ];
  for (const [name, body, opts] of cases) {
    await t.test(name, async () => {
      const other = await holder(body, opts);
      const host = await startHost({ wait: false });
      try {
        await waitUntil(() => other.quits().length > 0, { timeout: 10000 });
        const [probe, quit] = other.requests;
        assert.deepEqual([probe.method, probe.url, probe.host], ['GET', '/', `127.0.0.1:${PORT}`]);
        assert.deepEqual([quit.method, quit.url, quit.token, quit.body], ['POST', '/api/quit', OTHER_TOKEN, '{}']);
        assert.equal(other.requests.length, 2);
        // The other copy lets go; the new one binds the default port and opens its window there.
        host.token = await waitUntil(async () => {
          const tok = await tokenAt(PORT);
          return tok && tok !== OTHER_TOKEN ? tok : false;
        }, { timeout: 15000 });
        assert.equal(await windowPort(host), PORT);
        await quitAndCheck(host);
      } finally {
        await host.stop();
        await other.close();
      }
    });
  }
});

test('a copy that will not let go: after about 10 s of attempts both serve, the new one elsewhere', async () => {
  const other = await holder(otherCopy('0.9.0'), { stubborn: true });
  const host = await startHost({ wait: false });
  try {
    const started = host.spawnedAt;
    await waitUntil(() => other.quits().length > 0, { timeout: 10000 });
    host.port = await windowPort(host);
    const after = Date.now() - started;
    assert.notEqual(host.port, PORT);
    assert.ok(after > 8000 && after < 20000, `fallback after ${after} ms`);
    host.token = await tokenAt(host.port);
    assert.ok(host.token);
    assert.equal(other.quits().length, 1, 'asked once');
    assert.match((await httpRequest(PORT, { path: '/' })).text, /data-version="0\.9\.0"/);
    await quitAndCheck(host);
  } finally {
    await host.stop();
    await other.close();
  }
});

test('a holder that is not another copy, or that gives no token, is left alone: a system port at once', async (t) => {
  const beyond = ' '.repeat(EIGHT_MIB) + otherCopy('0.9.0');
  const cases = [
    ['a foreign page without data-app', () => holder(page('class="x"', 'var TOKEN = "' + OTHER_TOKEN + '";'))],
    ['another app id', () => holder(page('data-app="OtherLabels" data-version="0.9.0"', `var TOKEN = "${OTHER_TOKEN}";`))],
    ['an app id that only begins like ours', () => holder(page('data-app="KorvidLabelsPro" data-version="0.9.0"', `var TOKEN = "${OTHER_TOKEN}";`))],
    ['the app id in lower case', () => holder(page('data-app="korvidlabels" data-version="0.9.0"', `var TOKEN = "${OTHER_TOKEN}";`))],
    ['our app id without a token', () => holder(page('data-app="KorvidLabels" data-version="0.9.0"'))],
    ['our app id with a token in capitals', () => holder(page('data-app="KorvidLabels" data-version="0.9.0"', `var TOKEN = "${OTHER_TOKEN.toUpperCase()}";`))],
    ['markers only beyond the first 8 MiB', () => holder(beyond)],
    ['a server that sends garbage', () => rawHolder((s) => s.end('hello there\r\n\r\n'))],
    ['a server that never answers (the probe gives up after 3 s)', () => rawHolder(() => {})],
  ];
  for (const [name, makeHolder] of cases) {
    await t.test(name, async () => {
      const other = await makeHolder();
      const host = await startHost({ wait: false });
      try {
        host.port = await windowPort(host);
        const after = Date.now() - host.spawnedAt;
        assert.notEqual(host.port, PORT);
        assert.ok(after < WINDOW_LATEST, `window after ${after} ms`);
        host.token = await tokenAt(host.port);
        assert.ok(host.token, 'serves its page on the new port');
        assert.equal(other.quits().length, 0, 'no quit request');
        assert.ok(other.requests.length <= 1, 'at most the probe');
        // The listen address is the new port: the default one is now a wrong Host.
        const r = await httpRequest(host.port, { path: '/', host: `127.0.0.1:${PORT}` });
        assert.equal(r.status, 403);
        await quitAndCheck(host);
      } finally {
        await host.stop();
        await other.close();
      }
    });
  }
});

test('a holder with our app id and this very version gets a window, and the new copy ends', async () => {
  const other = await holder(otherCopy('1.0.0'));
  const host = await startHost({ wait: false });
  try {
    const { code } = await host.exited;
    assert.equal(code, 0);
    await waitUntil(() => host.launches().length > 0, { timeout: 5000 });
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(host.launches().map((l) => [l.prog, l.args[0]]), [[host.browserName, `--app=http://127.0.0.1:${PORT}/`]]);
    assert.equal(other.quits().length, 0);
  } finally {
    await host.stop();
    await other.close();
  }
});
