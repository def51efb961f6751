'use strict';
// QR codes on printed labels: the real host exports a PDF through Chromium, poppler
// rasters its pages and zbarimg reads every code back, for each kind of content, the
// list column and Hebrew text, on sheets from business cards to the smallest stickers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, tmpDir } = require('./lib/host');
const { loadCore } = require('../web/load.js');

const Core = loadCore();

const DPI = 300;
const PX = DPI / 25.4;

// The code read from each label of page 1, in slot order (null where none is found).
// Each label is rastered alone: zbar pairs the finder patterns of codes that stand in
// a grid wrongly, so a whole page under-reads.
function decodeLabels(pdf, design, count) {
  const d = Core.design(design), g = Core.geom(d);
  const dir = tmpDir('pelmora-qr-');
  try {
    const found = [];
    for (let i = 0; i < count; i++) {
      const s = d.skip + i, p = Core.slot(g, s, d.dx, d.dy);
      const base = path.join(dir, 'l' + s);
      execFileSync('pdftoppm', ['-r', String(DPI), '-gray', '-png', '-f', '1', '-l', '1', '-singlefile',
        '-x', String(Math.round((210 - p.right - p.w) * PX)), '-y', String(Math.round(p.top * PX)),
        '-W', String(Math.round(p.w * PX)), '-H', String(Math.round(p.h * PX)), pdf, base]);
      let out = '';
      try {
        out = execFileSync('zbarimg', ['-q', '--raw', '-Sdisable', '-Sqrcode.enable', base + '.png'],
          { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      } catch (e) {
        out = e.stdout ? e.stdout.toString() : ''; // exit 4: no code found
      }
      const codes = out.split('\n').filter((l) => l !== '');
      found.push(codes.length ? codes.join(' | ') : null);
    }
    return found;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const times = (n, s) => Array.from({ length: n }, () => s);

// design members, the text each label's code must decode to (page 1), in slot order.
const CASES = [
  ['web address on business cards, in place of the symbol',
    { kind: 'card', qr: 'korvid.example/cards', qrKind: 'url' }, times(10, 'https://korvid.example/cards')],
  ['phone number as tel:, bottom-left corner',
    { kind: 'card', qr: '050-123 4567', qrKind: 'tel', qrPos: 'bl', qrSize: 16 }, times(10, 'tel:0501234567')],
  ['WhatsApp link from a local number, top-right corner beside the band',
    { kind: 'ship', layout: 'band', qr: '052-7654321', qrKind: 'wa', qrPos: 'tr', qrSize: 18, copies: 4 },
    times(4, 'https://wa.me/972527654321')],
  ['Hebrew free text as UTF-8 on round jar labels',
    { kind: 'jar', qr: 'ריבת תות, תוצרת בית', qrKind: 'text', qrSize: 14, copies: 3 }, times(3, 'ריבת תות, תוצרת בית')],
  ['the smallest stickers enlarge the code to 0.4 mm a module',
    { kind: 'name', qr: 'https://korvid.example/n', qrKind: 'url', qrPos: 'tl', qrSize: 10, copies: 5 },
    times(5, 'https://korvid.example/n')],
  ['a list column gives each label its own code, Hebrew included',
    { kind: 'product', useList: true, qrCol: 2, qrKind: 'text',
      list: 'עוגיות\tמאפה 1\nריבה\thttps://korvid.example/r\nדבש\t\ncake\tcake-3' },
    ['מאפה 1', 'https://korvid.example/r', null, 'cake-3']],
];

test('every printed code decodes to its content', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    for (const [name, members, want] of CASES) {
      // The kind's sample texts around the code, as a user's design has them.
      const design = Object.assign(JSON.parse(JSON.stringify(Core.sample(members.kind))), { name: 'qr' }, members);
      const r = await host.api('/api/pdf', { name: 'qr', data: { design }, parts: [] });
      assert.equal(r.status, 200, `${name}: ${r.text}`);
      assert.deepEqual(decodeLabels(r.json.path, design, want.length), want, name);
    }
  } finally {
    await host.stop();
  }
});

test('the list column that holds the code is not printed as text', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    const design = { kind: 'product', icon: '🍪', useList: true, qrCol: 2, qrKind: 'url',
      list: 'Alpha\tkorvid.example/a\tLineA\nBeta\t\tLineB' };
    const r = await host.api('/api/pdf', { name: 'cols', data: { design }, parts: [] });
    assert.equal(r.status, 200, r.text);
    const text = execFileSync('pdftotext', [r.json.path, '-'], { encoding: 'utf8' });
    for (const t of ['Alpha', 'LineA', 'Beta', 'LineB']) assert.ok(text.includes(t), t);
    assert.ok(!text.includes('korvid.example/a'), 'the code column is not a text line');
    assert.deepEqual(decodeLabels(r.json.path, design, 2), ['https://korvid.example/a', null]);
  } finally {
    await host.stop();
  }
});

test('the editor sets a code from its fields and tells when the size is too small for the content', async () => {
  const { openEditor, designOf, docOf } = require('./fixtures/editor');
  const ed = await openEditor({ data: docOf([designOf({ id: 'a', title: 'משה', useList: false })]) });
  try {
    const { page } = ed;
    await page.locator('#qKind').selectOption('tel');
    await page.locator('#qText').fill('050-1234567');
    await page.locator('#qPos').selectOption('br');
    await page.locator('#qSize').fill('10');
    await page.locator('#qSize').dispatchEvent('change');
    const saved = await ed.waitSaved((d) => d.designs[0].qr === '050-1234567' && d.designs[0].qrSize === 10);
    assert.deepEqual([saved.designs[0].qrKind, saved.designs[0].qrPos], ['tel', 'br']);
    await ed.drawn();
    assert.equal(await page.locator('#lbwrap svg.qr').count(), 1);
    assert.match(await page.locator('#qNote').textContent(), /לפחות 11\.6 מ״מ/);
    // A list column gives every label its own code.
    await ed.tab('l');
    await page.locator('#lList').fill('אחד\thttps://korvid.example/1\nשניים\thttps://korvid.example/2');
    await page.locator('#lQr').selectOption('2');
    await ed.waitSaved((d) => d.designs[0].qrCol === 2 && d.designs[0].useList);
    await ed.tab('c');
    assert.match(await page.locator('#qNote').textContent(), /מעמודה 2/);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
