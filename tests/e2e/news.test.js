'use strict';
// The news routes on the real binary with no network at all: the feed fails,
// the reply stays whole, and dismissals land in prefs.json.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startHost } = require('./lib/host');

const BAD = 'המידע שנשלח לא תקין';
const prefsFile = (host) => path.join(host.home, '.local/share/KorvidLabels/prefs.json');

test('without a network the news reply reports the failure and nothing else', async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  for (let i = 0; i < 2; i++) {  // the second answer comes from the cached failure
    const r = await host.api('/api/news');
    assert.equal(r.status, 200);
    assert.equal(r.text, '{"latest":"","url":"","newer":false,"ads":[],"error":true}\n');
  }
});

test('a dismissed announcement is marked seen in prefs.json', async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  assert.deepEqual((await host.api('/api/adseen', { id: 'spring-2025' })).json, { ok: true });
  assert.deepEqual((await host.api('/api/adseen', { Id: 'אביב' })).json, { ok: true });
  assert.deepEqual((await host.api('/api/adseen', { id: 'x'.repeat(80) })).json, { ok: true });
  assert.equal((await host.api('/api/news')).json.error, true);
  assert.equal(fs.readFileSync(prefsFile(host), 'utf8'),
    '{\n "accepted": false,\n "seen": {\n  "spring-2025": true,\n  "אביב": true\n }\n}');

  // Acceptance of the terms keeps the marks, and a later mark keeps the acceptance.
  assert.equal((await host.api('/api/accept', {})).status, 200);
  await host.api('/api/adseen', { id: 'later' });
  const prefs = JSON.parse(fs.readFileSync(prefsFile(host), 'utf8'));
  assert.deepEqual(prefs, { accepted: true, seen: { 'spring-2025': true, 'אביב': true, later: true } });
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
