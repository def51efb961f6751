'use strict';
// The print kit in the real host and real Chromium: jobs posted through /api/print,
// the kit page printed to PDF, and every label measured on the paper it makes.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startHost, launchBrowser, waitUntil, tmpDir, printWindow } = require('./lib/host');
const { Core, gotoKit, pdfInfo, pdfWords, renderGray, lineAt, edgeErrors, paintLabels, tagSlots, worst, countEdges } = require('./kitpdf');

// Every label edge within 0.05 mm of its slot (pages are laid out at eight times their
// size, so Chromium's whole-pixel grid is 0.033 mm on paper).
const TOLERANCE_MM = 0.05;

let host, browser, out;
test.before(async () => {
  host = await startHost({ browser: 'stub' });
  browser = await launchBrowser();
  out = tmpDir('pelmora-kit-');
});
test.after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

// Posts a job and returns the address of the print window the host opened for it.
async function printJob(data) {
  const address = await printWindow(host, data);
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/kit\?auto=1&job=[0-9a-f]{20}$/);
  return address;
}
const pdfAddress = (address) => address.replace('?auto=1&', '?');

// Opens the kit page of a job and watches it for script errors; `scale` is the window's
// pixel density (a print window on a display scaled to 150 % prints from 1.5).
async function openKit(address, scale = 1) {
  const context = await browser.newContext({ deviceScaleFactor: scale });
  const page = await context.newPage();
  page.on('close', () => context.close().catch(() => {}));
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await gotoKit(page, address);
  return { page, errors };
}

async function pdfOf(page, name) {
  const file = path.join(out, name + '.pdf');
  await page.pdf({ path: file, preferCSSPageSize: true });
  return file;
}

// Prints a design and measures the labels of its first page against slot placement.
async function measure(design, name, scale) {
  const d = Core.design(design);
  const g = Core.geom(d);
  const { page, errors } = await openKit(pdfAddress(await printJob({ design: d })), scale);
  await tagSlots(page, g, d.dx, d.dy);
  await paintLabels(page, g.cols);
  const file = await pdfOf(page, name);
  await page.close();
  assert.deepEqual(errors, []);
  const info = pdfInfo(file);
  const k = Core.kitParts({ design: d });
  assert.equal(info.pages, k.pages, name + ' pages');
  const skip = Math.ceil(d.skip);
  const boxes = [];
  for (let s = skip; s < Math.min(skip + k.count, g.cols * g.rows); s++) boxes.push(Core.slot(g, s, d.dx, d.dy));
  const errs = edgeErrors(renderGray(file, 1, 600), info.wmm, boxes);
  return { errs, info, file };
}

const bare = { title: '', sub: '', lines: '', phone: '', extra: '', icon: '', border: 'none' };

test('labels stand where slot placement puts them, on every ready sheet', async () => {
  for (const sheet of ['bc10', 'a21', 'a24', 'a14', 'a8', 'a10', 'a40', 'a65', 'r24', 'r35', 'a2']) {
    const { errs } = await measure(Object.assign({ sheet }, bare), sheet);
    const per = Core.geom(Core.design({ sheet })).cols * Core.geom(Core.design({ sheet })).rows;
    assert.equal(errs.length, per, sheet);
    // Edges that touch a neighbour of the same shade or the page's edge show no contrast.
    assert.ok(countEdges(errs) >= per, `${sheet}: ${countEdges(errs)} edges found`);
    assert.ok(worst(errs) <= TOLERANCE_MM, `${sheet}: worst ${worst(errs).toFixed(3)} mm`);
  }
});

test('sheets of the makers\' catalogue print with every edge on its slot', async () => {
  // A sheet whose left margin is narrower than its right one, a dense one, round ones,
  // and one a code of which users search for.
  const codes = ['Avery L7160', 'Herma 4677', 'Avery L4730', 'Rayfilm 4040K', 'Endisch 6500012x', 'Avery L7163'];
  for (const code of codes) {
    const sheet = Object.keys(Core.CATALOG).find((k) => Core.CATALOG[k].codes.includes(code));
    assert.ok(sheet, code);
    const g = Core.geom(Core.design({ sheet }));
    const { errs } = await measure(Object.assign({ sheet }, bare), sheet);
    assert.equal(errs.length, g.cols * g.rows, code);
    assert.ok(countEdges(errs) >= g.cols * g.rows, `${code}: ${countEdges(errs)} edges found`);
    assert.ok(worst(errs) <= TOLERANCE_MM, `${code}: worst ${worst(errs).toFixed(3)} mm`);
  }
});

test('a custom sheet with calibration shifts moves every label', async () => {
  const custom = { cols: 3, rows: 4, w: 61.3, h: 50.7, top: 7.3, side: 9.1, gx: 3.3, gy: 4.1 };
  for (const [dx, dy] of [[0, 0], [2, -1.5], [-3.25, 4.4]]) {
    const { errs } = await measure(Object.assign({ sheet: 'custom', custom, dx, dy, skip: 1 }, bare), `custom${dx}_${dy}`);
    assert.equal(errs.length, 11);
    assert.equal(countEdges(errs), 44, 'every edge of a grid with gaps shows');
    assert.ok(worst(errs) <= TOLERANCE_MM, `dx ${dx} dy ${dy}: worst ${worst(errs).toFixed(3)} mm`);
  }
  // The print of a window on a display scaled to 125 % or 150 % puts them just as well.
  for (const scale of [1.25, 1.5]) {
    for (const [sheet, dx, dy] of [['a65', 1.37, -0.61], ['r35', 0, 0], ['custom', -3.25, 4.4]]) {
      const { errs } = await measure(Object.assign({ sheet, custom, dx, dy }, bare), `${sheet}@${scale}`, scale);
      assert.ok(countEdges(errs) > 0);
      assert.ok(worst(errs) <= TOLERANCE_MM, `${sheet} at ${scale}: worst ${worst(errs).toFixed(3)} mm`);
    }
  }
  // The same check sees a label that is off by a millimetre.
  const { errs } = await measure(Object.assign({ sheet: 'custom', custom, dx: 1, dy: 0 }, bare), 'shifted');
  const wrong = errs.map((e) => ({ right: e.right - 1 }));
  assert.ok(worst(wrong) > 0.7);
});

test('page counts and the credit line where the room below the grid allows it', async () => {
  // design, pages, credit on every page
  const cases = [
    [{ sheet: 'a65', copies: 2000 }, 31, true],
    [{ sheet: 'bc10', copies: 25, skip: 3 }, 3, true],
    // Skip at or above the sheet's count: no blank first page.
    [{ sheet: 'bc10', skip: 10 }, 1, true],
    [{ sheet: 'bc10', skip: 12 }, 1, true],
    // Calibration down: the credit only where the rows leave 5 mm below them.
    [{ sheet: 'bc10', dy: 5 }, 1, true],
    [{ sheet: 'bc10', dy: 7 }, 1, false],
    [{ sheet: 'a21', dy: 10 }, 1, true],
    [{ sheet: 'a24', copies: 30 }, 2, false],
    [{ sheet: 'a40' }, 1, false],
    [{ sheet: 'r35' }, 1, false],
    [{ sheet: 'a10' }, 1, true],
    [{ sheet: 'a21', useList: true, list: Array.from({ length: 45 }, (_, i) => 'שם ' + i).join('\n') }, 3, true],
  ];
  for (const [design, pages, credit] of cases) {
    const { page, errors } = await openKit(pdfAddress(await printJob({ design })));
    const file = await pdfOf(page, 'count' + design.sheet + pages);
    await page.close();
    assert.deepEqual(errors, []);
    assert.equal(pdfInfo(file).pages, pages, JSON.stringify(design).slice(0, 60));
    for (const words of pdfWords(file)) {
      const host = words.find((w) => w.text === Core.SITE_HOST);
      assert.equal(Boolean(host), credit, JSON.stringify(design).slice(0, 60));
      if (host) {
        // 6 pt text 1.2 mm above the bottom edge, centred across the page.
        assert.ok(host.y1 > 292 && host.y1 < 296.2, `credit at ${host.y1.toFixed(2)} mm`);
        // Never inside the bottom row, wherever calibration moved it.
        const g = Core.geom(Core.design(design));
        const bottom = g.top + g.rows * g.h + (g.rows - 1) * g.gy + Math.max(0, design.dy || 0);
        assert.ok(host.y0 > bottom, `credit at ${host.y0.toFixed(2)} mm, rows end at ${bottom.toFixed(2)} mm`);
        assert.ok(words.some((w) => w.text.includes('Pelmora')));
      }
    }
  }
});

test('every label shows its own merge-list row, in slot order', async () => {
  const rows = Array.from({ length: 30 }, (_, i) => `Q${i + 1}x, שורה`);
  const d = Core.design({ sheet: 'a21', useList: true, list: rows.join('\n'), dx: 1.5 });
  const g = Core.geom(d);
  const { page } = await openKit(pdfAddress(await printJob({ design: d })));
  const file = await pdfOf(page, 'rows');
  await page.close();
  const pages = pdfWords(file);
  assert.equal(pages.length, 2);
  rows.forEach((_, i) => {
    const words = pages[Math.floor(i / 21)];
    const w = words.find((x) => x.text === `Q${i + 1}x`);
    assert.ok(w, `row ${i + 1}`);
    const box = Core.slot(g, i % 21, d.dx, d.dy);
    const info = { left: 210 - box.right - box.w, right: 210 - box.right };
    assert.ok(w.x0 > info.left && w.x1 < info.right + 0.2, `row ${i + 1} across`);
    assert.ok(w.y0 > box.top && w.y1 < box.top + box.h, `row ${i + 1} down`);
  });
});

test('with auto=1 the window prints after half a second and closes 200 ms after printing', async () => {
  const address = await printJob({ design: { sheet: 'bc10' } });
  assert.match(address, /\?auto=1&job=/);
  const page = await browser.newPage();
  await page.addInitScript(() => {
    const t0 = Date.now();
    window.__log = [];
    window.print = () => {
      window.__log.push(['print', Date.now() - t0]);
      setTimeout(() => window.dispatchEvent(new Event('afterprint')), 50);
    };
    window.close = () => window.__log.push(['close', Date.now() - t0]);
    window.addEventListener('afterprint', () => window.__log.push(['afterprint', Date.now() - t0]));
  });
  await page.goto(address);
  await page.waitForFunction(() => window.__log.some((e) => e[0] === 'close'), null, { timeout: 5000 });
  const log = await page.evaluate(() => window.__log);
  await page.close();
  const at = (name) => log.find((e) => e[0] === name)[1];
  assert.deepEqual(log.map((e) => e[0]), ['print', 'afterprint', 'close']);
  assert.ok(at('print') >= 450 && at('print') < 1500, `print at ${at('print')} ms`);
  assert.ok(at('close') - at('afterprint') >= 190 && at('close') - at('afterprint') < 800, `close ${at('close') - at('afterprint')} ms after printing`);

  // Without auto=1 the page never prints by itself.
  const quiet = await browser.newPage();
  await quiet.addInitScript(() => { window.__printed = 0; window.print = () => window.__printed++; });
  await quiet.goto(pdfAddress(address));
  await quiet.waitForTimeout(1000);
  assert.equal(await quiet.evaluate(() => window.__printed), 0);
  await quiet.close();
});

test('the print window waits for its faces, and prints labels measured in them', async () => {
  // The faces come slowly: the page must neither print nor keep its measures before they are in.
  const address = await printJob({ design: { sheet: 'bc10', copies: 1, autoSize: true, title: 'דנה פרחים',
    lines: Array(14).fill('שורה ארוכה של טקסט שלא נגמרת').join('\n') } });
  const page = await browser.newPage();
  const DELAY = 1200;
  await page.route(/\/font\?/, async (route) => {
    const response = await route.fetch();
    await new Promise((r) => setTimeout(r, DELAY));
    await route.fulfill({ response });
  });
  await page.addInitScript(() => {
    const t0 = Date.now();
    window.print = () => {
      const lb = document.querySelector('.lb');
      window.__printed = { at: Date.now() - t0, loading: Pelmora.Fit.loading(document), face: document.fonts.check("800 12px Heebo", "א"),
        title: lb.querySelector('b').style.fontSize };
    };
  });
  await page.goto(address);
  await page.waitForFunction(() => window.__printed, null, { timeout: 8000 });
  const printed = await page.evaluate(() => window.__printed);
  // Measured again now, in the faces: the same size as the page printed with.
  const again = await page.evaluate(() => { Pelmora.Fit.run(document); return document.querySelector('.lb b').style.fontSize; });
  await page.close();
  assert.ok(printed.at >= DELAY, `printed at ${printed.at} ms`);
  assert.equal(printed.loading, false, 'no face still coming');
  assert.equal(printed.face, true);
  assert.equal(printed.title, again);
  assert.ok(parseFloat(again) < 15, `the long lines shrank the text (${again})`);
});

test('job data that is not a job composes the default design without a script error', async () => {
  for (const data of [null, 'text', [1, 2, 3], { design: null }, { design: '</script><b>x' }, 42, { first: true }]) {
    const { page, errors } = await openKit(pdfAddress(await printJob(data)));
    const facts = await page.evaluate(() => ({
      title: document.title,
      pages: document.querySelectorAll('.pg').length,
      labels: document.querySelectorAll('.lb').length,
      css: document.getElementById('kitcss').textContent.length,
      bold: document.querySelectorAll('b').length,
    }));
    await page.close();
    assert.deepEqual(errors, [], JSON.stringify(data));
    assert.deepEqual(facts, { title: 'כרטיס ביקור', pages: 1, labels: 10, css: Core.pageCSS().length, bold: 0 }, JSON.stringify(data));
  }
});

test('the kit page beats /alive every 5 seconds, from a worker, or from the page where no worker can be made', async () => {
  const address = pdfAddress(await printJob({ design: { sheet: 'bc10' } }));
  for (const workers of [true, false]) {
    const context = await browser.newContext();
    const beats = [];
    context.on('request', (r) => { if (r.url().endsWith('/alive')) beats.push(Date.now()); });
    const page = await context.newPage();
    if (!workers) await page.addInitScript(() => { window.Worker = function () { throw new Error('no workers here'); }; });
    const t0 = Date.now();
    await page.goto(address);
    await waitUntil(() => beats.length >= 2, { timeout: 13000 });
    const made = page.workers().map((w) => w.url().slice(0, 5));
    await context.close();
    assert.deepEqual(made, workers ? ['blob:'] : [], `workers ${workers}`);
    // One beat each 5 seconds, from one timer only.
    assert.ok(beats[0] - t0 >= 4500, `first beat after ${beats[0] - t0} ms`);
    assert.ok(beats[1] - t0 >= 9500, `second beat after ${beats[1] - t0} ms`);
  }
});

test('the calibration sheet: outlines, corner crosses and rulers stand where they say, measured on its PDF', async () => {
  for (const [sheet, dx, dy] of [['bc10', 2, -1.5], ['r24', 0, 0], ['a65', -1.25, 3]]) {
    const d = Core.design({ sheet, dx, dy });
    const g = Core.geom(d);
    const { page, errors } = await openKit(pdfAddress(await printJob({ design: d, calib: true })));
    const file = await pdfOf(page, 'calib-' + sheet);
    await page.close();
    assert.deepEqual(errors, []);
    const info = pdfInfo(file);
    assert.equal(info.pages, 1);
    const img = renderGray(file, 1, 600), k = img.dpi / 25.4, W = info.wmm;
    const near = (horizontal, fixedMm, atMm) =>
      lineAt(img, horizontal, Math.round(fixedMm * k), Math.round((atMm - 0.6) * k), Math.round((atMm + 0.6) * k)) / k;
    const off = [];
    for (let s = 0; s < g.cols * g.rows; s++) {
      // The outline is a 0.15 mm line just inside each edge of the slot.
      // Edges that touch a neighbour's are left out: the two lines read as one there.
      const b = Core.slot(g, s, dx, dy), x0 = W - b.right - b.w, x1 = W - b.right, ym = b.top + b.h / 2, xm = (x0 + x1) / 2;
      const r = Math.floor(s / g.cols), c = s % g.cols;
      if (!(c > 0 && g.gx === 0)) off.push(near(true, ym, x1 - 0.075) - (x1 - 0.075));
      if (!(c < g.cols - 1 && g.gx === 0)) off.push(near(true, ym, x0 + 0.075) - (x0 + 0.075));
      if (!(r > 0 && g.gy === 0)) off.push(near(false, xm, b.top + 0.075) - (b.top + 0.075));
      if (!(r < g.rows - 1 && g.gy === 0)) off.push(near(false, xm, b.top + b.h - 0.075) - (b.top + b.h - 0.075));
    }
    const worstOff = Math.max(...off.map(Math.abs));
    assert.ok(worstOff <= TOLERANCE_MM, `${sheet}: outlines off by up to ${worstOff.toFixed(3)} mm`);
    // The cross on the last label's bottom-left corner (the one farthest from the rulers):
    // its bars cross there, read 2 mm out from the label.
    const last = Core.slot(g, g.cols * g.rows - 1, dx, dy), lx = W - last.right - last.w, ly = last.top + last.h;
    assert.ok(Math.abs(near(false, lx - 2, ly) - ly) <= TOLERANCE_MM, `${sheet}: cross across`);
    assert.ok(Math.abs(near(true, ly + 2, lx) - lx) <= TOLERANCE_MM, `${sheet}: cross down`);
    // Ruler ticks at 100 mm from the right edge and 150 mm from the top, numbered beside.
    assert.ok(Math.abs(near(true, 0.5, W - 100) - (W - 100)) <= TOLERANCE_MM, `${sheet}: top ruler`);
    assert.ok(Math.abs(near(false, W - 0.5, 150) - 150) <= TOLERANCE_MM, `${sheet}: side ruler`);
    const words = pdfWords(file)[0];
    const n100 = words.find((w) => w.text === '100' && w.y0 < 12);
    assert.ok(n100 && Math.abs((n100.x0 + n100.x1) / 2 - (W - 100)) < 1, 'number 100 under its tick');
    // The side ruler's numbers stand where the margin holds them clear of the labels.
    if (g.side + dx >= 8) assert.ok(words.some((w) => w.text === '290' && w.x1 > W - 12), 'number 290 beside the side ruler');
    else assert.ok(!words.some((w) => w.text === '290'), 'no number 290 over the labels');
  }
});
