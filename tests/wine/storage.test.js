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
    const docs = Array.from({ length: 24 }, (_, i) => JSON.stringify({ writer: i, fill: 'x'.repeat(1000000 + i) }));
    // data.json exists before the race, so a null document in a reply can only
    // be a file caught half-written.
    assert.deepEqual((await host.api('/api/data', docs[0])).json, { ok: true });
    // Four writers go through the documents while three readers keep asking
    // for the state until the last save is answered.
    let writing = true;
    const failures = [];
    let reads = 0;
    const writer = async (k) => {
      for (let i = k; i < docs.length; i += 4) {
        const r = await host.api('/api/data', docs[i]);
        if (r.status !== 200) failures.push(`save ${i}: ${r.status} ${r.text.slice(0, 80)}`);
      }
    };
    const reader = async () => {
      while (writing) {
        const r = await host.api('/api/state');
        reads++;
        if (r.status !== 200 || !r.json) failures.push(`state: ${r.status} ${r.text.slice(0, 80)}`);
        else if (r.json.dataProblem !== null) failures.push(`state: ${JSON.stringify(r.json.dataProblem)}`);
        else if (!docs.includes(JSON.stringify(r.json.data))) failures.push(`state: not a sent document: ${r.text.slice(0, 80)}`);
      }
    };
    const readers = [reader(), reader(), reader()];
    await Promise.all([0, 1, 2, 3].map(writer));
    writing = false;
    await Promise.all(readers);
    assert.deepEqual(failures.slice(0, 10), [], `${failures.length} failures in ${reads} reads`);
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
