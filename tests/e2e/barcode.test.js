'use strict';
// Barcodes and fields on printed labels: the real host exports a PDF through Chromium,
// poppler rasters its pages at 300 dpi and zbarimg reads every label's code back; the
// texts the fields put in are read by pdftotext from the labels' own places.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, tmpDir, slurp, configDir } = require('./lib/host');
const { loadCore } = require('../web/load.js');

const Core = loadCore();
const DPI = 300;
const PX = DPI / 25.4;

function check(d12) {
  let s = 0;
  for (let i = 0; i < 12; i++) s += (i % 2 ? 3 : 1) * Number(d12[i]);
  return d12 + ((10 - (s % 10)) % 10);
}

// Every label's place on its page, in print order: {page (from 1), right, top, w, h} in mm.
function places(design, count) {
  const d = Core.design(design), g = Core.geom(d), per = g.cols * g.rows, out = [];
  for (let i = 0, s = d.skip, page = 1; i < count; i++, s++) {
    if (s >= per) { s = 0; page++; }
    out.push(Object.assign({ page }, Core.slot(g, s, d.dx, d.dy)));
  }
  return out;
}

// The barcodes zbarimg reads on each label, each label cut from its page drawn at 300 dpi.
function decodeAll(pdf, design, count) {
  const dir = tmpDir('pelmora-bc-');
  try {
    const at = places(design, count), pages = new Map(), found = [];
    for (const p of at) {
      if (!pages.has(p.page)) {
        const base = path.join(dir, 'p' + p.page);
        execFileSync('pdftoppm', ['-r', String(DPI), '-gray', '-f', String(p.page), '-l', String(p.page), '-singlefile', pdf, base]);
        pages.set(p.page, readPgm(base + '.pgm'));
      }
      const img = pages.get(p.page), file = path.join(dir, 'l.pgm');
      const x = Math.round((210 - p.right - p.w) * PX), y = Math.round(p.top * PX);
      writePgm(file, img, x, y, Math.round(p.w * PX), Math.round(p.h * PX));
      let out = '';
      try {
        out = execFileSync('zbarimg', ['-q', '-Sqrcode.disable', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      } catch (e) {
        out = e.stdout ? e.stdout.toString() : '';
      }
      const codes = out.split('\n').filter((l) => l !== '');
      found.push(codes.length ? codes.join(' | ') : null);
    }
    return found;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
function readPgm(file) {
  const b = fs.readFileSync(file), head = b.subarray(0, 64).toString('latin1');
  const m = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(head);
  return { w: Number(m[1]), h: Number(m[2]), data: b.subarray(m[0].length) };
}
function writePgm(file, img, x, y, w, h) {
  const out = Buffer.alloc(w * h, 255);
  for (let r = 0; r < h && y + r < img.h; r++) img.data.copy(out, r * w, (y + r) * img.w + x, (y + r) * img.w + Math.min(x + w, img.w));
  fs.writeFileSync(file, Buffer.concat([Buffer.from('P5\n' + w + ' ' + h + '\n255\n'), out]));
}

// The text pdftotext finds inside one label, its lines in order.
function labelText(pdf, p) {
  const pt = 72 / 25.4;
  const out = execFileSync('pdftotext', ['-f', String(p.page), '-l', String(p.page), '-x', String(Math.round((210 - p.right - p.w) * pt)),
    '-y', String(Math.round(p.top * pt)), '-W', String(Math.round(p.w * pt)), '-H', String(Math.round(p.h * pt)), pdf, '-'],
  { encoding: 'utf8' });
  return out.split('\n').map((l) => l.trim()).filter((l) => l !== '' && l !== '\f');
}

test('every EAN-13 of a 200-row list decodes to its row\'s digits with the check digit, and the fields print their texts', async () => {
  const rows = [], want = [];
  for (let i = 0; i < 200; i++) {
    const d12 = '729' + String(1000000 + i * 4099).padStart(9, '0');
    rows.push(['מוצר ' + (i + 1), (100 + i) + ' גרם', (i % 9 === 4 ? '' : (10 + i) + '.90 ₪'), d12]);
    want.push('EAN-13:' + check(d12));
  }
  const design = Object.assign(Core.sample('product'), {
    useList: true, head: true, list: ['שם\tמשקל\tמחיר\tברקוד\tתאריך'].concat(rows.map((r) => r.join('\t'))).join('\n'),
    title: '«שם»', sub: '«משקל» · «מחיר»', lines: 'בתוקף עד: «תאריך»', phone: '', extra: '',
    bcKind: 'ean13', bc: '«ברקוד»', bcPos: 'line', bcHeight: 9, icon: '',
  });
  const host = await startHost({ browser: 'real' });
  try {
    // With its pages, as the editor asks for it: a list this long is printed in parts at once.
    const pages = Core.kitCount({ design }).pages;
    const r = await host.api('/api/pdf', { name: 'ean', data: { design }, parts: [], pages });
    assert.equal(r.status, 200, r.text);
    if (os.availableParallelism() > 1) assert.match(slurp(configDir(host.home, 'pelmora.log')), /PDF printed in [2-4] parts at once/);
    assert.deepEqual(decodeAll(r.json.path, design, 200), want);
    const at = places(design, 200);
    // The first, a middle one (whose price is empty: the separator goes with it) and the last.
    // pdftotext writes each label's runs between direction marks, numbers by themselves.
    const lines = (i) => labelText(r.json.path, at[i]).map((l) => l.replace(/[\u200e\u200f\u202a-\u202e]/g, ' ').replace(/\s+/g, ' ').trim());
    const words = (l) => l.split(' ').sort();
    // The code's text is its plain digits, on the line after the label's other texts.
    const cases = [[0, 'מוצר 1', '100 גרם · 10.90 ₪'], [103, 'מוצר 104', '203 גרם'], [199, 'מוצר 200', '299 גרם · 209.90 ₪']];
    for (const [i, title, sub] of cases) {
      const l = lines(i);
      assert.deepEqual([l[0], words(l[1]), l.slice(2)], [title, words(sub), [check(rows[i][3])]], 'label ' + (i + 1));
    }
    // No label prints the line whose only field is empty in every row.
    assert.ok(!execFileSync('pdftotext', [r.json.path, '-'], { encoding: 'utf8' }).includes('בתוקף עד'));
  } finally {
    await host.stop();
  }
});

test('Code 128 shipping codes, EAN-8 and UPC-A in a corner and in place of the logo', async () => {
  const cases = [
    [{ kind: 'ship', bcKind: 'code128', bcPos: 'line', bcHeight: 8, useList: true, title: '«1»', sub: '', lines: '',
      bc: '«2»', list: 'משפחת לוי\tIL123456789\nמשפחת כהן\tRR987654321IL\nחנות\tCP000111222IL' },
    ['CODE-128:IL123456789', 'CODE-128:RR987654321IL', 'CODE-128:CP000111222IL']],
    [{ kind: 'product', sheet: 'a14', bcKind: 'ean8', bc: '9638507', bcPos: 'bl', bcHeight: 10, copies: 2 },
      ['EAN-8:96385074', 'EAN-8:96385074']],
    [{ kind: 'card', bcKind: 'upca', bc: '03600029145', bcPos: 'logo', bcHeight: 12, copies: 2 },
      ['EAN-13:0036000291452', 'EAN-13:0036000291452']],
  ];
  const host = await startHost({ browser: 'real' });
  try {
    for (const [members, want] of cases) {
      const design = Object.assign(Core.sample(members.kind), members);
      const r = await host.api('/api/pdf', { name: 'bc', data: { design }, parts: [] });
      assert.equal(r.status, 200, r.text);
      assert.deepEqual(decodeAll(r.json.path, design, want.length), want, members.bcKind);
    }
  } finally {
    await host.stop();
  }
});

// The edges of the dark runs along row y of a greyscale image, in pixels, each where the
// grey crosses half way between two pixels.
function edgesAlong(img, x0, x1, y) {
  const at = (x) => img.data[y * img.w + x], out = [];
  for (let x = x0; x < x1 - 1; x++) {
    const a = at(x), b = at(x + 1);
    if ((a >= 128) !== (b >= 128)) out.push(x + 0.5 + (a - 127.5) / (a - b));
  }
  return out;
}

test('EAN-13, EAN-8 and UPC-A at 600 dpi: every bar edge on the module grid, and the digits as text', async () => {
  const dpi = 600, px = dpi / 25.4;
  const cases = [['ean13', '5901234123457'], ['ean8', '96385074'], ['upca', '036000291452']];
  const host = await startHost({ browser: 'real' });
  const dir = tmpDir('pelmora-grid-');
  try {
    for (const [kind, value] of cases) {
      const design = Object.assign(Core.sample('product'), { bcKind: kind, bc: value, bcPos: 'line', bcHeight: 10, copies: 1 });
      const r = await host.api('/api/pdf', { name: 'grid', data: { design }, parts: [] });
      assert.equal(r.status, 200, r.text);
      const p = places(design, 1)[0], base = path.join(dir, kind);
      execFileSync('pdftoppm', ['-r', String(dpi), '-gray', '-f', '1', '-l', '1', '-singlefile', r.json.path, base]);
      const img = readPgm(base + '.pgm');
      const x0 = Math.round((210 - p.right - p.w) * px), x1 = Math.round((210 - p.right) * px);
      // The rows through the bars are those crossing as many dark runs as the code has
      // bars; the middle one of them is measured.
      const code = require('../../web/barcode.js').bars(kind, value);
      const rows = [];
      for (let y = Math.round(p.top * px); y < Math.round((p.top + p.h) * px); y++) {
        if (edgesAlong(img, x0, x1, y).length === 2 * code.bars.length) rows.push(y);
      }
      assert.ok(rows.length > 5 * px, kind + ': rows through the bars ' + rows.length);
      const edges = edgesAlong(img, x0, x1, rows[rows.length >> 1]).map((e) => e / px);
      const modules = [];
      for (const [from, width] of code.bars) modules.push(from, from + width);
      // The least-squares line through (module, edge): the module width and where the code starts.
      const n = modules.length, mx = modules.reduce((a, b) => a + b) / n, ex = edges.reduce((a, b) => a + b) / n;
      let sxy = 0, sxx = 0;
      for (let i = 0; i < n; i++) { sxy += (modules[i] - mx) * (edges[i] - ex); sxx += (modules[i] - mx) ** 2; }
      const w = sxy / sxx, off = Math.max(...modules.map((m, i) => Math.abs(edges[i] - (ex + (m - mx) * w))));
      // the module the label's markup gives the code (its room may take it below 0.33 mm)
      const want = (Number(/<div class="bc bf" style="[^"]*font-size:([\d.]+)px/.exec(Core.labelHTML(design, null))[1] / 8) * 25.4) / 96;
      assert.ok(want >= 0.264 && Math.abs(w - want) < want * 1e-3, kind + ': module ' + w.toFixed(4) + ' mm, ' + want.toFixed(4) + ' drawn');
      // The file places every glyph on the grid exactly; poppler draws a glyph as tall as a
      // code's at a whole pixel, which moves it by up to half a pixel (0.021 mm).
      assert.ok(off < 0.03, kind + ': an edge ' + off.toFixed(3) + ' mm off the grid');
      // The code's text: its plain digits, as a viewer's search and copy find them, on the
      // label's last line.
      const text = labelText(r.json.path, p);
      assert.equal(text[text.length - 1].replace(/[\u200e\u200f\u202a-\u202e]/g, ''), value, kind);
      fs.rmSync(r.json.path, { force: true });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await host.stop();
  }
});
