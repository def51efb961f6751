'use strict';
// CSV export and the folder command.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startHost, waitUntil, outputDir, opened } = require('./lib/host');

// stop() also waits until the port is free for the next test's host.
const stop = (host) => host.stop();

const BOM = Buffer.from([0xef, 0xbb, 0xbf]);


test('a CSV file is the byte-order mark and then the text, byte for byte', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    const cases = [
      { name: 'empty', text: '', file: 'empty.csv' },
      { name: 'crlf', text: 'a,b\r\n"c\r\nd",e\r\n', file: 'crlf.csv' },
      { name: 'lf', text: 'a;b\nשלום;עולם', file: 'lf.csv' },
      { name: 'bom', text: '\ufeffa,b', file: 'bom.csv' },
      { name: 'רשימה: 1/2', text: 'x', file: 'רשימה 1 2.csv' },
      { name: undefined, text: 'x', file: 'Pelmora.csv' },
    ];
    for (const c of cases) {
      const r = await host.api('/api/csv', { name: c.name, text: c.text });
      assert.equal(r.status, 200, r.text);
      const file = path.join(outputDir(host.home), c.file);
      assert.deepEqual(r.json, { path: file });
      assert.deepEqual(fs.readFileSync(file), Buffer.concat([BOM, Buffer.from(c.text, 'utf8')]), c.name);
      assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    }
    assert.equal(fs.statSync(path.join(outputDir(host.home), 'empty.csv')).size, 3);
    assert.ok(fs.readFileSync(path.join(outputDir(host.home), 'bom.csv')).subarray(0, 6).equals(Buffer.concat([BOM, BOM])));
    await waitUntil(() => opened(host).length >= cases.length);
    assert.deepEqual(opened(host).sort(), cases.map((c) => path.join(outputDir(host.home), c.file)).sort());
  } finally {
    await stop(host);
  }
});

test('CSV exports under one name never overwrite each other', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    const first = await host.api('/api/csv', { name: 'list', text: 'one' });
    const second = await host.api('/api/csv', { name: 'list', text: 'two' });
    assert.equal(first.json.path, path.join(outputDir(host.home), 'list.csv'));
    assert.equal(second.json.path, path.join(outputDir(host.home), 'list (2).csv'));
    assert.equal(fs.readFileSync(first.json.path, 'utf8'), '\ufeffone');
    assert.equal(fs.readFileSync(second.json.path, 'utf8'), '\ufefftwo');
  } finally {
    await stop(host);
  }
});

test('CSV requests that are not valid, or cannot be written, say so', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    for (const body of [{ name: 'a', text: 5 }, { name: ['a'], text: '' }, ['x']]) {
      const r = await host.api('/api/csv', body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.deepEqual(r.json, { error: 'המידע שנשלח לא תקין' });
    }
    assert.equal((await host.api('/api/csv')).status, 400);

    // A file standing where the output folder belongs: nothing can be written.
    fs.mkdirSync(path.join(host.home, 'Documents'), { recursive: true });
    fs.rmSync(outputDir(host.home), { recursive: true, force: true });
    fs.writeFileSync(outputDir(host.home), '');
    const r = await host.api('/api/csv', { name: 'a', text: 'b' });
    assert.equal(r.status, 400);
    assert.deepEqual(r.json, { error: 'השמירה לא הצליחה' });
    assert.deepEqual(opened(host), []);
  } finally {
    await stop(host);
  }
});

test('the folder command makes a deleted output folder again and opens it', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    fs.rmSync(outputDir(host.home), { recursive: true, force: true });
    const r = await host.api('/api/folder', {});
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { ok: true });
    assert.ok(fs.statSync(outputDir(host.home)).isDirectory());
    await waitUntil(() => opened(host).length);
    assert.deepEqual(opened(host), [outputDir(host.home)]);
    // Bodiless: GET works the same.
    assert.deepEqual((await host.api('/api/folder')).json, { ok: true });
  } finally {
    await stop(host);
  }
});
