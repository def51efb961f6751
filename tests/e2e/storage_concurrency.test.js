'use strict';
// Many saves at once while windows read the start-up state: every request is
// answered, every read after the first saves holds a whole document that was
// sent (a torn or half-written file reads as null with a reason, and counts as
// a failure), and one backup is made.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startHost, configDir } = require('./lib/host');


// A distinct document of some size; integers only, so that its compact text is
// what JSON.stringify gives back after parsing.
function documentFor(writer, round) {
  const filler = 'x'.repeat(((writer * 7 + round * 13) % 20) * 10000);
  return JSON.stringify({ v: 1, writer, round, designs: [{ kind: 'card', filler }] });
}

test('concurrent data and draft saves with readers: whole documents only, one backup', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    const WRITERS = 16;
    const ROUNDS = 6;
    const sent = new Set();
    for (let w = 0; w < WRITERS; w++) for (let r = 0; r < ROUNDS; r++) sent.add(documentFor(w, r));

    // Both files exist before the race starts, so that from here on a null
    // document can only be a file that was caught half-written.
    for (const route of ['/api/data', '/api/draft']) {
      const first = await host.api(route, documentFor(0, 0));
      assert.equal(first.status, 200, first.text);
    }

    let writing = true;
    const failures = [];
    const seenStates = { data: 0, draft: 0, reads: 0 };
    const writer = async (w, route) => {
      for (let r = 0; r < ROUNDS; r++) {
        const res = await host.api(route, documentFor(w, r));
        if (res.status !== 200) failures.push(`${route} ${w}/${r}: ${res.status} ${res.text}`);
      }
    };
    const reader = async () => {
      while (writing) {
        const res = await host.api('/api/state');
        seenStates.reads++;
        if (res.status !== 200 || !res.json) {
          failures.push(`state: ${res.status} ${res.text.slice(0, 80)}`);
          continue;
        }
        if (res.json.dataProblem !== null) {
          failures.push(`state data: ${JSON.stringify(res.json.dataProblem)}`);
        }
        for (const key of ['data', 'draft']) {
          const doc = res.json[key];
          if (doc === null) failures.push(`state ${key}: null (a file caught half-written)`);
          else if (!sent.has(JSON.stringify(doc))) failures.push(`state ${key}: a document never sent`);
          else seenStates[key]++;
        }
      }
    };

    const writers = [];
    for (let w = 0; w < WRITERS; w++) {
      writers.push(writer(w, '/api/data'));
      if (w < 12) writers.push(writer(w, '/api/draft'));
    }
    const readers = [reader(), reader(), reader(), reader()];
    await Promise.all(writers);
    writing = false;
    await Promise.all(readers);

    assert.deepEqual(failures.slice(0, 20), [], `${failures.length} failures in ${seenStates.reads} reads`);
    assert.ok(seenStates.reads > 0);
    assert.ok(sent.has(fs.readFileSync(configDir(host.home, 'data.json'), 'utf8')), 'data.json is one whole sent document');
    assert.ok(sent.has(fs.readFileSync(configDir(host.home, 'draft.json'), 'utf8')), 'draft.json is one whole sent document');
    const backups = fs.readdirSync(configDir(host.home, 'backups'));
    assert.equal(backups.length, 1, backups.join(' '));
    assert.ok(sent.has(fs.readFileSync(configDir(host.home, 'backups', backups[0]), 'utf8')));
    assert.equal((await host.api('/api/backups')).json.length, 1);
    assert.deepEqual(fs.readdirSync(configDir(host.home)).filter((n) => n.endsWith('.tmp')), []);
  } finally {
    await host.stop();
  }
});
