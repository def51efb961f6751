'use strict';
// The news routes on the real binary: with no network at all (the feed fails,
// the reply stays whole, dismissals land in prefs.json), and against a stand-in
// for the maker's site reached through the program's own addresses.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { startHost, httpRequest, waitUntil, tmpDir, ROOT, PORT, LINUX_EXE } = require('./lib/host');

// Against another Linux build (PELMORA_EXE) the Windows build's cases would
// only run a second time.
const wineToo = !process.env.PELMORA_EXE;

const BAD = 'המידע שנשלח לא תקין';
const prefsFile = (host) => path.join(host.home, '.local/share/KorvidLabels/prefs.json');

for (const wine of [false, true]) {
  test(`without a network the news reply reports the failure and nothing else${wine ? ' (Wine)' : ''}`,
    async (t) => {
      if (wine && !wineToo) return t.skip('the Windows build runs with the plain Linux build');
      if (wine && !fs.existsSync(path.join(ROOT, 'build/windows/Pelmora.exe'))) return t.skip('not built');
      const host = await startHost({ wine });
      t.after(() => host.stop());
      for (let i = 0; i < 2; i++) {  // the second answer comes from the cached failure
        const r = await host.api('/api/news');
        assert.equal(r.status, 200);
        assert.equal(r.text, '{"latest":"","url":"","newer":false,"ads":[],"error":true}\n');
      }
    });
}

test('a dismissed announcement is marked seen in prefs.json', async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  assert.deepEqual((await host.api('/api/adseen', { id: 'spring-2025' })).json, { ok: true });
  assert.deepEqual((await host.api('/api/adseen', { Id: 'אביב' })).json, { ok: true });
  assert.deepEqual((await host.api('/api/adseen', { id: 'x'.repeat(80) })).json, { ok: true });
  assert.equal((await host.api('/api/news')).json.error, true);
  // An id of 80 bytes or more is kept by its digest (sha256sum of the 80 x's).
  const long = 'sha256:d929cdeea7e6a0f46b59448d36a6fd491df8647cf292040508162ee5f6435ab8';
  assert.equal(fs.readFileSync(prefsFile(host), 'utf8'),
    `{\n "accepted": false,\n "seen": {\n  "${long}": true,\n  "spring-2025": true,\n  "אביב": true\n }\n}`);

  // Acceptance of the terms keeps the marks, and a later mark keeps the acceptance.
  assert.equal((await host.api('/api/accept', {})).status, 200);
  await host.api('/api/adseen', { id: 'later' });
  const prefs = JSON.parse(fs.readFileSync(prefsFile(host), 'utf8'));
  assert.deepEqual(prefs, { accepted: true, seen: { [long]: true, 'spring-2025': true, 'אביב': true, later: true } });
});

test('a seen call with a bad body is refused and changes nothing', async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  for (const body of ['{"id":7}', '{"id":["a"]}', 'not json', '', '["a"]']) {
    const r = await host.api('/api/adseen', body);
    assert.equal(r.status, 400, body);
    assert.deepEqual(r.json, { error: BAD }, body);
  }
  assert.equal(fs.existsSync(prefsFile(host)), false);
  // The host still serves.
  assert.equal((await host.api('/api/news')).status, 200);
});

// The site root the program was built with (the build's cache holds it).
function siteRoot() {
  const cache = fs.readFileSync(path.join(ROOT, 'build/linux/CMakeCache.txt'), 'utf8');
  return /^PELMORA_SITE_ROOT:STRING=(.*)$/m.exec(cache)[1];
}

// A certificate authority and a certificate for `name`, made for this run.
function makeCertificates(dir, name) {
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run(['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Site test CA']);
  run(['req', ...ec, '-keyout', 'key.pem', '-out', 'site.csr', '-subj', `/CN=${name}`]);
  fs.writeFileSync(path.join(dir, 'site.ext'), `subjectAltName=DNS:${name}\nbasicConstraints=CA:FALSE\n`);
  run(['x509', '-req', '-in', 'site.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'cert.pem', '-days', '2', '-extfile', 'site.ext']);
}

// The host in a mount namespace of its own where the site's name resolves to
// this machine and the system's trust store is the test authority alone. Under
// Wine the Windows build runs there; Wine's certificate store is read from the
// same file.
async function startHostAtSite(dir, wine) {
  const home = tmpDir('pelmora-home-');
  // The window's browser is a stand-in that does nothing: the real one on the
  // system's PATH would outlive the host and write into the home as it is removed.
  const bin = tmpDir('pelmora-bin-');
  for (const name of ['microsoft-edge', 'chromium', 'google-chrome']) {
    fs.writeFileSync(path.join(bin, name), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  }
  const env = { HOME: home, PATH: `${bin}:/usr/bin:/bin`, LANG: 'C.UTF-8' };
  let program = [LINUX_EXE];
  let prefsFile = path.join(home, '.local/share/KorvidLabels/prefs.json');
  if (wine) {
    Object.assign(env, { WINEPREFIX: path.join(home, 'wine'), WINEDEBUG: '-all' });
    execFileSync('wineboot', ['-i'], { env, stdio: 'ignore', timeout: 120000 });
    program = ['wine', path.join(ROOT, 'build/windows/Pelmora.exe')];
    const users = path.join(env.WINEPREFIX, 'drive_c/users');
    prefsFile = () => {
      for (const u of fs.readdirSync(users)) {
        const f = path.join(users, u, 'AppData/Roaming/KorvidLabels/prefs.json');
        if (fs.existsSync(f)) return f;
      }
      return '';
    };
  }
  const script = 'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/ssl/certs/ca-certificates.crt' +
    ' && shift 2 && exec "$@"';
  const proc = spawn('/usr/bin/unshare', ['--mount', '/bin/sh', '-c', script, 'sh',
    path.join(dir, 'hosts'), path.join(dir, 'ca.pem'), ...program], { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  let token = '';
  await waitUntil(async () => {
    const m = /var TOKEN = "([0-9a-f]+)"/.exec((await httpRequest(PORT, { path: '/' })).text);
    token = m ? m[1] : '';
    return token;
  }, { timeout: wine ? 60000 : 10000 });
  // The program's log, wherever the build keeps it in the home (empty before the first line).
  const log = () => {
    const found = execFileSync('find', [home, '-name', 'pelmora.log'], { encoding: 'utf8' }).trim().split('\n')[0];
    return found ? fs.readFileSync(found, 'utf8') : '';
  };
  return {
    log,
    prefs: () => JSON.parse(fs.readFileSync(typeof prefsFile === 'function' ? prefsFile() : prefsFile, 'utf8')),
    api(p, body) {
      const headers = { 'X-Token': token, 'Content-Type': 'application/json' };
      if (body === undefined) return httpRequest(PORT, { path: p, headers });
      return httpRequest(PORT, { method: 'POST', path: p, headers, body: JSON.stringify(body) });
    },
    async stop() {
      proc.kill('SIGKILL');
      await exited;
      if (wine) spawnSyncOk('wineserver', ['-k'], { env });
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

const builds = [
  { name: 'Linux build', exe: path.relative(ROOT, LINUX_EXE), wine: false },
  { name: 'Windows build under Wine', exe: 'build/windows/Pelmora.exe', wine: true },
];

for (const build of builds) {
  test(`${build.name}: the site feed through the program's own addresses, cached, with dismissals`,
    async (t) => {
      if (!spawnSyncOk('/usr/bin/unshare', ['--mount', '/bin/true'])) return t.skip('no mount namespaces');
      if (!fs.existsSync(path.join(ROOT, build.exe))) return t.skip(`${build.exe} not built`);
      if (build.wine && !spawnSyncOk('wine', ['--version'])) return t.skip('no Wine');
      if (build.wine && !wineToo) return t.skip('the Windows build runs with the plain Linux build');

      const root = new URL(siteRoot());
      const dir = tmpDir('pelmora-site-');
      t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
      makeCertificates(dir, root.hostname);
      fs.writeFileSync(path.join(dir, 'hosts'), `127.0.0.1 ${root.hostname}\n`);

      const files = {
        [`${root.pathname}apps/lovantik/version.json`]:
          '{"version":"1.2.0","url":"https://dl.example/Pelmora-1.2.0.exe","notes":"Faster"}',
        [`${root.pathname}apps/lovantik/ads.json`]: JSON.stringify({ ads: [
          { id: 'a1', title: 'Sale', body: 'Half price', link: 'https://shop.example/', linkText: 'Shop' },
          { id: 'a2', text: 'Second <b>', link: 'http://plain.example/', label: 'Go' },
        ] }),
      };
      const requests = [];
      const site = https.createServer({
        key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem')),
      }, (q, s) => {
        requests.push({ path: q.url, headers: q.headers });
        if (files[q.url] === undefined) { s.statusCode = 404; s.end(); return; }
        s.end(files[q.url]);
      });
      await new Promise((r) => site.listen(Number(root.port) || 443, '127.0.0.1', r));
      t.after(() => new Promise((r) => site.close(r)));
      let host = await startHostAtSite(dir, build.wine);
      let first = await host.api('/api/news');
      // Wine's TLS (its schannel over GnuTLS) now and then fails every handshake of a process
      // on a loaded machine (WinHttpSendRequest, 12157), and the answer is kept for half an
      // hour: then the program is started once more, with nothing kept.
      if (build.wine && first.json.error && /WinHttpSendRequest failed \(12157\)/.test(host.log())) {
        t.diagnostic('Wine failed its TLS handshakes; the program started once more');
        await host.stop();
        requests.length = 0;
        host = await startHostAtSite(dir, build.wine);
        first = await host.api('/api/news');
      }
      t.after(() => host.stop());
      assert.equal(first.status, 200);
      assert.equal(first.text, '{"latest":"1.2.0","url":"https://dl.example/Pelmora-1.2.0.exe",' +
        '"notes":"Faster","newer":true,"ads":[' +
        '{"id":"a1","title":"Sale","text":"Half price","link":"https://shop.example/","label":"Shop"},' +
        '{"id":"a2","text":"Second \\u003cb\\u003e","label":"Go"}]}\n');
      assert.deepEqual(requests.map((r) => r.path).sort(), Object.keys(files).sort());
      for (const r of requests) {
        assert.equal(r.headers['cache-control'], 'no-cache');
        assert.equal(r.headers['user-agent'], undefined);
      }

      assert.deepEqual((await host.api('/api/adseen', { id: 'a1' })).json, { ok: true });
      const second = await host.api('/api/news');
      assert.deepEqual(second.json.ads.map((a) => a.id), ['a2']);
      assert.equal(requests.length, 2, 'the second answer comes from the cache');
      assert.deepEqual(host.prefs(), { accepted: false, seen: { a1: true } });
    });
}

test('hostile feed files leave the reply whole and the host serving', async (t) => {
  if (!spawnSyncOk('/usr/bin/unshare', ['--mount', '/bin/true'])) return t.skip('no mount namespaces');
  const root = new URL(siteRoot());
  const dir = tmpDir('pelmora-site-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  makeCertificates(dir, root.hostname);
  fs.writeFileSync(path.join(dir, 'hosts'), `127.0.0.1 ${root.hostname}\n`);
  const versionPath = `${root.pathname}apps/lovantik/version.json`;
  const deep = '['.repeat(100000) + ']'.repeat(100000);
  const cases = [
    { version: { status: 500, body: '{"version":"9.0.0"}' }, ads: '[{"title":"a top-level list"}]',
      error: true, shown: [] },
    { version: '{"version":["1"]}', ads: Buffer.concat([Buffer.from('{"ads":[{"id":{"k":[1,"v"]},"title":"bad '),
      Buffer.from([0xff, 0xfe]), Buffer.from(' <i>"}]}')]),
    error: true, shown: [{ id: '{"k":[1,"v"]}', title: 'bad \ufffd\ufffd <i>', text: '' }] },
    { version: `{"version":"2.0.0","notes":"${'x'.repeat(2 << 20)}"}`, ads: `{"ads":[{"id":${deep},"text":"deep"}]}`,
      error: true, shown: [] },
    { version: `{"version":"2.0.0"}${' '.repeat(2 << 20)}`, ads: `{"ads":[{"title":5}],"text":"fallback","until":"0"}`,
      error: false, shown: [] },
    { version: '{"VERSION":"1.0.0.9","Url":"https://x.example/"} garbage', ads: '{"id":null,"body":"b","Title":"T"}',
      error: false, shown: [{ id: 'T|b', title: 'T', text: 'b' }] },
  ];
  let current;
  const site = https.createServer({
    key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem')),
  }, (q, s) => {
    const f = q.url === versionPath ? current.version : current.ads;
    if (typeof f === 'object' && !Buffer.isBuffer(f)) { s.statusCode = f.status; s.end(f.body); return; }
    s.end(f);
  });
  await new Promise((r) => site.listen(Number(root.port) || 443, '127.0.0.1', r));
  t.after(() => new Promise((r) => site.close(r)));

  for (const c of cases) {
    current = c;
    const host = await startHostAtSite(dir, false);
    try {
      const r = await host.api('/api/news');
      assert.equal(r.status, 200);
      assert.ok(r.json, r.text.slice(0, 200));
      assert.equal(r.json.error === true, c.error, r.text.slice(0, 200));
      assert.deepEqual(r.json.ads, c.shown);
      assert.equal((await host.api('/api/news')).text, r.text);
    } finally {
      await host.stop();
    }
  }
});

function spawnSyncOk(cmd, args, opts = {}) {
  try {
    execFileSync(cmd, args, Object.assign({ stdio: 'ignore', timeout: 30000 }, opts));
    return true;
  } catch (_) {
    return false;
  }
}
