'use strict';
// A job's kit page printed by Chromium in consecutive runs of pages, each a file of its own as
// the browser writes it, and those files packed into one (build/linux/pdf_join, the packer
// the PDF export uses): the same pages, text and pictures as the whole job printed at once
// and packed, at much the same size, the fonts and pictures the parts share written once.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { startHost, launchBrowser, tmpDir } = require('./lib/host');
const { Core, kitAddress, gotoKit, renderGray } = require('./kitpdf');
const { assertQpdfClean } = require('./lib/qpdf');
const { png, pngUrl } = require('./fixtures/editor');

const JOIN = path.resolve(__dirname, '../../build/linux/pdf_join');

// The kit page printed as the PDF export prints it, whole or the pages of one range.
async function printed(cdp, file, pageRanges) {
  const r = await cdp.send('Page.printToPDF', { preferCSSPageSize: true, printBackground: true, displayHeaderFooter: false,
    generateTaggedPDF: false, generateDocumentOutline: false, ...(pageRanges ? { pageRanges } : {}) });
  fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
  return file;
}

// The packer run on files: resolves {status, error}.
function join(out, parts) {
  const r = spawnSync(JOIN, [out, ...parts], { encoding: 'utf8' });
  if (r.error) throw r.error;
  return { status: r.status, error: r.stderr.trim() };
}

const objectsOf = (file) => JSON.parse(execFileSync('qpdf', ['--json=2', '--json-key=qpdf', file], { maxBuffer: 1 << 28 })).qpdf[1];

// The page tree walked from the catalog (qpdf reads every object): what is wrong in it, each
// node reached once, naming its parent, counting its pages; and the pages in all.
function pageTree(file) {
  const objects = objectsOf(file), faults = [], seen = new Set();
  const value = (ref) => (objects[`obj:${ref}`] || {}).value || {};
  const visit = (ref, parent) => {
    if (seen.has(ref)) faults.push(`${ref} twice`);
    seen.add(ref);
    const node = value(ref);
    if (node['/Parent'] !== parent) faults.push(`${ref}: parent ${node['/Parent']}, not ${parent}`);
    if (node['/Type'] === '/Page') return 1;
    const pages = (node['/Kids'] || []).reduce((n, kid) => n + visit(kid, ref), 0);
    if (node['/Count'] !== pages) faults.push(`${ref}: count ${node['/Count']} of ${pages} pages`);
    return pages;
  };
  const pages = visit(value(objects.trailer.value['/Root'].replace(/^obj:/, ''))['/Pages'], undefined);
  return { faults, pages };
}

// How many objects of the file are font programs, and how many pictures.
function counts(file) {
  const objects = objectsOf(file);
  let fonts = 0, images = 0;
  for (const o of Object.values(objects)) {
    const d = o.value || (o.stream && o.stream.dict) || {};
    if (d['/FontFile2'] || d['/FontFile3'] || d['/FontFile']) fonts++;
    if (d['/Subtype'] === '/Image') images++;
  }
  return { fonts, images };
}

const info = (f) => execFileSync('pdfinfo', [f], { encoding: 'utf8' });
const text = (f) => execFileSync('pdftotext', [f, '-'], { encoding: 'utf8', maxBuffer: 1 << 28 });

let host, browser, dir;
test.before(async () => {
  // The real browser for the kit windows the test asks for is never opened: their address
  // is all the test needs.
  host = await startHost({ browser: { pipe: true, script: 'case "$*" in *--app=*) exit 0;; esac\nPATH=/usr/bin:/bin exec /usr/bin/chromium "$@"' } });
  browser = await launchBrowser({ args: process.getuid() === 0 ? ['--no-sandbox'] : [] });
  dir = tmpDir('pelmora-join-');
});
test.after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a job printed in parts packs into the file of the job printed whole: pages, text, pictures, fonts once', async () => {
  assert.ok(fs.existsSync(JOIN), `${JOIN} is built with the unit tests`);
  const first = ['נועה', 'יוסי', 'דוד', 'שירה', 'רון', 'טל', 'אור', 'גיל'];
  const names = Object.assign(Core.sample('name'), { sheet: 'a65', useList: true,
    list: Array.from({ length: 2000 }, (_, i) => `${first[i % 8]} ${i + 1}`).join('\n') });
  const cards = Object.assign(Core.sample('card'), { sheet: 'bc10', border: 'double', copies: 30,
    logo: pngUrl(png(120, 80, { noise: true })), qr: 'korvid.example' });
  // [what, design, its parts' page ranges]
  const cases = [
    // The browser writes the pages of a file of more than eight under nodes of eight.
    ['2000 name stickers in three parts, the first of two levels', names, ['1-20', '21-23', '24-31']],
    ['2000 name stickers in four parts', names, ['1-7', '8-15', '16-23', '24-31']],
    ['business cards with a photo and a QR code in three parts', cards, ['1', '2', '3']],
  ];
  for (const [what, design, ranges] of cases) {
    const page = await browser.newPage();
    await gotoKit(page, await kitAddress(host, { design }));
    await page.evaluate(() => globalThis.kitLaidOut);
    const cdp = await page.context().newCDPSession(page);
    const whole = await printed(cdp, path.join(dir, 'whole.pdf'));
    const parts = [];
    for (const [i, r] of ranges.entries()) parts.push(await printed(cdp, path.join(dir, `part${i + 1}.pdf`), r));
    await page.close();
    const single = path.join(dir, 'single.pdf'), joined = path.join(dir, 'joined.pdf');
    assert.deepEqual(join(single, [whole]), { status: 0, error: '' }, what);
    assert.deepEqual(join(joined, parts), { status: 0, error: '' }, what);

    assertQpdfClean(joined, what);
    assert.deepEqual(pageTree(joined), { faults: [], pages: pageTree(single).pages }, what);
    const facts = (f) => info(f).split('\n').filter((l) => /^(Pages|Page size|PDF version):/.test(l));
    assert.deepEqual(facts(joined), facts(single), what);
    assert.match(info(joined), /^Page size:\s+595\.276 x 841\.89 pts \(A4\)$/m, what);
    assert.equal(text(joined), text(single), what);
    // The first and last page, and the first page of every later part, drawn alike.
    const starts = ranges.map((r) => Number(r.split('-')[0]));
    const pages = Number(/^Pages:\s+(\d+)/m.exec(info(single))[1]);
    for (const p of new Set([...starts, starts[1] - 1, pages])) {
      assert.ok(renderGray(joined, p, 150).px.equals(renderGray(single, p, 150).px), `${what}: page ${p}`);
    }
    // What the parts share is written once: as many font programs and pictures as the
    // whole job's file has, and the file no more than a little larger.
    const c = counts(joined);
    assert.deepEqual(c, counts(single), what);
    assert.ok(c.fonts > 0, what);
    const [j, s] = [joined, single].map((f) => fs.statSync(f).size);
    assert.ok(j < s * 1.01, `${what}: ${j} bytes joined against ${s}`);
  }
});

test('parts that the packer cannot take apart, or that do not join, are refused and no file written', async () => {
  const page = await browser.newPage();
  await gotoKit(page, await kitAddress(host, { design: Object.assign(Core.sample('ship'), { copies: 20 }) }));
  await page.evaluate(() => globalThis.kitLaidOut);
  const cdp = await page.context().newCDPSession(page);
  const a = await printed(cdp, path.join(dir, 'a.pdf'), '1');
  const b = await printed(cdp, path.join(dir, 'b.pdf'), '2');
  await page.close();
  const packedB = path.join(dir, 'b-packed.pdf');
  assert.equal(join(packedB, [b]).status, 0);
  // A part's trailer that names no catalog.
  const rootless = path.join(dir, 'rootless.pdf');
  fs.writeFileSync(rootless, fs.readFileSync(b, 'latin1').replace(/\/Root \d+ 0 R/, '/Root 1 0 R'), 'latin1');
  const cases = [
    ['a part packed already', [a, packedB], 'part 2: not a cross-reference table'],
    ['a part cut short', [a, b, (() => { const f = path.join(dir, 'cut.pdf'); fs.writeFileSync(f, fs.readFileSync(b).subarray(0, 3000)); return f; })()],
      'part 3: no startxref'],
    ['a part without a root page node', [rootless, a], 'part 1: no root page node'],
  ];
  for (const [what, parts, reason] of cases) {
    const out = path.join(dir, 'refused.pdf');
    assert.deepEqual(join(out, parts), { status: 1, error: reason }, what);
    assert.ok(!fs.existsSync(out), what);
  }
});
