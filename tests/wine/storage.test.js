'use strict';
// The Windows build under Wine: where the files land, replacing a file that
// readers hold open, and files for the user under Documents\Pelmora.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startHost, slurp } = require('../e2e/lib/host');


let documents = null;
// Wine links the prefix's Documents to the real home; a folder of its own keeps
// the user's files inside the prefix.
async function wineHost() {
  if (!documents) {
    const probe = await startHost({ wine: true, wait: false });
    await probe.stop();
    documents = probe.winePath('users', 'root', 'Documents');
    fs.rmSync(documents, { recursive: true, force: true });
    fs.mkdirSync(documents);
  }
  return startHost({ wine: true, browser: 'stub' });
}

test('under Windows the documents live in AppData\\Roaming\\KorvidLabels', async () => {
  const host = await wineHost();
  try {
    const cfg = (...p) => host.winePath('users', 'root', 'AppData', 'Roaming', 'KorvidLabels', ...p);
    for (const f of ['data.json', 'draft.json', 'prefs.json']) fs.rmSync(cfg(f), { force: true });

    assert.deepEqual((await host.api('/api/data', ' {"v":1.50}')).json, { ok: true });
    assert.equal(slurp(cfg('data.json')), '{"v":1.50}');
    assert.equal(fs.readdirSync(cfg('backups')).filter((n) => /^data-\d{4}-\d{2}-\d{2}\.json$/.test(n)).length, 1);
    // A replace over the existing file.
    assert.deepEqual((await host.api('/api/data', '{"v":2}')).json, { ok: true });
    assert.equal(slurp(cfg('data.json')), '{"v":2}');
    assert.deepEqual((await host.api('/api/draft', '["draft"]')).json, { ok: true });
    assert.deepEqual((await host.api('/api/accept', {})).json, { ok: true });
    assert.equal(slurp(cfg('prefs.json')), '{\n "accepted": true\n}');

    const state = await host.api('/api/state');
    assert.equal(state.status, 200, state.text);
    assert.ok(state.text.includes('"data":{"v":2},'), state.text);
    assert.deepEqual(state.json.draft, ['draft']);
    assert.deepEqual(state.json.prefs, { accepted: true });
    assert.deepEqual(fs.readdirSync(cfg()).filter((n) => n.endsWith('.tmp')), []);
  } finally {
    await host.stop();
  }
});

test('under Windows saves replace data.json while readers have it open', async () => {
  const host = await wineHost();
  try {
    const cfg = (...p) => host.winePath('users', 'root', 'AppData', 'Roaming', 'KorvidLabels', ...p);
    fs.rmSync(cfg('data.json'), { force: true });
    const docs = Array.from({ length: 12 }, (_, i) => JSON.stringify({ writer: i, fill: 'x'.repeat(200000 + i) }));
    const calls = [];
    for (const d of docs) {
      calls.push(host.api('/api/data', d));
      calls.push(host.api('/api/state'));
    }
    const replies = await Promise.all(calls);
    assert.deepEqual(replies.map((r) => r.status), calls.map(() => 200), replies.map((r) => r.text.slice(0, 80)).join('\n'));
    for (const r of replies) {
      if (r.json && 'data' in r.json && r.json.data !== null) assert.ok(docs.includes(JSON.stringify(r.json.data)));
    }
    assert.ok(docs.includes(slurp(cfg('data.json'))));
  } finally {
    await host.stop();
  }
});

test('under Windows files for the user go to Documents\\Pelmora under free names', async () => {
  const host = await wineHost();
  try {
    const out = path.join(documents, 'Pelmora');
    fs.rmSync(out, { recursive: true, force: true });
    const state = await host.api('/api/state');
    assert.equal(state.json.docs, 'C:\\users\\root\\Documents\\Pelmora');
    assert.ok(fs.statSync(out).isDirectory());

    const cases = [
      { name: 'גיבוי', file: 'גיבוי.lovanta' },
      { name: 'גיבוי', file: 'גיבוי (2).lovanta' },
      { name: 'con', file: 'con_.lovanta' },
      { name: 'NUL.txt', file: 'NUL_.txt.lovanta' },
      { name: 'a:b*c?', file: 'a b c.lovanta' },
    ];
    for (const c of cases) {
      const r = await host.api('/api/backupfile', `{"name":${JSON.stringify(c.name)},"data":{ "x": 1.50 }}`);
      assert.deepEqual(r.json, { path: `C:\\users\\root\\Documents\\Pelmora\\${c.file}` });
      assert.equal(slurp(path.join(out, c.file)), '{ "x": 1.50 }');
    }
    assert.deepEqual(fs.readdirSync(out).sort(), cases.map((c) => c.file).sort());
  } finally {
    await host.stop();
  }
});
