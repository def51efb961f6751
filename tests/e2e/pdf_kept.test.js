'use strict';
// The browser kept between PDF exports: started by the first, used by the next ones over its
// pipes, replaced when it ends, never left behind by the host, and each export's file the
// same true sheet as ever.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, waitUntil, outputDir, configDir, sleep } = require('./lib/host');
const { mediaBoxes, A4_PT, renderGray } = require('./kitpdf');
const { assertQpdfClean } = require('./lib/qpdf');

const CANCELLED = 'שמירת ה-PDF בוטלה.';

const nameDesign = (rows) => ({
  design: { kind: 'name', sheet: 'a65', name: 'שמות', useList: true,
    list: Array.from({ length: rows }, (_, i) => `Label${String(i + 1).padStart(4, '0')}`).join('\n') },
});
const keptProfile = (host) => path.join(host.home, '.cache', 'KorvidLabels', 'print-kept');
// The browser's starts as the launch log has them: kept ones (over the pipe) and runs of
// their own (a file named on the command line).
const keptStarts = (host) => host.launches().filter((l) => l.prog === 'chromium' && l.args.includes('--remote-debugging-pipe'));
const ownRuns = (host) => host.launches().filter((l) => l.prog === 'chromium' && l.args.some((a) => a.startsWith('--print-to-pdf=')));
const log = (host) => {
  const file = configDir(host.home, 'pelmora.log');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
};
// An export that is to succeed: its answer.
const exported = async (host, job) => {
  const r = await host.api('/api/pdf', job);
  assert.equal(r.status, 200, r.text);
  return r;
};
const listing = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);
const exportsDir = (host) => path.join(host.home, '.cache', 'KorvidLabels', 'exports');

// The processes whose command line names the profile folder: the kept browser and its helpers.
function processesOn(profile) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd;
    try {
      cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    } catch (_) { continue; }
    if (cmd.includes(`--user-data-dir=${profile}`)) found.push({ pid: Number(pid), main: !cmd.some((a) => a.startsWith('--type=')) });
  }
  return found;
}
// A process that has ended: gone, or a zombie its parent has not reaped yet, all of its
// threads gone (the last one closes its files).
const ended = (pid) => {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return /^State:\s+Z/m.test(status) && /^Threads:\s+1$/m.test(status);
  } catch (_) { return true; }
};
const keptMain = (host) => processesOn(keptProfile(host)).filter((p) => p.main).map((p) => p.pid);

function assertTrueSheet(file, pages, what) {
  assertQpdfClean(file, what);
  const boxes = mediaBoxes(file);
  assert.equal(boxes.length, pages, what);
  for (const box of boxes) assert.deepEqual(box.map((v) => v.toFixed(3)), [0, 0, ...A4_PT].map((v) => v.toFixed(3)), what);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /^Tagged:\s+no$/m, what);
  assert.match(info, /^Title:\s+שמות$/m, what);
}

test('exports after the first use the same kept browser, each in a context of its own', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    for (const [n, rows, pages] of [[1, 70, 2], [2, 130, 2], [3, 5, 1]]) {
      const r = await exported(host, { name: `kept${n}`, data: nameDesign(rows), parts: [] });
      assertTrueSheet(r.json.path, pages, `export ${n}`);
      const text = execFileSync('pdftotext', [r.json.path, '-'], { encoding: 'utf8' });
      assert.ok(text.includes(`Label${String(rows).padStart(4, '0')}`), `export ${n}: its last label`);
      // The job before left nothing in the page: a label of a longer job is not in a shorter one.
      if (n === 3) assert.ok(!text.includes('Label0006'), 'export 3 holds its own labels only');
    }
    assert.equal(keptStarts(host).length, 1, 'one browser for the three exports');
    assert.deepEqual(ownRuns(host), []);
    assert.doesNotMatch(log(host), /run of its own/);
    assert.equal(keptMain(host).length, 1, 'the kept browser waits for the next export');
  } finally {
    await host.stop();
  }
});

test('a kept browser killed from outside is replaced by the next export', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    await exported(host, { name: 'a', data: nameDesign(3), parts: [] });
    const [pid] = keptMain(host);
    assert.ok(pid, 'the kept browser runs');
    // Killed while it waits, its next page made.
    await sleep(1000);
    process.kill(pid, 'SIGKILL');
    await waitUntil(() => ended(pid));
    const second = await exported(host, { name: 'b', data: nameDesign(3), parts: [] });
    assertTrueSheet(second.json.path, 1, 'after the kill');
    assert.equal(keptStarts(host).length, 2, 'a new browser took the export');
    assert.deepEqual(ownRuns(host), []);
    assert.equal(keptMain(host).length, 1);
    assert.ok(!keptMain(host).includes(pid));
  } finally {
    await host.stop();
  }
});

test('a kept browser that dies during an export: the export is made by a run of its own, and the log says why', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    await exported(host, { name: 'first', data: nameDesign(1), parts: [] });
    const [pid] = keptMain(host);
    // Once the page is laid out (the export knows its pages) the browser prints it, and is
    // killed then.
    const ticket = 'diesmid-0001';
    const reply = host.api('/api/pdf', { name: 'died', data: nameDesign(5000), parts: [], ticket });
    await waitUntil(async () => (await host.api('/api/pdfstate', { ticket })).json.total === 77, { every: 5, timeout: 30000 });
    process.kill(pid, 'SIGKILL');
    const r = await reply;
    assert.equal(r.status, 200, r.text);
    assertTrueSheet(r.json.path, 77, 'made after the crash');
    assert.equal(ownRuns(host).length, 1);
    assert.match(log(host), /PDF made by a browser run of its own, the kept browser failed: the browser (ended|no longer reads)/);
    assert.deepEqual(listing(outputDir(host.home)), ['died.pdf', 'first.pdf']);
    // The next export starts a new kept browser.
    await exported(host, { name: 'after', data: nameDesign(1), parts: [] });
    assert.equal(keptStarts(host).length, 2);
    assert.equal(ownRuns(host).length, 1);
  } finally {
    await host.stop();
  }
});

test('a cancel during a kept browser\'s export leaves nothing, and the browser serves the next one', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    // Started by a first export, so the cancelled one is the kept browser's work alone.
    await exported(host, { name: 'first', data: nameDesign(1), parts: [] });
    const ticket = 'cancelkept-01';
    const reply = host.api('/api/pdf', { name: 'ארוך', data: nameDesign(20000), parts: [], ticket });
    await waitUntil(async () => (await host.api('/api/pdfstate', { ticket })).json.stage === 'arranging');
    await sleep(300);
    assert.deepEqual(listing(exportsDir(host)), ['export.part']);
    const asked = Date.now();
    assert.equal((await host.api('/api/pdfcancel', { ticket })).status, 200);
    const r = await reply;
    assert.deepEqual(r.json, { error: CANCELLED });
    console.log(`cancel answered after ${Date.now() - asked} ms`);
    assert.ok(Date.now() - asked < 1000, `cancelled at once, not waited for: ${Date.now() - asked} ms`);
    assert.deepEqual(listing(outputDir(host.home)), ['first.pdf']);
    assert.deepEqual(listing(exportsDir(host)), []);
    assert.match(log(host), /\/api\/pdf: cancelled/);

    const next = await exported(host, { name: 'next', data: nameDesign(2), parts: [] });
    assertTrueSheet(next.json.path, 1, 'after the cancel');
    assert.equal(keptStarts(host).length, 1, 'the same browser');
    assert.deepEqual(ownRuns(host), []);
  } finally {
    await host.stop();
  }
});

test('a host killed leaves no browser behind, idle or in the middle of an export', async () => {
  for (const during of [false, true]) {
    const host = await startHost({ browser: 'real' });
    try {
      await exported(host, { name: 'one', data: nameDesign(1), parts: [] });
      assert.ok(processesOn(keptProfile(host)).length > 0);
      if (during) {
        host.api('/api/pdf', { name: 'long', data: nameDesign(20000), parts: [], ticket: 'killedhost-1' }).catch(() => {});
        await waitUntil(async () => (await host.api('/api/pdfstate', { ticket: 'killedhost-1' })).json.stage === 'arranging');
      }
      await host.kill('SIGKILL');
      await waitUntil(() => processesOn(keptProfile(host)).length === 0, { timeout: 10000 });
    } finally {
      await host.stop();
    }
  }
});

test('the pointer on the editor\'s PDF button starts the browser ahead, and the export uses it', async () => {
  const { openEditor, designOf, docOf } = require('./fixtures/editor');
  const ed = await openEditor({ browser: 'real', data: docOf([designOf({ id: 'ahead', name: 'שמות', sheet: 'a65' })]) });
  try {
    const { page, host } = ed;
    assert.deepEqual(keptMain(host), []);
    await page.locator('#pdfBtn').hover();
    // Started, and its first page made, with no export asked for.
    await waitUntil(() => keptMain(host).length === 1, { timeout: 20000 });
    const [pid] = keptMain(host);
    // Asked again, it starts nothing more.
    assert.equal((await host.api('/api/pdfready', {})).status, 200);
    const r = await exported(host, { name: 'ahead', data: nameDesign(3), parts: [] });
    assertTrueSheet(r.json.path, 1, 'printed by the browser started ahead');
    assert.deepEqual(keptMain(host), [pid]);
    assert.equal(keptStarts(host).length, 1);
    assert.deepEqual(ownRuns(host), []);
  } finally {
    await ed.close();
  }
});

const LAID_AHEAD = /PDF printed from its page laid out ahead/g;
const laidAhead = (host) => (log(host).match(LAID_AHEAD) || []).length;
const pdfText = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
// The first page drawn, to compare two files by what they show.
const firstPage = (file) => execFileSync('pdftoppm', ['-r', '50', '-f', '1', '-l', '1', '-png', file], { maxBuffer: 1 << 26 });
// Long enough for the page of a short job to be laid out ahead, even on a busy machine where
// the browser takes seconds to start (an export that comes before the layout has begun lays
// its page out itself).
const AHEAD_WAIT = 6000;
// Asked ahead, the host lays the job's page out while the hand goes to the button.
const pointAt = async (host, job) => {
  assert.equal((await host.api('/api/pdfready', job)).status, 200);
  await waitUntil(() => keptMain(host).length === 1, { timeout: 20000 });
  await sleep(AHEAD_WAIT);
};

test('a job laid out ahead is printed as it was laid out, the same file as one not laid out ahead; another job is not', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    // A request without the window's token starts nothing.
    const job = { data: nameDesign(130), parts: [] };
    assert.equal((await host.api('/api/pdfready', job, { 'X-Token': '0'.repeat(48) })).status, 403);
    await sleep(500);
    assert.deepEqual(keptMain(host), []);

    await pointAt(host, job);
    const ahead = await exported(host, { name: 'ahead', ...job, ticket: 'ahead-000001' });
    assert.equal(laidAhead(host), 1, 'the page laid out ahead was printed');
    // The same job again, not asked ahead: laid out by its export, the same file.
    const plain = await exported(host, { name: 'plain', ...job });
    assert.equal(laidAhead(host), 1, 'a page laid out ahead is printed once');
    assertTrueSheet(ahead.json.path, 2, 'laid out ahead');
    assertTrueSheet(plain.json.path, 2, 'laid out by its export');
    assert.equal(pdfText(ahead.json.path), pdfText(plain.json.path));
    assert.ok(pdfText(ahead.json.path).includes('Label0130'));
    assert.ok(firstPage(ahead.json.path).equals(firstPage(plain.json.path)), 'the same first page');

    // Another job than the one laid out ahead is laid out by its export; the page of the
    // other job is still kept, and a job that is no job starts nothing and says nothing.
    await pointAt(host, { data: nameDesign(5), parts: [] });
    const other = await exported(host, { name: 'other', data: nameDesign(6), parts: [] });
    assert.equal(laidAhead(host), 1);
    assert.ok(pdfText(other.json.path).includes('Label0006'));
    const asked = await host.api('/api/pdfready', { data: nameDesign(5), parts: 'x' });
    assert.equal(asked.status, 200);
    assert.doesNotMatch(asked.text, /error/);
    await exported(host, { name: 'kept', data: nameDesign(5), parts: [] });
    assert.equal(laidAhead(host), 2, 'the newest page laid out ahead waited for its job');
    assert.deepEqual(ownRuns(host), []);
    assert.equal(keptStarts(host).length, 1);
  } finally {
    await host.stop();
  }
});

test('the pointer on the PDF button lays out the job the click prints; a design changed meanwhile prints as changed', async () => {
  const { openEditor, designOf, docOf } = require('./fixtures/editor');
  const ed = await openEditor({ browser: 'real', data: docOf([designOf({ id: 'ahead', name: 'כרטיס', title: 'ראשונה' })]) });
  try {
    const { page, host } = ed;
    const pdfs = () => listing(outputDir(host.home)).filter((f) => f.endsWith('.pdf'));
    const exportNow = async () => {
      const before = pdfs();
      await page.locator('#pdfBtn').click();
      await waitUntil(() => pdfs().length > before.length, { timeout: 30000 });
      return path.join(outputDir(host.home), pdfs().find((f) => !before.includes(f)));
    };
    await page.locator('#pdfBtn').hover();
    await waitUntil(() => keptMain(host).length === 1, { timeout: 20000 });
    await sleep(AHEAD_WAIT);
    const first = await exportNow();
    assert.equal(laidAhead(host), 1, 'the click printed the page laid out ahead');
    assert.ok(pdfText(first).includes('ראשונה'));

    // Changed after the pointer was on the button: the click prints the change.
    await page.mouse.move(0, 0);
    await page.locator('#pdfBtn').hover();
    await sleep(AHEAD_WAIT);
    await page.locator('#fTitle').fill('שנייה');
    await sleep(300);
    const second = await exportNow();
    assert.equal(laidAhead(host), 1, 'the page of the design before the change is not printed');
    const text = pdfText(second);
    assert.ok(text.includes('שנייה') && !text.includes('ראשונה'), text);

    // The focus reached from the keyboard asks ahead as the pointer does.
    await page.mouse.move(0, 0);
    await page.keyboard.press('Shift');
    await page.locator('#pdfBtn').focus();
    assert.ok(await page.locator('#pdfBtn').evaluate((b) => b.matches(':focus-visible')));
    await sleep(AHEAD_WAIT);
    const before = pdfs();
    await page.keyboard.press('Enter');
    await waitUntil(() => pdfs().length > before.length, { timeout: 30000 });
    assert.equal(laidAhead(host), 2, 'the keyboard\'s focus laid the page out ahead');
    assert.deepEqual(ownRuns(host), []);
  } finally {
    await ed.close();
  }
});

test('an export waiting for its page being laid out ahead is cancelled at once, and the next export goes as ever', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    await exported(host, { name: 'first', data: nameDesign(1), parts: [] });
    // A long job asked ahead (its page takes seconds to lay out), its export asked a moment
    // later: it waits for the page being laid out.
    const job = { data: nameDesign(20000), parts: [] };
    assert.equal((await host.api('/api/pdfready', job)).status, 200);
    await sleep(500);
    const ticket = 'aheadcancel-1';
    const reply = host.api('/api/pdf', { name: 'ארוך', ...job, ticket });
    await waitUntil(async () => (await host.api('/api/pdfstate', { ticket })).json.stage === 'arranging');
    const asked = Date.now();
    assert.equal((await host.api('/api/pdfcancel', { ticket })).status, 200);
    const r = await reply;
    assert.deepEqual(r.json, { error: CANCELLED });
    assert.ok(Date.now() - asked < 1000, `cancelled at once, not waited for: ${Date.now() - asked} ms`);
    assert.deepEqual(listing(outputDir(host.home)), ['first.pdf']);
    assert.deepEqual(listing(exportsDir(host)), []);

    const next = await exported(host, { name: 'next', data: nameDesign(2), parts: [] });
    assertTrueSheet(next.json.path, 1, 'after the cancel');
    assert.equal(keptStarts(host).length, 1, 'the same browser');
    assert.deepEqual(ownRuns(host), []);
  } finally {
    await host.stop();
  }
});

// The parts a large export is printed in: as many as the host's rule gives on this computer.
const PARTS = (pages) => Math.max(1, Math.min(Math.floor(pages / 5), 4, os.availableParallelism()));
const partsNote = (n) => new RegExp(`PDF printed in ${n} parts at once`, 'g');

test('a large export is printed in parts at once and joined: the same pages, text and drawing as in one part', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    const data = nameDesign(2000);  // 31 pages
    const one = await exported(host, { name: 'שמות', data, parts: [] });
    assert.doesNotMatch(log(host), /parts at once/, 'without its pages, an export is printed in one part');
    const parted = await exported(host, { name: 'שמות', data, parts: [], pages: 31 });
    const n = PARTS(31);
    if (n > 1) assert.equal(log(host).match(partsNote(n)).length, 1, log(host));
    assertTrueSheet(parted.json.path, 31, 'in parts');
    const text = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    assert.equal(text(parted.json.path), text(one.json.path));
    for (const page of [1, 7, 8, 16, 31]) {
      assert.ok(renderGray(parted.json.path, page, 60).px.equals(renderGray(one.json.path, page, 60).px), `page ${page} drawn the same`);
    }
    // What the parts share (the faces, the symbol) is written once.
    const size = (r) => fs.statSync(r.json.path).size;
    assert.ok(size(parted) <= size(one) * 1.01, `${size(parted)} bytes in parts, ${size(one)} in one`);

    // Laid out ahead in as many parts, for the pointer on the button; a cancel in the middle
    // of an export in parts leaves nothing behind.
    await host.api('/api/pdfready', { data, parts: [], pages: 31 });
    await sleep(AHEAD_WAIT);
    const ahead = await exported(host, { name: 'ahead', data, parts: [], pages: 31 });
    assertTrueSheet(ahead.json.path, 31, 'laid out ahead in parts');
    assert.match(log(host), /PDF printed from its page laid out ahead/);
    if (n > 1) assert.equal(log(host).match(partsNote(n)).length, 2);
    const ticket = 'cancelparts-1';
    const reply = host.api('/api/pdf', { name: 'ארוך', data: nameDesign(20000), parts: [], pages: 308, ticket });
    await waitUntil(async () => (await host.api('/api/pdfstate', { ticket })).json.stage === 'arranging');
    await sleep(300);
    assert.equal((await host.api('/api/pdfcancel', { ticket })).status, 200);
    assert.deepEqual((await reply).json, { error: CANCELLED });
    assert.deepEqual(listing(outputDir(host.home)), ['ahead.pdf', 'שמות (2).pdf', 'שמות.pdf']);
    assert.deepEqual(listing(exportsDir(host)), []);
    assert.equal(keptStarts(host).length, 1, 'one browser for all of it');
    assert.deepEqual(ownRuns(host), []);
  } finally {
    await host.stop();
  }
});
