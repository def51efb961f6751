'use strict';
// Text that fits its label, or a mark: the kit page measures every label as Chromium lays
// it out, gives labels with the automatic size the largest size that fits, and marks the
// rest. Checked on the page and on the ink of the PDF it prints.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, launchBrowser, tmpDir } = require('./lib/host');
const { Core, kitAddress, gotoKit, renderGray } = require('./kitpdf');

let host, browser, out;
test.before(async () => {
  host = await startHost({ browser: 'stub' });
  browser = await launchBrowser();
  out = tmpDir('pelmora-fit-');
});
test.after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

// Opens the kit page of a design; returns the page and what it measured, label by label.
async function openKit(design) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await gotoKit(page, await kitAddress(host, { design }));
  const labels = await page.evaluate(() => [...document.querySelectorAll('.lb')].map((lb) => ({
    over: lb.classList.contains('ov'),
    title: lb.querySelector('b') ? parseFloat(lb.querySelector('b').style.fontSize) : 0,
  })));
  assert.deepEqual(errors, []);
  return { page, labels };
}

const LONG = 'שורה ארוכה של טקסט שלא נגמרת';
const many = (n) => Array(n).fill(LONG).join('\n');
const wide = (n) => Array(n).fill(LONG + ' ' + LONG).join('\n');
const SCHOOL = 'בית הספר היסודי הממלכתי דתי על שם הרב אברהם יצחק הכהן קוק בשכונת רמת אלחנן';
const cells = (n) => Array(n).fill('רחוב הרב קוק 12 דירה 4').join('\t');
const rows = ['דן', `${SCHOOL}\tכיתה ג׳ 2\t${cells(8)}`, 'ש', `משפחת כהן-אברהמי ${SCHOOL}\t${cells(9)}`];

test('an overflowing text is marked; with the automatic size it shrinks until it fits', async () => {
  // design, labels marked, title size of the first label (pt): exact or at most
  const cases = [
    [{ sheet: 'bc10', copies: 2 }, [false, false], 15],
    [{ sheet: 'bc10', copies: 2, lines: many(14) }, [true, true], 15],
    [{ sheet: 'bc10', copies: 2, lines: many(14), autoSize: true }, [false, false], -14],
    // A long title on a small label: two lines under the symbol push it out at the top.
    [{ sheet: 'a65', copies: 1, layout: 'center', icon: '⭐', title: SCHOOL, sub: 'כיתה ג׳', lines: many(3) }, [true], 5.97656],
    [{ sheet: 'a65', copies: 1, layout: 'center', icon: '⭐', title: SCHOOL, sub: 'כיתה ג׳', lines: many(3), autoSize: true }, [false], -5.9],
    // A round sticker: lines as wide as its inner box but far from its middle, where the
    // circle cuts them.
    [{ sheet: 'r24', copies: 1, layout: 'center', lines: wide(9) }, [true], 7.05469],
    [{ sheet: 'r24', copies: 1, layout: 'center', lines: wide(9), autoSize: true }, [false], -7],
    // The colour band: a web address that cannot break runs under it.
    [{ sheet: 'a65', copies: 1, layout: 'band', title: '', sub: 'www.dana-flowers-and-gifts-for-every-day.co.il' }, [true], 0],
    // Text never shrinks below half its size: an address that cannot break stays too wide.
    [{ sheet: 'a65', copies: 1, layout: 'band', sub: `www.${'w'.repeat(70)}.co.il`, autoSize: true }, [true], 2.97656],
  ];
  for (const [extra, marks, title] of cases) {
    const design = Object.assign({ title: 'משה כהן', sub: 'שיפוצים', lines: '', icon: '' }, extra);
    const { page, labels } = await openKit(design);
    await page.close();
    const name = JSON.stringify(extra).slice(0, 90);
    assert.deepEqual(labels.map((l) => l.over), marks, name);
    if (title > 0) assert.equal(labels[0].title, title, name);
    else if (title < 0) assert.ok(labels[0].title <= -title && labels[0].title > 0, `${name}: ${labels[0].title} pt`);
  }
});

test('asked to grow as well, short text on a large label grows until it fills it, up to twice its size', async () => {
  // design, title size of the first label (pt): at least, at most
  const cases = [
    // An A4 sign with two short lines: it grows, but not past twice the design's size.
    [{ sheet: 'a4', copies: 1, title: 'סגור', sub: 'נחזור בשעה 16:00', autoSize: true, autoGrow: true }, 37.06 * 1.5, 37.06 * 2 + 0.1],
    // Growing is asked for apart from shrinking: the same sign without it keeps its size.
    [{ sheet: 'a4', copies: 1, title: 'סגור', sub: 'נחזור בשעה 16:00', autoSize: true }, 37, 37.1],
    // A business card with five short lines grows until they fill it.
    [{ sheet: 'bc10', copies: 1, lines: many(5), autoSize: true, autoGrow: true }, 20, 30],
    // One with too much text has no room to grow: it shrinks as it would without.
    [{ sheet: 'bc10', copies: 1, lines: many(14), autoSize: true, autoGrow: true }, 1, 14],
  ];
  for (const [extra, lo, hi] of cases) {
    const design = Object.assign({ title: 'משה כהן', sub: 'שיפוצים', lines: '', icon: '' }, extra);
    const { page, labels } = await openKit(design);
    await page.close();
    const name = JSON.stringify(extra).slice(0, 90);
    assert.equal(labels[0].over, false, name);
    assert.ok(labels[0].title >= lo && labels[0].title <= hi, `${name}: ${labels[0].title} pt`);
  }
});

// Ink of one label found in the band between its edge and the inner box its text is
// given (less a little slack), on a rendering of the page at `dpi`.
function inkInMargin(img, box, round) {
  const k = img.dpi / 25.4, x0 = 210 - box.right - box.w, y0 = box.top;
  // Side and top-bottom inner spacing of a plain label, less the slack a text may take.
  const sx = 3.2 - 0.6, sy = 2.4 - 0.6, edge = 0.35;
  let dark = 0;
  for (let y = Math.ceil((y0 + edge) * k); y < (y0 + box.h - edge) * k; y++) {
    for (let x = Math.ceil((x0 + edge) * k); x < (x0 + box.w - edge) * k; x++) {
      const mx = x / k - x0, my = y / k - y0;
      const inner = mx > sx && mx < box.w - sx && my > sy && my < box.h - sy;
      if (inner || round) continue;
      if (img.px[y * img.W + x] < 110) dark++;
    }
  }
  return dark;
}

// Ink just beyond the edges of a label (from `from` to `to` mm outside it): what a text
// not cut at the label's edge leaves beside, above or below it.
function inkBeside(img, box, from, to) {
  const k = img.dpi / 25.4, x0 = 210 - box.right - box.w, x1 = 210 - box.right, y0 = box.top, y1 = box.top + box.h;
  let dark = 0;
  const count = (xa, xb, ya, yb) => {
    for (let y = Math.ceil(ya * k); y < yb * k; y++) {
      for (let x = Math.ceil(xa * k); x < xb * k; x++) if (img.px[y * img.W + x] < 110) dark++;
    }
  };
  count(x0 - to, x0 - from, y0, y1);
  count(x1 + from, x1 + to, y0, y1);
  count(x0, x1, y0 - to, y0 - from);
  count(x0, x1, y1 + from, y1 + to);
  return dark;
}

test('list rows of very different lengths: no text ink outside any label box with the automatic size', async () => {
  const base = { sheet: 'a65', useList: true, list: rows.join('\n'), theme: 'black', border: 'none', layout: 'side',
    icon: '', phone: '', extra: '', sub: '', lines: '' };
  for (const autoSize of [false, true]) {
    const design = Object.assign({ autoSize }, base);
    const { page, labels } = await openKit(design);
    const file = path.join(out, `rows-${autoSize}.pdf`);
    await page.pdf({ path: file, preferCSSPageSize: true });
    await page.close();
    const img = renderGray(file, 1, 300);
    const g = Core.geom(Core.design(design));
    const ink = rows.map((_, i) => inkInMargin(img, Core.slot(g, i, 0, 0), false));
    // Without the automatic size the two long rows spill over and are marked; the marks
    // are exactly the labels with ink outside their box.
    if (!autoSize) assert.deepEqual(labels.map((l) => l.over), [false, true, false, true]);
    else assert.deepEqual(labels.map((l) => l.over), [false, false, false, false]);
    assert.deepEqual(ink.map((n) => n > 0), labels.map((l) => l.over), `auto ${autoSize}: ink ${ink}`);
    // A text that leaves its label is cut at the label's edge: nothing beside or below it
    // (the slots around these four are empty).
    const beside = rows.map((_, i) => inkBeside(img, Core.slot(g, i, 0, 0), 0.15, 1.2));
    assert.deepEqual(beside, rows.map(() => 0), `auto ${autoSize}: ink beside ${beside}`);
    // Short rows keep the design's size; long ones shrink, each as far as it needs.
    if (autoSize) {
      assert.equal(labels[0].title, 5.97656);
      assert.equal(labels[2].title, 5.97656);
      assert.ok(labels[1].title < 5.97656 && labels[3].title < 5.97656, JSON.stringify(labels));
    }
  }
});

test('phone numbers and addresses keep their order in the PDF text', async () => {
  const design = { sheet: 'bc10', copies: 1, title: 'נייד +972-54-987-6543', sub: 'משרד (03) 555-1234',
    lines: 'באתר www.dana-flowers.co.il', phone: '+972-54-987-6543', extra: 'dana@flowers.co.il', icon: '' };
  const { page } = await openKit(design);
  const file = path.join(out, 'order.pdf');
  await page.pdf({ path: file, preferCSSPageSize: true });
  await page.close();
  const text = execFileSync('pdftotext', ['-raw', file, '-']).toString();
  for (const want of ['+972-54-987-6543', '(03) 555-1234', 'www.dana-flowers.co.il', 'dana@flowers.co.il']) {
    assert.ok(text.includes(want), `${want} in ${JSON.stringify(text.slice(0, 300))}`);
  }
  for (const wrong of ['972-54-987-6543+', '555-1234 (03)', 'www.dana-\n']) assert.ok(!text.includes(wrong), wrong);
  fs.rmSync(file);
});

test('the three fonts look different in Hebrew', async () => {
  // The width and height of one Hebrew title in each font, as this computer draws it.
  const sizes = {};
  for (const font of Object.keys(Core.FONTS)) {
    const { page } = await openKit({ sheet: 'bc10', copies: 1, font, title: 'שלום עולם ומלואו', sub: '', lines: '', icon: '' });
    sizes[font] = await page.evaluate(() => {
      const r = document.createRange();
      r.selectNodeContents(document.querySelector('.lb b'));
      const q = r.getBoundingClientRect();
      return `${q.width.toFixed(1)}x${q.height.toFixed(1)}`;
    });
    await page.close();
  }
  assert.equal(new Set(Object.values(sizes)).size, 3, JSON.stringify(sizes));
});
