'use strict';
// The request front and the API envelope of the real host, byte for byte: the
// Host rule, the token and method checks, the body limit, reply shapes, the
// main page, /api/link and /gosite, the first window, and hostile connections.
// Runs against the Linux program, and with PELMORA_TARGET=windows against the
// Windows build under Wine.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const fs = require('node:fs');
const { startHost, rawRequest, waitUntil, opened, winePrefix, TARGET } = require('./lib/host');

const BAD_INPUT = 'המידע שנשלח לא תקין';
const BAD_LINK = 'קישור לא תקין';
const LIMIT = 41943040; // 40 MiB
const ADDRESS = '127.0.0.1:47928';

// Every reply found in the bytes of one connection, in order. Bodies are framed
// by Content-Length; a reply to HEAD (heads[i] true) carries none.
function parseReplies(bytes, heads = []) {
  const buf = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes, 'latin1');
  const out = [];
  let at = 0;
  while (at < buf.length) {
    const end = buf.indexOf('\r\n\r\n', at);
    if (end < 0) throw new Error('incomplete reply head: ' + JSON.stringify(buf.subarray(at).toString('latin1')));
    const lines = buf.subarray(at, end).toString('latin1').split('\r\n');
    const m = /^HTTP\/1\.[01] (\d{3})/.exec(lines[0]);
    if (!m) throw new Error('not a status line: ' + JSON.stringify(lines[0]));
    const headers = {};
    for (const line of lines.slice(1)) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
    }
    const status = Number(m[1]);
    const length = heads[out.length] || status === 204 ? 0 : Number(headers['content-length'] || 0);
    const body = buf.subarray(end + 4, end + 4 + length);
    at = end + 4 + length;
    out.push({ status, headers, text: body.toString('utf8') });
  }
  return out;
}

async function exchange(port, text, opts) {
  const replies = parseReplies(await rawRequest(port, text, opts));
  assert.equal(replies.length, 1, 'one reply');
  return replies[0];
}

function req(method, target, { host = ADDRESS, token, headers = {}, body } = {}) {
  let head = `${method} ${target} HTTP/1.1\r\n`;
  if (host !== null) head += `Host: ${host}\r\n`;
  if (token !== undefined) head += `X-Token: ${token}\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  if (body !== undefined) head += `Content-Length: ${Buffer.byteLength(body)}\r\n`;
  return head + '\r\n' + (body === undefined ? '' : body);
}

function assertPlain(r, status, message, what) {
  assert.equal(r.status, status, what);
  assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8', what);
  assert.equal(r.headers['x-content-type-options'], 'nosniff', what);
  assert.equal(r.text, message + '\n', what);
}

function assertJson(r, status, value, what) {
  assert.equal(r.status, status, `${what}: ${r.text}`);
  assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', what);
  assert.equal(r.headers['cache-control'], 'no-store', what);
  assert.ok(r.text.endsWith('\n'), what);
  assert.deepEqual(JSON.parse(r.text), value, what);
}

async function stillServes(host) {
  const r = await exchange(host.port, req('GET', '/api/ping', { token: host.token }));
  assertJson(r, 200, { ok: true }, 'the host still serves');
}

// What the desktop's opener receives of an address handed to the system. On
// Windows the host hands it to url.dll, and Wine's url.dll passes it on in
// canonical form (blanks and angle brackets escaped, an empty authority
// closed by a slash); compared after undoing that.
const asHandedOn = TARGET === 'windows' ? (u) => decodeURI(u).replace(/^(https?:\/\/)\/$/, '$1') : (u) => u;

let host;
test.before(async () => { host = await startHost({ browser: 'none' }); });
test.after(async () => { if (host) await host.stop(); });

test('a Host other than the listen address is refused on every path, before any route runs', async () => {
  await waitUntil(() => opened(host).length === 1); // the first window, through the default handler
  const wrongHosts = ['localhost:47928', '127.0.0.1:47929', '127.0.0.1', '127.0.0.1:047928', '[::1]:47928', ''];
  const paths = ['/', '/alive', '/kit', '/kit?job=0', '/api/ping', '/gosite', '/nothing'];
  for (const h of wrongHosts) {
    for (const p of paths) {
      for (const method of ['GET', 'POST']) {
        const r = await exchange(host.port, req(method, p, { host: h, token: host.token }));
        assertPlain(r, 403, 'forbidden', `${method} ${p} Host ${JSON.stringify(h)}`);
      }
    }
  }
  // No Host at all (HTTP/1.0 allows it).
  assertPlain(await exchange(host.port, 'GET / HTTP/1.0\r\n\r\n'), 403, 'forbidden', 'no Host');
  // An absolute target's host is the one that counts, whatever the header says.
  const absolute = [
    ['http://localhost:47928/api/ping', ADDRESS, 403],
    ['http://127.0.0.1:47929/', ADDRESS, 403],
    [`http://${ADDRESS}/api/ping`, 'localhost:47928', 200],
  ];
  for (const [target, h, status] of absolute) {
    const r = await exchange(host.port, req('GET', target, { host: h, token: host.token }));
    assert.equal(r.status, status, `${target} with Host ${h}`);
  }
  // /gosite behind a wrong Host opened nothing.
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(opened(host), [`http://${ADDRESS}/`]);
});

test('an API call without the exact token is refused, whatever its method', async () => {
  const t = host.token;
  const flip = (c) => (c === 'a' ? 'b' : 'a');
  const tokens = {
    missing: undefined,
    empty: '',
    'last character off': t.slice(0, -1) + flip(t.slice(-1)),
    'first character off': flip(t[0]) + t.slice(1),
    'one short': t.slice(0, -1),
    'one long': t + '0',
    'upper case': t.toUpperCase() === t ? undefined : t.toUpperCase(),
    'with a blank inside': t.slice(0, 24) + ' ' + t.slice(24),
  };
  for (const [name, token] of Object.entries(tokens)) {
    for (const method of ['GET', 'POST', 'PUT', 'OPTIONS', 'post', 'DELETE']) {
      for (const p of ['/api/ping', '/api/link', '/api/quit']) {
        const r = await exchange(host.port, req(method, p, { token, body: method === 'GET' ? undefined : '{}' }));
        assertPlain(r, 403, 'forbidden', `${method} ${p} token ${name}`);
      }
    }
  }
  // The first X-Token is the one that counts.
  const twice = (a, b) => `GET /api/ping HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Token: ${a}\r\nX-Token: ${b}\r\n\r\n`;
  assertPlain(await exchange(host.port, twice('0'.repeat(48), t)), 403, 'forbidden', 'wrong token first');
  assertJson(await exchange(host.port, twice(t, '0'.repeat(48))), 200, { ok: true }, 'right token first');
  await stillServes(host); // the refused /api/quit ended nothing
});

test('with the right token only GET and POST, spelled so, reach a route', async () => {
  for (const method of ['PUT', 'OPTIONS', 'post', 'Get', 'DELETE', 'PATCH', 'BREW']) {
    for (const p of ['/api/ping', '/api/link']) {
      const r = await exchange(host.port, req(method, p, { token: host.token, body: '{"url":"https://korvid.example/"}' }));
      assertPlain(r, 405, 'method', `${method} ${p}`);
    }
  }
  for (const method of ['GET', 'POST']) {
    assertJson(await exchange(host.port, req(method, '/api/ping', { token: host.token, body: 'ignored' })), 200, { ok: true }, method);
  }
});

test('a reply to HEAD carries no body, so the next reply on the connection stays in step', async () => {
  const t = host.token;
  const bytes = await rawRequest(host.port,
    req('HEAD', '/api/ping', { token: t }) + req('HEAD', '/') + req('GET', '/api/ping', { token: t }));
  const replies = parseReplies(bytes, [true, true, false]);
  assert.deepEqual(replies.map((r) => r.status), [405, 200, 200]);
  assert.deepEqual(JSON.parse(replies[2].text), { ok: true });
});

test('paths match exactly: what no route claims is 404, under /api/ as well, token or not', async () => {
  const missing = ['/kit/', '/index.html', '/alive/', '/ALIVE', '/api/', '/api/nothing', '/api/ping/', '/API/ping', '//', '/gosite/x'];
  for (const p of missing) {
    for (const token of [host.token, undefined]) {
      assertPlain(await exchange(host.port, req('GET', p, { token })), 404, '404 page not found', `${p} token ${!!token}`);
    }
  }
});

test('the main page is served for any method and any query, with the page writer\'s headers', async () => {
  const variants = [req('GET', '/'), req('POST', '/', { body: '{"a":1}' }), req('GET', '/?x=1'), req('PUT', '/?'), req('DELETE', '/')];
  const pages = [];
  for (const v of variants) {
    const r = await exchange(host.port, v);
    assert.equal(r.status, 200, v);
    assert.equal(r.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(r.headers['cache-control'], 'no-store');
    assert.equal(r.headers['x-frame-options'], 'DENY');
    pages.push(r.text);
  }
  for (const p of pages) assert.ok(p === pages[0], 'the same page every time');

  const page = pages[0];
  assert.match(host.token, /^[0-9a-f]{48}$/);
  assert.equal(page.split(host.token).length - 1, 1, 'the token appears exactly once');
  assert.ok(page.includes(`var TOKEN = "${host.token}";`), 'as the value of var TOKEN');
  const root = /<html\b[^>]*>/.exec(page);
  assert.ok(root, 'a root element');
  const firstVersion = page.indexOf('data-version="');
  assert.ok(firstVersion > root.index && firstVersion < root.index + root[0].length,
    'the first data-version is the root element\'s');
  assert.match(root[0], /data-app="KorvidLabels"/);
  assert.match(root[0], /data-version="1\.0\.0"/);
  assert.deepEqual(page.match(/__[A-Z][A-Z0-9_]*__/g), null, 'no placeholder left unfilled');
  assert.match(page, /<title>[^<]*Pelmora \| Korvid[^<]*<\/title>/);
});

test('/alive and /gosite need no token and answer 204 with no body for any method', async () => {
  const before = opened(host).length;
  for (const method of ['GET', 'POST', 'PUT', 'DELETE']) {
    const r = await exchange(host.port, req(method, '/alive'));
    assert.equal(r.status, 204, `${method} /alive`);
    assert.equal(r.headers['content-length'] || '0', '0');
  }
  const g = await exchange(host.port, req('POST', '/gosite?from=x', { body: 'x' }));
  assert.equal(g.status, 204);
  assert.equal(g.headers['content-length'] || '0', '0');
  await waitUntil(() => opened(host).length === before + 1);
  assert.equal(opened(host)[before], 'https://korvid.example/');
});

test('/gosite refuses what another site asks for, and opens the site at most once every 2 s', async () => {
  await new Promise((r) => setTimeout(r, 2100));  // past the gap of any earlier opening
  const before = opened(host).length;
  const cases = [
    ['cross-site', 403], ['same-site', 403], ['same-origin', 204], ['none', 204], [null, 204],
  ];
  for (const [site, status] of cases) {
    const headers = site === null ? {} : { 'Sec-Fetch-Site': site };
    assert.equal((await exchange(host.port, req('GET', '/gosite', { headers }))).status, status, String(site));
  }
  // Twenty asks in a row (as twenty <img> tags would) open it once.
  for (let i = 0; i < 20; i++) await exchange(host.port, req('GET', '/gosite'));
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(opened(host).length, before + 1, 'one opening for all asks within 2 s');
  await new Promise((r) => setTimeout(r, 2000));
  await exchange(host.port, req('GET', '/gosite'));
  await waitUntil(() => opened(host).length === before + 2);
});

test('every body-reading route answers a missing body with its error, as JSON that is not cached', async () => {
  const routes = ['/api/draft', '/api/data', '/api/backupfile', '/api/csv', '/api/print', '/api/pdf',
    '/api/docx', '/api/link', '/api/adseen'];
  for (const p of routes) {
    assertJson(await exchange(host.port, req('GET', p, { token: host.token })), 400, { error: BAD_INPUT }, `GET ${p}`);
    assertJson(await exchange(host.port, req('POST', p, { token: host.token, body: '' })), 400, { error: BAD_INPUT }, `empty POST ${p}`);
  }
  assertJson(await exchange(host.port, req('GET', '/api/backupread', { token: host.token })), 400, { error: 'לא נמצא' }, 'backupread');
});

test('/api/link opens secure addresses only, in the default browser', async () => {
  const cases = [
    // body, status, reply, address opened
    ['{"url":"https://korvid.example/apps?x=1&y=<2>"}', 200, { ok: true }, 'https://korvid.example/apps?x=1&y=<2>'],
    ['{"url":"https://"}', 200, { ok: true }, 'https://'],
    ['{"URL":"https://a.example/b c"}', 200, { ok: true }, 'https://a.example/b c'],
    ['{"Url":"http://wrong.example/","url":"https://exact.example/"}', 200, { ok: true }, 'https://exact.example/'],
    ['{"url":"https://first.example/"} {"url":"http://second"} and then text', 200, { ok: true }, 'https://first.example/'],
    ['  \n{"url":"https:\\/\\/escaped.example\\/"}', 200, { ok: true }, 'https://escaped.example/'],
    ['{"url":"https:/"}', 400, { error: BAD_LINK }],
    ['{"url":"HTTPS://korvid.example/"}', 400, { error: BAD_LINK }],
    ['{"url":"Https://korvid.example/"}', 400, { error: BAD_LINK }],
    ['{"url":"http://korvid.example/"}', 400, { error: BAD_LINK }],
    ['{"url":" https://korvid.example/"}', 400, { error: BAD_LINK }],
    ['{"url":"javascript:alert(1)"}', 400, { error: BAD_LINK }],
    ['{"url":""}', 400, { error: BAD_LINK }],
    ['{}', 400, { error: BAD_LINK }],
    ['{"href":"https://korvid.example/"}', 400, { error: BAD_LINK }],
    ['{"url":5}', 400, { error: BAD_INPUT }],
    ['{"url":["https://korvid.example/"]}', 400, { error: BAD_INPUT }],
    ['{"url":{"u":"https://korvid.example/"}}', 400, { error: BAD_INPUT }],
    ['{"url":true}', 400, { error: BAD_INPUT }],
    ['"https://korvid.example/"', 400, { error: BAD_INPUT }],
    ['[{"url":"https://korvid.example/"}]', 400, { error: BAD_INPUT }],
    ['url=https://korvid.example/', 400, { error: BAD_INPUT }],
    ['{"url":"https://korvid.example/"', 400, { error: BAD_INPUT }],
    ['{"url":"https://korvid.example/\\x"}', 400, { error: BAD_INPUT }],
  ];
  const before = opened(host).length;
  const expected = [];
  for (const [body, status, reply, address] of cases) {
    assertJson(await exchange(host.port, req('POST', '/api/link', { token: host.token, body })), status, reply, body);
    if (address) expected.push(address);
  }
  await waitUntil(() => opened(host).length >= before + expected.length);
  await new Promise((r) => setTimeout(r, 300)); // and nothing more
  // (Each opener records itself when it runs, so their order may differ.)
  assert.deepEqual(opened(host).slice(before).map(asHandedOn).sort(), expected.sort());
});

test('the body limit is 40 MiB: a body of exactly that size is read, one byte more is refused', async (t) => {
  const value = '{"url":"http://not-secure.example/"}';
  const padded = (size) => Buffer.concat([Buffer.from(value), Buffer.alloc(size - value.length, ' ')]);
  const sized = (size, token) => Buffer.concat([
    Buffer.from(`POST /api/link HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Token: ${token}\r\nContent-Length: ${size}\r\n\r\n`),
    padded(size)]);
  const chunked = (size, token) => {
    const body = padded(size);
    return Buffer.concat([
      Buffer.from(`POST /api/link HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Token: ${token}\r\nTransfer-Encoding: chunked\r\n\r\n`),
      Buffer.from(body.length.toString(16) + '\r\n'), body, Buffer.from('\r\n0\r\n\r\n')]);
  };
  const wrong = 'f'.repeat(48);
  const cases = [
    ['exactly 40 MiB: the value is read', sized, LIMIT, host.token, (r, w) => assertJson(r, 400, { error: BAD_LINK }, w)],
    ['40 MiB and one byte', sized, LIMIT + 1, host.token, (r, w) => assertJson(r, 400, { error: BAD_INPUT }, w)],
    // The token is looked at before the body's size.
    ['40 MiB and one byte with a wrong token', sized, LIMIT + 1, wrong, (r, w) => assertPlain(r, 403, 'forbidden', w)],
    ['chunked, exactly 40 MiB', chunked, LIMIT, host.token, (r, w) => assertJson(r, 400, { error: BAD_LINK }, w)],
    ['chunked, one byte more', chunked, LIMIT + 1, host.token, (r, w) => assertJson(r, 400, { error: BAD_INPUT }, w)],
  ];
  for (const [name, make, size, token, check] of cases) {
    await t.test(name, async () => {
      check(await exchange(host.port, make(size, token), { timeout: 30000 }), name);
      await stillServes(host);
    });
  }
});

// Opens a connection, writes `parts` (with pauses given as numbers of ms), and
// resolves how it ended: {reply, closedAfter}.
function converse(port, parts, { destroy = false, end = false, timeout = 20000 } = {}) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    const chunks = [];
    const start = Date.now();
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      sock.destroy();
      resolve({ reply: Buffer.concat(chunks).toString('latin1'), closedAfter: Date.now() - start });
    };
    sock.on('data', (c) => chunks.push(c));
    sock.on('end', finish);
    sock.on('close', finish);
    sock.on('error', finish);
    setTimeout(finish, timeout);
    sock.on('connect', async () => {
      for (const p of parts) {
        if (typeof p === 'number') await new Promise((r) => setTimeout(r, p));
        else if (!sock.destroyed) sock.write(p);
      }
      if (destroy) sock.resetAndDestroy ? sock.resetAndDestroy() : sock.destroy();
      else if (end) sock.end();
    });
  });
}

test('garbage, oversized headers and broken bodies cost one connection, never the host', async () => {
  const t = host.token;
  const bigHeader = `GET / HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Pad: ${'a'.repeat(1 << 20)}\r\n\r\n`;
  const cases = [
    ['a request line of garbage', ['\x16\x03\x01\x02\x00 garbage \x00\xff\r\n\r\n'], { end: true }, /^HTTP\/1\.1 4\d\d /],
    ['a line with no version', ['GET /\r\n\r\n'], { end: true }, /^HTTP\/1\.1 4\d\d /],
    ['a header line without a colon', [`GET / HTTP/1.1\r\nHost: ${ADDRESS}\r\nnonsense\r\n\r\n`], { end: true }, /^HTTP\/1\.1 4\d\d /],
    ['a bad Content-Length', [req('POST', '/api/link', { token: t, headers: { 'Content-Length': 'x' } })], { end: true }, /^HTTP\/1\.1 4\d\d /],
    ['a header section over the limit', [bigHeader], { end: true }, /^HTTP\/1\.1 4\d\d /],
    ['a body shorter than its Content-Length, then the client closes',
      [`POST /api/link HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Token: ${t}\r\nContent-Length: 100\r\n\r\n{"url"`], { end: true }, /^$/],
    ['a connection dropped mid-body',
      [`POST /api/link HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Token: ${t}\r\nContent-Length: 1000000\r\n\r\n`, ' '.repeat(300000), 100],
      { destroy: true }, /^$/],
    ['a connection dropped mid-header', [`GET / HTTP/1.1\r\nHost: ${ADDRESS}\r\nX-Par`, 100], { destroy: true }, /^$/],
  ];
  for (const [name, parts, opts, expected] of cases) {
    const { reply } = await converse(host.port, parts, opts);
    assert.match(reply, expected, name);
    await stillServes(host);
  }
});

test('a header that never ends is dropped after about 10 s, while other connections are served', async () => {
  const start = `GET / HTTP/1.1\r\nHost: ${ADDRESS}\r\n`;
  const trickle = [start];
  for (let i = 0; i < 14; i++) trickle.push(1000, `X-Slow-${i}: 1\r\n`);
  const [silent, slow] = await Promise.all([
    converse(host.port, [start]),
    converse(host.port, trickle), // header bytes keep coming, but the whole header has 10 s
    (async () => {
      await new Promise((r) => setTimeout(r, 2000));
      await stillServes(host);
    })(),
  ]);
  for (const [name, r] of [['silent', silent], ['trickling', slow]]) {
    assert.equal(r.reply, '', name);
    assert.ok(r.closedAfter > 8000 && r.closedAfter < 14000, `${name} closed after ${r.closedAfter} ms`);
  }
  await stillServes(host);
});

test('requests on one kept-alive connection are answered in order', async () => {
  const t = host.token;
  const bytes = await rawRequest(host.port, [
    req('GET', '/api/ping', { token: t }),
    req('POST', '/api/link', { token: t, body: '{"url":"ftp://x"}' }),
    req('GET', '/nothing'),
    req('GET', '/alive'),
    req('GET', '/api/ping', { token: 'x' }),
    req('GET', '/api/ping?cache=1', { token: t }), // the query takes no part in matching
    req('GET', '/alive?x'),
  ].join(''));
  const replies = parseReplies(bytes);
  assert.deepEqual(replies.map((r) => r.status), [200, 400, 404, 204, 403, 200, 204]);
  assert.deepEqual(JSON.parse(replies[1].text), { error: BAD_LINK });
});

// Hosts of their own: the first window is a matter of the process's start.
test('the first window: the browser\'s command line, about 150 ms after start', async (t) => {
  await host.stop();
  host = null;
  const cases = TARGET === 'windows' ? [
    { name: 'the local application-data folder', env: {},
      dir: () => `C:\\users\\${fs.readdirSync(path.join(winePrefix(), 'drive_c/users')).find((u) => u !== 'Public')}\\AppData\\Local\\KorvidLabels\\window` },
  ] : [
    { name: 'default cache folder', env: {}, dir: (home) => path.join(home, '.cache/KorvidLabels/window') },
    { name: 'XDG_CACHE_HOME', env: { XDG_CACHE_HOME: '/tmp/pelmora-cache-x' }, dir: () => '/tmp/pelmora-cache-x/KorvidLabels/window' },
  ];
  // Wine adds its own start (the wine server, the loader) before the program's.
  const slowest = TARGET === 'windows' ? 5000 : 2000;
  for (const c of cases) {
    await t.test(c.name, async () => {
      const h = await startHost({ browser: 'stub', env: c.env });
      const started = h.spawnedAt;
      try {
        await waitUntil(() => h.launches().length > 0, { timeout: 5000 });
        await new Promise((r) => setTimeout(r, 300));
        const launches = h.launches();
        assert.equal(launches.length, 1, JSON.stringify(launches));
        assert.equal(launches[0].prog, h.browserName);
        const expected = [
          `--app=http://${ADDRESS}/`,
          `--user-data-dir=${c.dir(h.home)}`,
          '--no-first-run',
          '--no-default-browser-check',
          '--disable-features=Translate',
          '--autoplay-policy=no-user-gesture-required',
          '--window-size=1400,900',
        ];
        if (TARGET === 'linux' && process.getuid() === 0) expected.push('--no-sandbox');
        assert.deepEqual(launches[0].args, expected);
        const delay = launches[0].t - started;
        assert.ok(delay >= 100 && delay <= slowest, `window after ${delay} ms`);
      } finally {
        await h.stop();
      }
    });
  }
  await t.test('no browser: the default handler opens the main page', async () => {
    const h = await startHost({ browser: 'none' });
    try {
      await waitUntil(() => h.launches().length > 0, { timeout: 5000 });
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(h.launches().map((l) => [l.prog, l.args]), [['xdg-open', [`http://${ADDRESS}/`]]]);
    } finally {
      await h.stop();
    }
  });
  await t.test('each start makes a new token', async () => {
    const a = await startHost({ browser: 'none' });
    const first = a.token;
    await a.stop();
    const b = await startHost({ browser: 'none' });
    await b.stop();
    assert.match(b.token, /^[0-9a-f]{48}$/);
    assert.notEqual(b.token, first);
  });
});
