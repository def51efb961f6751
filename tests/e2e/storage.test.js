'use strict';
// The saved document, the draft, daily backups, backup files, preferences and
// the start-up state, against the real host and the files it leaves on disk.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startHost, waitUntil, configDir, outputDir, opened, slurp } = require('./lib/host');

const BAD = 'המידע שנשלח לא תקין';
const FAILED = 'השמירה לא הצליחה';
const NOT_FOUND = 'לא נמצא';

const pad = (n) => String(n).padStart(2, '0');
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const tmpNames = (host) => fs.readdirSync(configDir(host.home)).filter((n) => n.endsWith('.tmp'));
// A file's time as the host lists it: whole milliseconds since 1970.
const writtenAt = (file) => Math.floor(fs.statSync(file).mtimeMs);
const dataNames = (host) => fs.readdirSync(configDir(host.home, 'backups')).filter((n) => n.startsWith('data-')).sort();


async function withHost(fn, opts = {}) {
  const host = await startHost(Object.assign({ browser: 'stub' }, opts));
  try {
    await fn(host);
  } finally {
    await host.stop();  // and waits until the port is free for the next host
  }
}

test('first run: default preferences, no documents, and the output folder made', () =>
  withHost(async (host) => {
    assert.equal(fs.existsSync(outputDir(host.home)), false);
    const r = await host.api('/api/state');
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(r.json, {
      prefs: { accepted: false },
      draft: null,
      data: null,
      dataProblem: null,
      folder: 'Pelmora',
      version: '1.0.0',
      docs: outputDir(host.home),
    });
    assert.ok(fs.statSync(outputDir(host.home)).isDirectory());
    assert.equal(fs.statSync(outputDir(host.home)).mode & 0o777, 0o700, 'made by us: private');
    assert.equal(fs.existsSync(configDir(host.home, 'prefs.json')), false, 'reading makes no prefs file');
  }));

test('documents are stored byte for byte, and passed back with their numbers as written', () =>
  withHost(async (host) => {
    const cases = [
      { body: '  \r\n\t{"v":1.50,"n":1e2}', stored: '{"v":1.50,"n":1e2}', state: '{"v":1.50,"n":1e2}' },
      { body: '[1, 2 ,3] {"second":true}', stored: '[1, 2 ,3]', state: '[1,2,3]' },
      { body: '{"a" : { "b" : [ ] } }xyz', stored: '{"a" : { "b" : [ ] } }', state: '{"a":{"b":[]}}' },
      { body: 'null', stored: 'null', state: 'null' },
      { body: '-0.0E+00', stored: '-0.0E+00', state: '-0.0E+00' },
      { body: '"שלום <b>"', stored: '"שלום <b>"', state: '"שלום \\u003cb\\u003e"' },
    ];
    for (const route of ['data', 'draft']) {
      const file = configDir(host.home, `${route}.json`);
      for (const c of cases) {
        const r = await host.api(`/api/${route}`, c.body);
        assert.equal(r.status, 200, r.text);
        assert.deepEqual(r.json, { ok: true });
        assert.equal(slurp(file), c.stored, `${route}: ${c.body}`);
        assert.equal(fs.statSync(file).mode & 0o777, 0o600);
        const state = await host.api('/api/state');
        assert.ok(state.text.includes(`"${route}":${c.state},`), `${route}: ${state.text}`);
      }
      assert.deepEqual(tmpNames(host), []);
    }
  }));

test('bodies that are not one JSON value change nothing', () =>
  withHost(async (host) => {
    assert.equal((await host.api('/api/data', '{"keep":1}')).status, 200);
    assert.equal((await host.api('/api/draft', '{"draft":1}')).status, 200);
    const bodies = ['', '   ', '{', 'nope', '{"a":}', '[1,]', '\u0000', '{"a":1'];
    for (const body of bodies) {
      const label = String(body).slice(0, 20);
      for (const route of ['/api/data', '/api/draft', '/api/backupfile']) {
        const r = await host.api(route, body);
        assert.equal(r.status, 400, `${route} ${label}`);
        assert.deepEqual(r.json, { error: BAD }, `${route} ${label}`);
      }
    }
    for (const body of ['[]', '"name"', '{"name":5}', '{"name":["a"]}', '{"name":{}}']) {
      const r = await host.api('/api/backupfile', body);
      assert.deepEqual(r.json, { error: BAD }, body);
    }
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"keep":1}');
    assert.equal(slurp(configDir(host.home, 'draft.json')), '{"draft":1}');
    assert.deepEqual(fs.readdirSync(configDir(host.home)).sort(), ['backups', 'data.json', 'draft.json', 'window.key']);
    assert.deepEqual(fs.existsSync(outputDir(host.home)) ? fs.readdirSync(outputDir(host.home)) : [], []);
  }));

test('a body over 40 MiB is refused with the message, a 40 MiB document stored whole', () =>
  withHost(async (host) => {
    const whole = Buffer.alloc(40 * 1024 * 1024, 'a');
    whole[0] = whole[whole.length - 1] = 0x22; // a string of 40 MiB, quotes included
    assert.deepEqual((await host.api('/api/data', whole)).json, { ok: true });
    assert.ok(fs.readFileSync(configDir(host.home, 'data.json')).equals(whole));

    await host.api('/api/data', '{"keep":1}');
    // Digits: one valid number, were it not one byte too long.
    const over = await host.api('/api/data', Buffer.alloc(40 * 1024 * 1024 + 1, '1'));
    assert.equal(over.status, 400);
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"keep":1}');
    assert.deepEqual(over.json, { error: BAD });
  }));

test('the first save of the day makes its backup; later saves change data.json only', () =>
  withHost(async (host) => {
    assert.deepEqual((await host.api('/api/backups')).json, [], 'no backups folder yet');
    await host.api('/api/data', '{"first": 1.0}');
    await host.api('/api/data', '{"second":2}');
    await host.api('/api/draft', '{"draft":3}');
    const backup = configDir(host.home, 'backups', `data-${today()}.json`);
    assert.equal(slurp(backup), '{"first": 1.0}');
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"second":2}');
    assert.deepEqual(fs.readdirSync(configDir(host.home, 'backups')), [`data-${today()}.json`]);
    const [listed] = (await host.api('/api/backups')).json;
    assert.deepEqual(listed, { day: today(), size: 14, time: writtenAt(backup), designs: [] });
  }));

test('forty daily backups are kept, oldest dropped first, other names left alone', () =>
  withHost(async (host) => {
    fs.mkdirSync(configDir(host.home, 'backups'), { recursive: true });
    const seeded = [];
    for (let i = 0; i < 39; i++) {
      const d = new Date(Date.UTC(2001, 0, 1 + i * 3));
      seeded.push(`data-${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}.json`);
    }
    for (const n of [...seeded, 'data-old.txt', 'notes.txt', 'backup.json']) {
      fs.writeFileSync(configDir(host.home, 'backups', n), '{}');
    }
    fs.mkdirSync(configDir(host.home, 'backups', 'keep-me'));
    assert.equal((await host.api('/api/data', '{"new":true}')).status, 200);

    const names = dataNames(host);
    assert.equal(names.length, 40);
    assert.equal(names.includes(seeded[0]), false, 'the oldest went');
    assert.ok(names.includes(seeded[1]) && names.includes('data-old.txt') && names.includes(`data-${today()}.json`));
    for (const other of ['notes.txt', 'backup.json', 'keep-me']) {
      assert.ok(fs.existsSync(configDir(host.home, 'backups', other)), other);
    }
    // Listed: only data-*.json, newest first.
    const list = (await host.api('/api/backups')).json;
    const want = [`data-${today()}.json`, ...seeded.slice(1).reverse()].map((n) => n.slice(5, -5));
    assert.deepEqual(list.map((b) => b.day), want);
    assert.deepEqual(list[0], { day: today(), size: 12, time: writtenAt(configDir(host.home, 'backups', `data-${today()}.json`)), designs: [] });
    assert.equal(list[1].size, 2);
  }));

test('reading a backup gives its JSON value; anything wrong is "not found"', () =>
  withHost(async (host) => {
    const dir = configDir(host.home, 'backups');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'data-2024-01-02.json'), '{"a": 1.50, "b":[1e2]}');
    // Valid JSON under names outside the form: found only if the disk were asked.
    fs.writeFileSync(path.join(dir, 'data-2024-5-01.json'), '{"touched":true}');
    fs.writeFileSync(path.join(dir, 'data- 2024-01-02.json'), '{"touched":true}');
    fs.writeFileSync(path.join(dir, 'data-2024-01-02x.json'), '{"touched":true}');
    fs.writeFileSync(path.join(dir, 'data-2024-01-03.json'), '{"cut": [1, 2');
    fs.writeFileSync(path.join(dir, 'data-2024-01-06.json'), '{} {}');
    fs.mkdirSync(path.join(dir, 'data-2024-01-04.json'));

    const ok = await host.api('/api/backupread', { day: '2024-01-02' });
    assert.equal(ok.status, 200);
    assert.equal(ok.text, '{"a":1.50,"b":[1e2]}\n');
    assert.equal((await host.api('/api/backupread', '{"Day":"2024-01-02"}')).status, 200);

    const refused = [
      { day: '2024-5-01' }, { day: ' 2024-01-02' }, { day: '2024-01-02x' }, { day: '2024-01-02\n' },
      { day: '٢٠٢٤-٠١-٠٢' }, { day: '../backups/data-2024-01-02' }, { day: '2024-01-03' },
      { day: '2024-01-04' }, { day: '2024-01-05' }, { day: '2024-01-06' }, { day: 20240102 },
      { day: null }, {}, [], 'nope', '', 'null',
    ];
    for (const body of refused) {
      const r = await host.api('/api/backupread', typeof body === 'string' ? body : body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.deepEqual(r.json, { error: NOT_FOUND }, JSON.stringify(body));
    }
  }));

test('each backup is listed with the time it was written and its designs by name and kind', () =>
  withHost(async (host) => {
    const dir = configDir(host.home, 'backups');
    fs.mkdirSync(dir, { recursive: true });
    const logo = 'data:image/png;base64,' + 'A'.repeat(200000);
    const designs = [
      { id: 'a', name: 'כרטיס של משה', kind: 'card', logo, custom: { cols: 2 } },
      { id: 'b', name: 'ריבה', kind: 'jar' },
      { id: 'c', name: 7, kind: ['x'] },
      'not a design',
    ];
    const written = [
      ['data-2026-12-31.json', JSON.stringify({ v: 1, designs, cur: 'b' }), Date.UTC(2026, 11, 31, 7, 14, 5, 250)],
      ['data-2027-01-01.json', JSON.stringify({ v: 1, designs: Array.from({ length: 85 }, (_, i) => ({ name: 'd' + i })) }), Date.UTC(2027, 0, 1, 6, 0)],
      ['data-2026-12-30.json', '{"designs": {"a": 1}}', Date.UTC(2026, 11, 30)],
      ['data-2026-12-29.json', '{"designs": [', Date.UTC(2026, 11, 29)],
    ];
    for (const [name, text, time] of written) {
      fs.writeFileSync(path.join(dir, name), text);
      fs.utimesSync(path.join(dir, name), time / 1000, time / 1000);
    }
    const list = (await host.api('/api/backups')).json;
    assert.deepEqual(list.map((b) => [b.day, b.time]), written.map(([n, , t]) => [n.slice(5, -5), t])
      .sort((a, b) => (a[0] < b[0] ? 1 : -1)));
    const byDay = Object.fromEntries(list.map((b) => [b.day, b.designs]));
    assert.deepEqual(byDay['2026-12-31'], [
      { name: 'כרטיס של משה', kind: 'card' }, { name: 'ריבה', kind: 'jar' }, { name: '', kind: '' }, { name: '', kind: '' },
    ]);
    // As many as a document keeps.
    assert.deepEqual(byDay['2027-01-01'].map((d) => d.name), Array.from({ length: 80 }, (_, i) => 'd' + i));
    assert.deepEqual(byDay['2026-12-30'], []);
    assert.deepEqual(byDay['2026-12-29'], [], 'a damaged backup has no designs to offer');
  }));

test('backup files in the output folder are listed newest first and read back by name, and nothing else is', () =>
  withHost(async (host) => {
    const out = outputDir(host.home);
    fs.mkdirSync(out, { recursive: true });
    const files = [
      ['גיבוי מדבקות.lovanta', '\ufeff{"v":1,"designs":[{"name":"משלוחים","kind":"ship"}]}', Date.UTC(2027, 0, 1, 7, 14)],
      ['old.LOVANTA', '{"designs":[]}', Date.UTC(2026, 5, 1)],
      ['broken.lovanta', '{"designs":[', Date.UTC(2026, 11, 1)],
      ['notes.txt', '{}', Date.UTC(2027, 0, 1, 8)],
    ];
    for (const [name, text, time] of files) {
      fs.writeFileSync(path.join(out, name), text);
      fs.utimesSync(path.join(out, name), time / 1000, time / 1000);
    }
    fs.mkdirSync(path.join(out, 'folder.lovanta'));
    fs.writeFileSync(path.join(host.home, 'outside.lovanta'), '{"designs":[{"name":"secret"}]}');
    fs.symlinkSync(path.join(host.home, 'outside.lovanta'), path.join(out, 'link.lovanta'));
    fs.rmSync(path.join(host.home, 'outside.lovanta'));

    const list = (await host.api('/api/backupfiles')).json;
    assert.deepEqual(list, [
      { file: 'גיבוי מדבקות.lovanta', size: Buffer.byteLength(files[0][1]), time: files[0][2], designs: [{ name: 'משלוחים', kind: 'ship' }] },
      { file: 'old.LOVANTA', size: 14, time: files[1][2], designs: [] },
    ]);
    const read = await host.api('/api/backupread', { file: 'גיבוי מדבקות.lovanta' });
    assert.equal(read.status, 200, read.text);
    assert.deepEqual(read.json, { v: 1, designs: [{ name: 'משלוחים', kind: 'ship' }] });

    for (const away of [host.home, path.dirname(out)]) fs.writeFileSync(path.join(away, 'away.lovanta'), '{"away":1}');
    for (const file of ['broken.lovanta', 'notes.txt', 'folder.lovanta', 'link.lovanta', '../away.lovanta', '..\\away.lovanta',
      path.join(host.home, 'away.lovanta'), '.lovanta', 'missing.lovanta', 7, null]) {
      const r = await host.api('/api/backupread', { file });
      assert.deepEqual(r.json, { error: NOT_FOUND }, String(file));
    }
    // A day and a file: the file is read.
    assert.deepEqual((await host.api('/api/backupread', { file: 'old.LOVANTA', day: '2024-01-01' })).json, { designs: [] });
  }));

test('backup files hold the data member exactly, under free clean names', () =>
  withHost(async (host) => {
    const body = '{"name":"גיבוי","data":{ "x": 1.50, "s": "<b>" }}';
    const first = await host.api('/api/backupfile', body);
    const second = await host.api('/api/backupfile', body);
    assert.deepEqual(first.json, { path: outputDir(host.home, 'גיבוי.lovanta') });
    assert.deepEqual(second.json, { path: outputDir(host.home, 'גיבוי (2).lovanta') });
    assert.equal(slurp(first.json.path), '{ "x": 1.50, "s": "<b>" }');
    assert.equal(slurp(second.json.path), '{ "x": 1.50, "s": "<b>" }');
    assert.equal(fs.statSync(first.json.path).mode & 0o777, 0o600);
    // The file is shown selected: the file manager over D-Bus (the stub
    // refuses), then the folder.
    await waitUntil(() => opened(host).length >= 2);
    const gdbus = host.launches().filter((l) => l.prog === 'gdbus');
    assert.ok(gdbus.some((l) => l.args.join(' ').includes('.lovanta')), JSON.stringify(gdbus));
    assert.deepEqual(opened(host),
      [outputDir(host.home), outputDir(host.home)]);

    const names = [
      { body: { name: '\u0001\u0002\u001f', data: 1 }, file: 'Pelmora.lovanta', content: '1' },
      { body: { name: '../../etc/passwd', data: 1 }, file: '.. .. etc passwd.lovanta', content: '1' },
      { body: { name: '..', data: 1 }, file: 'Pelmora.lovanta', content: '1' },
      { body: { name: 'x'.repeat(10000), data: 1 }, file: 'x'.repeat(60) + '.lovanta', content: '1' },
      { body: { name: 'CON', data: 1 }, file: 'CON_.lovanta', content: '1' },
      { body: { name: 'nul.txt', data: 1 }, file: 'nul_.txt.lovanta', content: '1' },
      { body: { name: '  Report: 2024/05  ', data: 1 }, file: 'Report 2024 05.lovanta', content: '1' },
      { body: { name: null, data: null }, file: 'Pelmora.lovanta', content: 'null' },
      { body: { data: [] }, file: 'Pelmora.lovanta', content: '[]' },
      { body: { name: 'empty' }, file: 'empty.lovanta', content: '' },
    ];
    for (const c of names) {
      fs.rmSync(outputDir(host.home), { recursive: true, force: true });
      const r = await host.api('/api/backupfile', c.body);
      assert.deepEqual(r.json, { path: outputDir(host.home, c.file) }, JSON.stringify(c.body).slice(0, 40));
      assert.deepEqual(fs.readdirSync(outputDir(host.home)), [c.file]);
      assert.equal(slurp(r.json.path), c.content);
    }

    // A file where the output folder belongs: the write fails and says so.
    fs.rmSync(outputDir(host.home), { recursive: true, force: true });
    fs.writeFileSync(outputDir(host.home), 'user file');
    assert.deepEqual((await host.api('/api/backupfile', { name: 'a', data: 1 })).json, { error: FAILED });
    assert.equal(slurp(outputDir(host.home)), 'user file');

  }));

test('a damaged data.json is told from a missing one, never replaced in place, and a byte-order mark is read past', () =>
  withHost(async (host) => {
    fs.mkdirSync(configDir(host.home), { recursive: true });
    const file = configDir(host.home, 'data.json');
    const whole = '{"v":1,"designs":[{"kind":"card","name":"שלי"}],"cur":0}';
    const cases = [
      { name: 'missing', bytes: null, data: null, problem: null },
      { name: 'whole', bytes: whole, data: JSON.parse(whole), problem: null },
      { name: 'a byte-order mark first, as Notepad writes', bytes: '\ufeff' + whole, data: JSON.parse(whole), problem: null },
      { name: 'its last byte cut off', bytes: whole.slice(0, -1), data: null, problem: { reason: 'damaged' } },
      { name: 'empty', bytes: '', data: null, problem: { reason: 'damaged' } },
      { name: 'a folder in its place', bytes: 'dir', data: null, problem: { reason: 'unreadable' } },
    ];
    for (const c of cases) {
      fs.rmSync(file, { recursive: true, force: true });
      if (c.bytes === 'dir') fs.mkdirSync(file);
      else if (c.bytes !== null) fs.writeFileSync(file, c.bytes);
      const st = (await host.api('/api/state')).json;
      assert.deepEqual(st.data, c.data, c.name);
      const problem = st.dataProblem && { reason: st.dataProblem.reason };
      assert.deepEqual(problem, c.problem, c.name);
    }
  }));

test('before a save replaces a damaged data.json, the damaged file is moved aside under a dated name', async () => {
  for (const damaged of ['{"v":1,"designs":[{"kind":"card","name":"שלי"}],"cur":', '\ufeff{"v":1']) {
    await withHost(async (host) => {
      fs.mkdirSync(configDir(host.home), { recursive: true });
      fs.writeFileSync(configDir(host.home, 'data.json'), damaged);
      assert.deepEqual((await host.api('/api/data', '{"v":1,"designs":[],"cur":0}')).json, { ok: true });
      assert.equal(slurp(configDir(host.home, 'data.json')), '{"v":1,"designs":[],"cur":0}');
      const aside = fs.readdirSync(configDir(host.home)).filter((n) => /^data-damaged-\d{4}-\d{2}-\d{2}-\d{6}\.json$/.test(n));
      assert.equal(aside.length, 1, fs.readdirSync(configDir(host.home)).join(' '));
      assert.equal(slurp(configDir(host.home, aside[0])), damaged, 'kept byte for byte');
      // Later saves replace data.json as ever and leave the damaged file alone.
      await host.api('/api/data', '{"v":1,"designs":[],"cur":1}');
      assert.deepEqual(fs.readdirSync(configDir(host.home)).filter((n) => n.startsWith('data-damaged-')), aside);
    });
  }
});

test('a cut-short document reads as null and a broken prefs.json as the defaults', () =>
  withHost(async (host) => {
    fs.mkdirSync(configDir(host.home), { recursive: true });
    fs.writeFileSync(configDir(host.home, 'data.json'), '{"v":1,"designs":[{"kind":"card"');
    fs.writeFileSync(configDir(host.home, 'draft.json'), '{"a":1} trailing');
    const prefsCases = [
      { file: '{"accepted":tru', prefs: { accepted: false } },
      { file: '', prefs: { accepted: false } },
      { file: '{"accepted":true,"seen":null}', prefs: { accepted: true } },
      { file: '{"accepted":"yes","seen":{"a":true}}', prefs: { accepted: false, seen: { a: true } } },
      { file: '{"accepted":true,"seen":{},"theme":"dark"}', prefs: { accepted: true } },
    ];
    for (const c of prefsCases) {
      fs.writeFileSync(configDir(host.home, 'prefs.json'), c.file);
      const r = await host.api('/api/state');
      assert.equal(r.status, 200);
      assert.deepEqual(r.json.prefs, c.prefs, c.file);
      assert.equal(r.json.data, null);
      assert.equal(r.json.draft, null);
      assert.equal(slurp(configDir(host.home, 'prefs.json')), c.file, 'reading repairs nothing');
    }
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"v":1,"designs":[{"kind":"card"');
  }));

test('accepting the terms keeps the seen marks and writes the exact file form', () =>
  withHost(async (host) => {
    assert.deepEqual((await host.api('/api/accept', {})).json, { ok: true });
    assert.equal(slurp(configDir(host.home, 'prefs.json')), '{\n "accepted": true\n}');

    fs.writeFileSync(configDir(host.home, 'prefs.json'), '{"seen":{"b":true,"a":true,"c":false},"extra":1}');
    assert.deepEqual((await host.api('/api/accept')).json, { ok: true }, 'the body is not read');
    const want = '{\n "accepted": true,\n "seen": {\n  "a": true,\n  "b": true,\n  "c": false\n }\n}';
    assert.equal(slurp(configDir(host.home, 'prefs.json')), want);
    assert.equal((await host.api('/api/accept', 'not json')).status, 200);
    assert.equal(slurp(configDir(host.home, 'prefs.json')), want, 'twice: the same file');
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true, seen: { a: true, b: true, c: false } });
    assert.deepEqual(tmpNames(host), []);
  }));

test('the user\'s own sheets are kept in the preferences by name: saved, replaced, removed, and kept by the other marks', () =>
  withHost(async (host) => {
    const prefs = () => JSON.parse(slurp(configDir(host.home, 'prefs.json')));
    const shop = { name: 'המדבקות של הדפוס', cols: 3, rows: 7, w: 63.5, h: 38.1, top: 15.15, side: 7.2, gx: 2.5, gy: 0, round: false };
    const jar = { name: 'צנצנות', cols: 4, rows: 6, w: 40, h: 40, top: 19, side: 15, gx: 5, gy: 5, round: true };
    // Preferences written before sheets were kept read as they did, with no sheets.
    fs.mkdirSync(configDir(host.home), { recursive: true });
    fs.writeFileSync(configDir(host.home, 'prefs.json'), '{"accepted":true,"seen":{"a":true}}');
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true, seen: { a: true } });

    assert.deepEqual((await host.api('/api/sheet', { sheet: shop })).json, { sheets: [shop] });
    assert.deepEqual((await host.api('/api/sheet', { sheet: jar })).json, { sheets: [shop, jar] });
    const moved = Object.assign({}, shop, { top: 16 });
    assert.deepEqual((await host.api('/api/sheet', { sheet: moved })).json, { sheets: [moved, jar] }, 'the same name: replaced in place');
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true, seen: { a: true }, sheets: [moved, jar] });
    // Marking an announcement seen and accepting the terms keep the sheets.
    await host.api('/api/adseen', { id: 'b' });
    await host.api('/api/accept', {});
    assert.deepEqual(prefs(), { accepted: true, seen: { a: true, b: true }, sheets: [moved, jar] });

    assert.deepEqual((await host.api('/api/sheet', { remove: shop.name })).json, { sheets: [jar] });
    assert.deepEqual((await host.api('/api/sheet', { remove: 'no such sheet' })).json, { sheets: [jar] });

    const refused = [
      {}, { sheet: null }, { sheet: 'x' }, { sheet: Object.assign({}, jar, { name: '' }) },
      { sheet: Object.assign({}, jar, { name: ' ' }) }, { sheet: Object.assign({}, jar, { name: 'x'.repeat(201) }) },
      { sheet: Object.assign({}, jar, { w: '40' }) }, { sheet: Object.assign({}, jar, { round: 'yes' }) },
      { sheet: { name: 'no measures' } }, { remove: 7 }, 'not json',
    ];
    for (const body of refused) {
      assert.deepEqual((await host.api('/api/sheet', body)).json, { error: BAD }, JSON.stringify(body));
    }
    assert.deepEqual(prefs().sheets, [jar], 'refusals change nothing');

    // Up to fifty; the fifty-first is refused and said why, and replacing one still works.
    for (let i = prefs().sheets.length; i < 50; i++) await host.api('/api/sheet', { sheet: Object.assign({}, jar, { name: 'גיליון ' + i }) });
    const full = await host.api('/api/sheet', { sheet: Object.assign({}, jar, { name: 'one more' }) });
    assert.equal(full.status, 400);
    assert.match(full.json.error, /^אפשר לשמור עד 50 גיליונות/);
    assert.equal(prefs().sheets.length, 50);
    assert.equal((await host.api('/api/sheet', { sheet: Object.assign({}, jar, { cols: 2 }) })).json.sheets[0].cols, 2);
    assert.deepEqual(tmpNames(host), []);
  }));

test('the printer\'s offset is kept once in the preferences, in tenths within 10 mm, beside the other marks', () =>
  withHost(async (host) => {
    const prefs = () => JSON.parse(slurp(configDir(host.home, 'prefs.json')));
    // Preferences of earlier versions read as they did: no offset.
    fs.mkdirSync(configDir(host.home), { recursive: true });
    fs.writeFileSync(configDir(host.home, 'prefs.json'), '{"accepted":true,"seen":{"a":true}}');
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true, seen: { a: true } });

    assert.deepEqual((await host.api('/api/printer', { dx: -0.8, dy: 1.26 })).json, { printer: { dx: -0.8, dy: 1.3 } });
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true, seen: { a: true }, printer: { dx: -0.8, dy: 1.3 } });
    await host.api('/api/adseen', { id: 'b' });
    assert.deepEqual(prefs(), { accepted: true, seen: { a: true, b: true }, printer: { dx: -0.8, dy: 1.3 } });

    for (const body of [{}, { dx: 1 }, { dx: '1', dy: 0 }, { dx: 10.5, dy: 0 }, { dx: 0, dy: -11 }, [1, 2], 'not json']) {
      assert.deepEqual((await host.api('/api/printer', body)).json, { error: BAD }, JSON.stringify(body));
    }
    assert.deepEqual(prefs().printer, { dx: -0.8, dy: 1.3 }, 'refusals change nothing');
    // Back to zero: the member leaves the file.
    assert.deepEqual((await host.api('/api/printer', { dx: 0, dy: 0 })).json, { printer: { dx: 0, dy: 0 } });
    assert.deepEqual(prefs(), { accepted: true, seen: { a: true, b: true } });
    assert.deepEqual(tmpNames(host), []);
  }));

// A host whose home is a small file system of its own (a tmpfs in a mount
// namespace of the host's), so that the disk can really be filled.
const smallDisk = {
  prefix: ['/usr/bin/unshare', '--mount', '--propagation', 'private', '/bin/sh', '-c',
    '/bin/mount -t tmpfs -o size=2m tmpfs "$HOME" && exec "$0" "$@"'],
};
// The host's view of a path inside its own mount namespace.
const inHost = (host, p) => path.join(`/proc/${host.proc.pid}/root`, p);

// The log's lines, each with its UTC time.
function logLines(file) {
  const lines = fs.existsSync(file) ? slurp(file).split('\n').filter(Boolean) : [];
  for (const l of lines) assert.match(l, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /);
  return lines;
}

// Fills the host's disk; `room` bytes are given back, for the log's few lines.
function fillDisk(host, room = 0) {
  const filler = inHost(host, path.join(host.home, 'filler'));
  const reserve = inHost(host, path.join(host.home, 'reserve'));
  if (room) fs.writeFileSync(reserve, Buffer.alloc(room));
  const fd = fs.openSync(filler, 'w');
  const chunk = Buffer.alloc(64 * 1024, 1);
  try {
    for (;;) fs.writeSync(fd, chunk);
  } catch (e) {
    assert.equal(e.code, 'ENOSPC');
  } finally {
    fs.closeSync(fd);
  }
  if (room) fs.rmSync(reserve);
  return () => fs.rmSync(filler);
}

test('saves on a full disk fail in Hebrew, leave the old files whole and no temporary file behind, and log why', () =>
  withHost(async (host) => {
    const file = (name) => inHost(host, configDir(host.home, name));
    await host.api('/api/data', '{"old":"data"}');
    await host.api('/api/draft', '{"old":"draft"}');
    await host.api('/api/accept');
    const before = slurp(file('prefs.json'));
    const free = fillDisk(host, 64 * 1024);
    const big = JSON.stringify({ pad: 'DOCUMENT-TEXT-'.repeat(25000) });
    const cases = [['/api/data', 'השמירה לא הצליחה: הדיסק מלא. פנו מקום בדיסק ונסו שוב.'], ['/api/draft', FAILED]];
    for (const [route, message] of cases) {
      const r = await host.api(route, big);
      assert.equal(r.status, 400, route);
      // The sentence alone: neither the system's words nor a path.
      assert.deepEqual(r.json, { error: message }, route);
      const line = logLines(file('pelmora.log')).find((l) => l.includes(` ${route}: `));
      assert.ok(line, route);
      assert.match(line, /No space left on device/);
      assert.ok(line.endsWith(` (shown: ${message})`), line);
    }
    const log = slurp(file('pelmora.log'));
    assert.ok(!log.includes(host.token), 'the run token stays out of the log');
    assert.ok(!log.includes('DOCUMENT-TEXT'), 'the document stays out of the log');
    assert.equal(slurp(file('data.json')), '{"old":"data"}');
    assert.equal(slurp(file('draft.json')), '{"old":"draft"}');
    assert.equal(slurp(file('prefs.json')), before);
    assert.deepEqual(fs.readdirSync(inHost(host, configDir(host.home))).filter((n) => n.endsWith('.tmp')), []);
    free();
    assert.deepEqual((await host.api('/api/data', big)).json, { ok: true }, 'with room again it saves');
    assert.equal(slurp(file('data.json')), big);
  }, smallDisk));

test('a save whose rename fails removes its temporary file; a backup that cannot be made does not fail the save', () =>
  withHost(async (host) => {
    await host.api('/api/accept');
    await host.api('/api/data', '{"v":0}');  // data.json is now this host's own
    fs.rmSync(configDir(host.home, 'data.json'));
    const before = slurp(configDir(host.home, 'prefs.json'));
    // A folder in the way of each target: the rename fails.
    for (const name of ['data.json', 'draft.json', 'prefs.json.keep']) {
      fs.mkdirSync(configDir(host.home, name, 'in-the-way'), { recursive: true });
    }
    fs.renameSync(configDir(host.home, 'prefs.json'), configDir(host.home, 'prefs.json.was'));
    fs.renameSync(configDir(host.home, 'prefs.json.keep'), configDir(host.home, 'prefs.json'));
    // Each answers its sentence; the log names the file that failed.
    for (const [route, named] of [['/api/data', 'data.json'], ['/api/draft', 'draft.json'], ['/api/accept', 'prefs.json']]) {
      const r = await host.api(route, '{"new":1}');
      assert.equal(r.status, 400, route);
      assert.deepEqual(r.json, { error: FAILED }, route);
      const line = logLines(configDir(host.home, 'pelmora.log')).find((l) => l.includes(` ${route}: `));
      assert.ok(line && line.includes(named), `${route}: ${line}`);
    }
    assert.deepEqual(tmpNames(host), []);
    fs.rmSync(configDir(host.home, 'prefs.json'), { recursive: true });
    fs.renameSync(configDir(host.home, 'prefs.json.was'), configDir(host.home, 'prefs.json'));
    assert.equal(slurp(configDir(host.home, 'prefs.json')), before);

    fs.rmSync(configDir(host.home, 'data.json'), { recursive: true });
    fs.rmSync(configDir(host.home, 'backups'), { recursive: true, force: true });
    fs.writeFileSync(configDir(host.home, 'backups'), 'not a folder');
    assert.deepEqual((await host.api('/api/data', '{"new":2}')).json, { ok: true });
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"new":2}');
    assert.ok(logLines(configDir(host.home, 'pelmora.log')).some((l) => l.includes(' daily backup not written: ')));
    assert.deepEqual((await host.api('/api/backups')).json, []);
  }));


test('a start removes the temporary files and half-made exports a dead run left, only ours and only old ones, and logs how many', async () => {
  const { tmpDir } = require('./lib/host');
  const home = tmpDir('pelmora-leftovers-');
  const cfg = (...p) => configDir(home, ...p);
  const out = (...p) => path.join(outputDir(home), ...p);
  const exp = (...p) => path.join(home, '.cache', 'KorvidLabels', 'exports', ...p);
  fs.mkdirSync(cfg('backups'), { recursive: true });
  fs.mkdirSync(out(), { recursive: true });
  fs.mkdirSync(exp(), { recursive: true });
  const hourAgo = new Date(Date.now() - 3600e3);
  // [file, aged an hour, removed]
  const cases = [
    [cfg('data.json.0123456789abcdef.tmp'), true, true],
    [cfg('prefs.json.1111111111111111.tmp'), true, true],
    [cfg('backups', 'data-2026-12-31.json.2222222222222222.tmp'), true, true],
    [out('תוויות.pdf.part.pdf'), true, true],
    [out('תוויות (2).pdf.part.pdf.3333333333333333.tmp'), true, true],
    [exp('export.part'), true, true],
    [exp('export (2).part.6666666666666666.tmp'), true, true],
    // Written a moment ago: a running copy may still be writing it.
    [cfg('data.json.4444444444444444.tmp'), false, false],
    [out('שמות.pdf.part.pdf'), false, false],
    [exp('export (3).part'), false, false],
    // Not our names, or the user's own files.
    [cfg('notes.tmp'), true, false],
    [cfg('data.json'), true, false],
    [out('תוויות.pdf'), true, false],
    [out('list.csv.5555555555555555.tmp'), true, false],
    [exp('notes.txt'), true, false],
  ];
  for (const [file, aged] of cases) {
    fs.writeFileSync(file, file.endsWith('data.json') ? '{"v":1}' : 'x'.repeat(1000));
    if (aged) fs.utimesSync(file, hourAgo, hourAgo);
  }
  const host = await startHost({ home, browser: 'stub' });
  try {
    const log = cfg('pelmora.log');
    const line = await waitUntil(() => fs.existsSync(log) && /removed \d+ temporary files.*/.exec(fs.readFileSync(log, 'utf8')));
    assert.equal(line[0], 'removed 7 temporary files (7 KB) left by an earlier run');
    for (const [file, , removed] of cases) assert.equal(fs.existsSync(file), !removed, path.basename(file));
    assert.equal((await host.api('/api/state')).json.data.v, 1);
  } finally {
    await host.stop();
  }
});

test('a FIFO in the place of data.json ties up nothing: every state is answered, and the next save replaces it', () =>
  withHost(async (host) => {
    await host.api('/api/data', '{"v":1}');
    fs.rmSync(configDir(host.home, 'data.json'));
    require('node:child_process').execFileSync('mkfifo', [configDir(host.home, 'data.json')]);
    // More readers at once than the host has workers.
    const states = await Promise.all(Array.from({ length: 24 }, () => host.api('/api/state')));
    for (const r of states) {
      assert.equal(r.status, 200, r.text);
      assert.deepEqual(r.json.dataProblem, { reason: 'unreadable', detail: 'not a regular file' });
    }
    assert.deepEqual((await host.api('/api/data', '{"v":2}')).json, { ok: true });
    assert.ok(fs.statSync(configDir(host.home, 'data.json')).isFile());
    assert.equal(slurp(configDir(host.home, 'data.json')), '{"v":2}');
  }));

test('the log names folders by their kind and the names the user typed by a digest; the page gets no path', () =>
  withHost(async (host) => {
    // Files for the user cannot be made: a file holds the output folder's name.
    fs.mkdirSync(path.dirname(outputDir(host.home)), { recursive: true });
    fs.writeFileSync(outputDir(host.home), 'in the way');
    const typed = 'חשבונית של דנה';
    for (const [route, body] of [['/api/backupfile', { name: typed, data: { v: 1 } }], ['/api/csv', { name: typed, text: 'a,b' }]]) {
      const r = await host.api(route, body);
      assert.deepEqual(r.json, { error: FAILED }, route);
    }
    // A folder in the place of data.json: the page hears why, without a path.
    fs.rmSync(configDir(host.home, 'data.json'), { force: true });
    fs.mkdirSync(configDir(host.home, 'data.json'));
    const st = await host.api('/api/state');
    assert.deepEqual(st.json.dataProblem, { reason: 'unreadable', detail: 'not a regular file' });
    const log = slurp(configDir(host.home, 'pelmora.log'));
    const lines = logLines(configDir(host.home, 'pelmora.log'));
    assert.equal(lines.filter((l) => /\/api\/(backupfile|csv): .*\[home\]\/[0-9a-f]{8}/.test(l)).length, 2, log);
    assert.ok(!log.includes(host.home), log);
    assert.ok(!log.includes(typed), log);
    assert.ok(!log.includes(path.basename(host.home)), 'nor the home folder\'s own name');
  }));
