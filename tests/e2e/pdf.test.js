'use strict';
// PDF export: a headless browser prints the job's kit page; the host checks, names and opens the file.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, waitUntil, outputDir, opened, tmpDir, configDir } = require('./lib/host');

// stop() also waits until the port is free for the next test's host.
const stop = (host) => host.stop();

const FAILED = 'שמירת ה-PDF לא הצליחה. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';
const NO_EDGE = 'לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

// A stub browser that writes `bytes` bytes (the kit address, padded) into the
// file named by --print-to-pdf=, after `delay` seconds.
const writer = (bytes, delay = 0) => `
for a in "$@"; do case "$a" in --print-to-pdf=*) out="\${a#--print-to-pdf=}";; esac; last="$a"; done
${delay ? `/usr/bin/sleep ${delay}` : ''}
printf '%-${bytes}.${bytes}s' "$last" > "$out"
`;

const listing = (host) => (fs.existsSync(outputDir(host.home)) ? fs.readdirSync(outputDir(host.home)).sort() : []);
// The export's headless runs; the window the host opens 150 ms after its start is
// another start of the same browser, and may be logged before or after a quick export.
const browserRuns = (host) => host.launches().filter((l) => l.prog === 'chromium' && !l.args.some((a) => a.startsWith('--app=')));

function nameDesign(rows) {
  const list = Array.from({ length: rows }, (_, i) => `Label${String(i + 1).padStart(3, '0')}`).join('\n');
  return { design: { kind: 'name', sheet: 'a65', name: 'שמות', useList: true, list } };
}

test('a real export lands under a free name, holds the label texts and the right page count', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    const first = await host.api('/api/pdf', { name: '', data: nameDesign(70), parts: [] });
    assert.equal(first.status, 200, first.text);
    assert.deepEqual(first.json, { path: path.join(outputDir(host.home), 'Pelmora.pdf') });

    const pages = execFileSync('pdfinfo', [first.json.path], { encoding: 'utf8' });
    assert.match(pages, /^Pages:\s+2$/m);
    assert.match(pages, /^Page size:.*\(A4\)$/m);
    assert.match(pages, /^Title:\s+שמות$/m);
    assert.match(pages, /^Tagged:\s+no$/m);
    const text = execFileSync('pdftotext', [first.json.path, '-'], { encoding: 'utf8' });
    for (const label of ['Label001', 'Label065', 'Label066', 'Label070']) assert.ok(text.includes(label), label);

    // A name that cleans to nothing takes the fallback; that one is taken now.
    const second = await host.api('/api/pdf', { name: ' ?*. ', data: nameDesign(1), parts: [] });
    assert.equal(second.status, 200, second.text);
    assert.equal(second.json.path, path.join(outputDir(host.home), 'Pelmora (2).pdf'));
    assert.deepEqual(listing(host), ['Pelmora (2).pdf', 'Pelmora.pdf']);
    await waitUntil(() => opened(host).length >= 2);
    assert.deepEqual(opened(host).sort(), [first.json.path, second.json.path].sort());
  } finally {
    await stop(host);
  }
});

test('the browser gets the headless print arguments in order, and exactly 500 bytes is a PDF', async () => {
  const host = await startHost({ browser: { script: writer(500) } });
  try {
    const r = await host.api('/api/pdf', { name: 'דוח: 2024/05', data: { design: {} }, parts: [] });
    assert.equal(r.status, 200, r.text);
    const file = path.join(outputDir(host.home), 'דוח 2024 05.pdf');
    assert.deepEqual(r.json, { path: file });
    assert.equal(fs.statSync(file).size, 500);
    assert.deepEqual(listing(host), ['דוח 2024 05.pdf']);
    // This stand-in cannot be driven over a pipe, so the file comes from a run of its own;
    // one the packer cannot take apart comes out as the browser wrote it. The log says both.
    assert.match(fs.readFileSync(configDir(host.home, 'pelmora.log'), 'utf8'),
      /Z PDF made by a browser run of its own, the kept browser failed: the browser ended before it answered; PDF kept as the browser wrote it: not a PDF\n/);
    await waitUntil(() => opened(host).length);
    assert.deepEqual(opened(host), [file]);

    const [run] = browserRuns(host);
    const required = [
      '--headless=new',
      '--disable-gpu',
      '--no-first-run',
      '--no-pdf-header-footer',
      `--user-data-dir=${path.join(host.home, '.cache', 'KorvidLabels', 'print')}`,
      '--run-all-compositor-stages-before-draw',
      '--virtual-time-budget=8000',
      `--print-to-pdf=${path.join(host.home, '.cache', 'KorvidLabels', 'exports', 'export.part')}`,
    ];
    assert.deepEqual(run.args.filter((a) => required.includes(a)), required);
    assert.deepEqual(run.args.slice(0, required.length), required);
    const address = run.args[run.args.length - 1];
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/kit\?job=[0-9a-f]{20}$/);
    // The job made for the export stays fetchable afterwards.
    assert.equal((await fetch(address)).status, 200);
  } finally {
    await stop(host);
  }
});

// A browser that writes a partial file at once and then works on for `seconds`, as a long
// job does; it tells it has started by the file `started` beside its output.
const slow = (seconds) => `
for a in "$@"; do case "$a" in --print-to-pdf=*) out="\${a#--print-to-pdf=}";; esac; done
printf '%-700s' '%PDF-1.4 partial' > "$out"
: > "\${out%/*}/started"
/usr/bin/sleep ${seconds}
printf '%-2000s' '%PDF-1.4' > "$out"
`;
const exportsDir = (host) => path.join(host.home, '.cache', 'KorvidLabels', 'exports');
const files = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test('a long export tells how far it is, writes outside the output folder, and a cancel leaves nothing', async () => {
  const host = await startHost({ browser: { script: slow(30) } });
  try {
    const ticket = 'a1b2c3d4e5f6';
    assert.deepEqual((await host.api('/api/pdfstate', { ticket })).json, { stage: '' });
    const started = Date.now();
    const reply = host.api('/api/pdf', { name: 'ארוך', data: { design: {} }, parts: [], ticket });
    await waitUntil(() => fs.existsSync(path.join(exportsDir(host), 'started')));
    const state = await host.api('/api/pdfstate', { ticket });
    assert.deepEqual(state.json, { stage: 'arranging', done: 0, total: 0 });
    // The browser's file is not in the output folder while it is being written.
    assert.deepEqual(listing(host), []);
    assert.ok(files(exportsDir(host)).includes('export.part'), files(exportsDir(host)).join());

    assert.equal((await host.api('/api/pdfcancel', { ticket })).status, 200);
    const r = await reply;
    assert.equal(r.status, 400);
    assert.deepEqual(r.json, { error: 'שמירת ה-PDF בוטלה.' });
    assert.ok(Date.now() - started < 20000, 'the browser was stopped, not waited for');
    assert.deepEqual(listing(host), []);
    assert.deepEqual(files(exportsDir(host)).filter((f) => f !== 'started'), []);
    assert.deepEqual(opened(host), []);
    assert.deepEqual((await host.api('/api/pdfstate', { ticket })).json, { stage: '' });
    assert.match(fs.readFileSync(configDir(host.home, 'pelmora.log'), 'utf8'), /\/api\/pdf: cancelled/);
  } finally {
    await stop(host);
  }
});

test('a cancel that overtakes its export stops it before the browser runs', async () => {
  const host = await startHost({ browser: { script: writer(600) } });
  try {
    const ticket = 'overtaken-1';
    assert.equal((await host.api('/api/pdfcancel', { ticket })).status, 200);
    const r = await host.api('/api/pdf', { name: 'x', data: { design: {} }, parts: [], ticket });
    assert.deepEqual(r.json, { error: 'שמירת ה-PDF בוטלה.' });
    assert.deepEqual(browserRuns(host), []);
    // Tickets that are not the page's own kind are refused.
    for (const bad of ['short', 'x'.repeat(65), 'a b c d e f', 5, null]) {
      assert.equal((await host.api('/api/pdfcancel', { ticket: bad })).status, 400, String(bad));
      assert.equal((await host.api('/api/pdfstate', { ticket: bad })).status, 400, String(bad));
    }
    assert.equal((await host.api('/api/pdf', { name: 'x', data: {}, ticket: 'a b c d e f' })).status, 400);
  } finally {
    await stop(host);
  }
});

test('an export cut off by the end of the program leaves no file in the output folder, and its part goes once it is old', async () => {
  const home = tmpDir('pelmora-home-');
  let host = await startHost({ home, browser: { script: slow(30) } });
  host.api('/api/pdf', { name: 'נקטע', data: { design: {} }, parts: [] }).catch(() => {});
  await waitUntil(() => fs.existsSync(path.join(exportsDir(host), 'started')));
  await host.kill('SIGKILL');
  await stop(host);
  assert.deepEqual(listing(host), []);
  assert.ok(files(exportsDir(host)).includes('export.part'));
  // The part of the dead run as it is ten minutes on, and one just written, as another
  // running copy's export would be: only the old one goes.
  const hourAgo = new Date(Date.now() - 3600e3);
  fs.utimesSync(path.join(exportsDir(host), 'export.part'), hourAgo, hourAgo);
  fs.writeFileSync(path.join(exportsDir(host), 'export (9).part'), 'x');
  host = await startHost({ home, browser: { script: writer(800) } });
  try {
    const r = await host.api('/api/pdf', { name: 'שלם', data: { design: {} }, parts: [] });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(listing(host), ['שלם.pdf']);
    assert.deepEqual(files(exportsDir(host)).filter((f) => f !== 'started'), ['export (9).part']);
  } finally {
    await stop(host);
  }
});

test('two exports under one name at once keep both files', async () => {
  const host = await startHost({ browser: { script: writer(600, 1) } });
  try {
    const body = { name: 'Same', data: { design: {} }, parts: [] };
    const [a, b] = await Promise.all([host.api('/api/pdf', body), host.api('/api/pdf', body)]);
    assert.equal(a.status, 200, a.text);
    assert.equal(b.status, 200, b.text);
    const paths = [a.json.path, b.json.path].sort();
    assert.deepEqual(paths, [path.join(outputDir(host.home), 'Same (2).pdf'), path.join(outputDir(host.home), 'Same.pdf')]);
    assert.deepEqual(listing(host), ['Same (2).pdf', 'Same.pdf']);
    const addresses = paths.map((p) => fs.readFileSync(p, 'utf8').trim());
    assert.notEqual(addresses[0], addresses[1], 'each file holds its own job');
  } finally {
    await stop(host);
  }
});

// The real browser refuses a second headless run on the same print profile
// while one is running, so exports started together must each get their file.
test('exports started together with the real browser each write their file', async () => {
  const host = await startHost({ browser: 'real' });
  try {
    const design = { title: 'שלום' };
    const replies = await Promise.all(['a', 'b', 'c'].map((name) =>
      host.api('/api/pdf', { name, data: { design }, parts: [] })));
    for (const r of replies) assert.equal(r.status, 200, r.text);
    assert.deepEqual(listing(host), ['a.pdf', 'b.pdf', 'c.pdf']);
  } finally {
    await stop(host);
  }
});

test('failed exports answer with their message and leave no file behind', async (t) => {
  const cases = [
    { what: 'a run that writes 499 bytes', browser: { script: writer(499) }, error: FAILED, runs: 1 },
    { what: 'a run that writes nothing', browser: { script: 'exit 3' }, error: FAILED, runs: 1 },
    { what: 'no browser at all', browser: 'none', error: NO_EDGE, runs: 0 },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const host = await startHost({ browser: c.browser });
      try {
        const r = await host.api('/api/pdf', { name: 'x', data: { design: {} }, parts: [] });
        assert.equal(r.status, 400);
        assert.deepEqual(r.json, { error: c.error });
        assert.deepEqual(listing(host), []);
        assert.equal(browserRuns(host).length, c.runs);
        assert.deepEqual(opened(host), []);
      } finally {
        await stop(host);
      }
    });
  }
});

test('a malformed export request is refused before anything runs', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    for (const body of [[], { parts: 'x' }, { name: 5 }, { name: 'x', parts: [null] }]) {
      const r = await host.api('/api/pdf', body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.deepEqual(r.json, { error: 'המידע שנשלח לא תקין' });
    }
    const r = await host.api('/api/pdf');
    assert.equal(r.status, 400);
    assert.deepEqual(r.json, { error: 'המידע שנשלח לא תקין' });
    assert.deepEqual(browserRuns(host), []);
    assert.deepEqual(listing(host), []);
  } finally {
    await stop(host);
  }
});

// The edges of a design's labels that border white paper, not a touching neighbour or the
// page's own edge: those a rendering can find.
function whiteEdges(Core, g, dx, dy) {
  let n = 0;
  const inside = (v, max) => v > 0.2 && v < max - 0.2;
  for (let s = 0; s < g.cols * g.rows; s++) {
    const r = Math.floor(s / g.cols), c = s % g.cols, b = Core.slot(g, s, dx, dy);
    const xr = 210 - b.right, xl = xr - b.w, yt = b.top, yb = b.top + b.h;
    if (inside(xr, 210) && (c === 0 || g.gx > 0)) n++;
    if (inside(xl, 210) && (c === g.cols - 1 || g.gx > 0)) n++;
    if (inside(yt, 297) && (r === 0 || g.gy > 0)) n++;
    if (inside(yb, 297) && (r === g.rows - 1 || g.gy > 0)) n++;
  }
  return n;
}

test('the exported page is exactly A4 and every label edge lies within 0.05 mm of its slot on the sheet', async () => {
  const { Core, mediaBoxes, A4_PT, sheetErrors, worst, countEdges } = require('./kitpdf');
  const { assertQpdfClean } = require('./lib/qpdf');
  // A dark frame drawn from each label's own edge inwards shows every edge that does not
  // touch a neighbour.
  const bare = { layout: 'frame', theme: 'black', border: 'none', title: '', sub: '', lines: '', phone: '', extra: '', icon: '' };
  const custom = { cols: 3, rows: 4, w: 61.3, h: 50.7, top: 7.3, side: 9.1, gx: 3.3, gy: 4.1 };
  // Every ready sheet and a custom one, most of them calibrated; sheets whose labels touch
  // each other or the page's edges are moved off them, so that their outer edges show.
  const cases = [['bc10', -2, 3.5], ['a21', 0, 0], ['a24', 0.8, 0.6], ['a14', 0.3, -0.4], ['a8', 0, 0],
    ['a10', -0.7, 0.2], ['a40', 1.1, 0.9], ['a65', 1.37, -0.61], ['r24', 0, 0], ['r35', 0.5, 0.5],
    ['a4', 0.8, 1.2], ['a2', 1.5, 2], ['custom', -3.25, 4.4]];
  const host = await startHost({ browser: 'real' });
  try {
    for (const [sheet, dx, dy] of cases) {
      const design = Core.design(Object.assign({ sheet, custom, dx, dy }, bare));
      const r = await host.api('/api/pdf', { name: sheet, data: { design }, parts: [] });
      assert.equal(r.status, 200, r.text);
      assertQpdfClean(r.json.path, sheet);
      const [box] = mediaBoxes(r.json.path);
      assert.deepEqual(box.map((v) => v.toFixed(3)), [0, 0, ...A4_PT].map((v) => v.toFixed(3)), sheet);
      const g = Core.geom(design), boxes = [];
      for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, dx, dy));
      const want = whiteEdges(Core, g, dx, dy);
      for (const [renderer, errs] of Object.entries(await sheetErrors(r.json.path, boxes))) {
        assert.equal(countEdges(errs), want, `${sheet}, ${renderer}: edges found`);
        assert.ok(worst(errs) <= 0.05, `${sheet}, ${renderer}: worst ${worst(errs).toFixed(3)} mm`);
      }
    }
  } finally {
    await stop(host);
  }
});

test('the headless export sets each font in its carried faces, Hebrew and Latin', async () => {
  // [font key, the faces the PDF must embed: further lines, second and contact lines, title]
  // (Rubik's static files carry the PostScript names of the variable face's instances.)
  const cases = [
    ['modern', ['Heebo-Regular', 'Heebo-Bold', 'Heebo-ExtraBold']],
    ['classic', ['FrankRuhlLibre-Regular', 'FrankRuhlLibre-Bold', 'FrankRuhlLibre-ExtraBold']],
    ['bold', ['RubikLight-Bold', 'RubikLight-ExtraBold', 'RubikLight-Black']],
  ];
  const host = await startHost({ browser: 'real' });
  try {
    for (const [font, faces] of cases) {
      const design = { sheet: 'bc10', copies: 1, font, title: 'דנה פרחים Dana', sub: 'זרים ומשלוחים 24/7',
        lines: 'רחוב הרצל 12, תל אביב', phone: '03-555-1234', extra: 'www.dana.co.il', icon: '' };
      const r = await host.api('/api/pdf', { name: font, data: { design }, parts: [] });
      assert.equal(r.status, 200, r.text);
      // Embedded subsets are named "ABCDEF+Face". Beside the carried faces only the credit
      // line (Arial, on Linux its metric twin) and the phone sign come from this computer.
      const names = new Set(execFileSync('pdffonts', [r.json.path], { encoding: 'utf8' }).split('\n').slice(2)
        .filter(Boolean).map((l) => l.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, '')));
      for (const face of faces) assert.ok(names.has(face), `${font}: ${face} in ${[...names]}`);
      const rest = [...names].filter((n) => !faces.includes(n));
      assert.deepEqual(rest.filter((n) => !['LiberationSans', 'ArialMT', '[none]'].includes(n)), [], `${font}: ${[...names]}`);
      const text = execFileSync('pdftotext', ['-raw', r.json.path, '-'], { encoding: 'utf8' });
      for (const want of ['דנה', 'Dana', '03-555-1234', 'www.dana.co.il']) assert.ok(text.includes(want), `${font}: ${want}`);
    }
  } finally {
    await stop(host);
  }
});

// The packed file taken off A4 again by other hands, to compare its drawing with the
// browser's own: qpdf writes it out uncompressed, the move that starts the contents of
// every page (a translation alone, by A4 less the browser's page) goes, the MediaBox
// becomes the browser's again, and fix-qdf puts the file back together.
function offA4(packed, own, dir) {
  const { A4_PT, mediaBoxes } = require('./kitpdf');
  const qdf = path.join(dir, 'packed.qdf'), back = path.join(dir, 'back.pdf');
  execFileSync('qpdf', ['--qdf', '--object-streams=disable', packed, qdf]);
  const [, , w, h] = mediaBoxes(own)[0];
  let text = fs.readFileSync(qdf, 'latin1');
  // The first content stream of each page, and the moves at their fronts.
  const firsts = new Set([...text.matchAll(/\/Contents (?:\[\s+)?(\d+) 0 R/g)].map((m) => m[1]));
  assert.ok(firsts.size > 0, 'pages with contents');
  let moved = 0;
  text = text.replace(/\n(\d+) 0 obj\n(<<[^>]*>>\nstream\n)1 0 0 1 ([-\d.]+) ([-\d.]+) cm\n/g, (m, n, head, dx, dy) => {
    if (!firsts.has(n)) return m;
    assert.ok(Math.abs(Number(dx) - (A4_PT[0] - w)) < 1e-4 && Math.abs(Number(dy) - (A4_PT[1] - h)) < 1e-4, `${dx} ${dy}`);
    moved++;
    return `\n${n} 0 obj\n${head}`;
  });
  assert.equal(moved, firsts.size, 'every page moved');
  text = text.replace(/\/MediaBox \[\s+0\s+0\s+595\.2756\s+841\.8898\s+\]/g, `/MediaBox [ 0 0 ${w} ${h} ]`);
  fs.writeFileSync(qdf, text, 'latin1');
  fs.writeFileSync(back, execFileSync('fix-qdf', [qdf], { maxBuffer: 1 << 28 }));
  return back;
}

test("the exported file is the browser's own PDF packed and set on A4: same pages, text and pictures, smaller", async () => {
  const { renderGray, browserOwnPdf, kitAddress } = require('./kitpdf');
  const { assertQpdfClean } = require('./lib/qpdf');
  const { png, pngUrl } = require('./fixtures/editor');
  const rows = Array.from({ length: 70 }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i + 1}\tתל אביב 51100${i}`);
  const halfRed = 'data:image/svg+xml;base64,' + Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">' +
    '<circle cx="20" cy="20" r="18" fill="#d00" fill-opacity="0.5"/><rect x="4" y="4" width="20" height="20" fill="#00d" opacity="0.4"/></svg>').toString('base64');
  // [what, design, the packed file's size at most (against the browser's)]: framed labels
  // (whose strokes keep the browser's groups), labels without frames (drawn straight onto
  // the page), a photo (most of its file, kept as it is), see-through drawing, round labels.
  const cases = [
    ['a framed address list with a QR code', { kind: 'ship', sheet: 'a65', name: 'כתובות', useList: true, list: rows.join('\n'), qr: 'korvid.example' }, 0.9],
    ['an address list without frames', { kind: 'ship', sheet: 'a65', name: 'כתובות', border: 'none', layout: 'side', icon: '', useList: true, list: rows.join('\n') }, 0.8],
    ['business cards with a photo logo', { kind: 'card', sheet: 'bc10', name: 'כרטיס', border: 'double', logo: pngUrl(png(120, 80)) }, 1],
    ['jar labels with a see-through logo', { kind: 'jar', sheet: 'a65', name: 'צנצנת', border: 'none', logo: halfRed }, 0.95],
    ['round name stickers', { kind: 'name', sheet: 'a65', name: 'שמות', layout: 'center', theme: 'royal', border: 'round' }, 0.95],
  ];
  // The real browser, but the kit window the test asks for to learn a job's address is
  // not opened.
  const host = await startHost({ browser: { pipe: true, script: 'case "$*" in *--app=*) exit 0;; esac\nPATH=/usr/bin:/bin exec /usr/bin/chromium "$@"' } });
  try {
    for (const [what, design, most] of cases) {
      const r = await host.api('/api/pdf', { name: 'packed', data: { design }, parts: [] });
      assert.equal(r.status, 200, r.text);
      // The same job's kit page printed by the same browser by the host's headless command
      // line, straight to a file of its own: the kept browser's print is the same file.
      const dir = tmpDir('pelmora-own-');
      const own = browserOwnPdf(await kitAddress(host, { design }), dir);
      const info = (f) => execFileSync('pdfinfo', [f], { encoding: 'utf8' });
      assert.match(info(own), /^PDF version:\s+1\.4$/m, what);
      assert.match(info(r.json.path), /^PDF version:\s+1\.5$/m, what);
      assertQpdfClean(r.json.path, what);
      // The browser's A4 is whole 300ths of an inch; the packed file's is A4 itself.
      assert.match(info(own), /^Page size:\s+594\.96 x 841\.92 pts \(A4\)$/m, what);
      assert.match(info(r.json.path), /^Page size:\s+595\.276 x 841\.89 pts \(A4\)$/m, what);
      const facts = (f) => info(f).split('\n').filter((l) => /^(Title|Pages|Page size|Tagged):/.test(l));
      const back = offA4(r.json.path, own, dir);
      assert.deepEqual(facts(back), facts(own), what);
      assert.ok(fs.statSync(r.json.path).size < most * fs.statSync(own).size,
        `${what}: ${fs.statSync(r.json.path).size} against ${fs.statSync(own).size} bytes`);
      const text = (f, raw) => execFileSync('pdftotext', [...(raw ? ['-raw'] : []), f, '-'], { encoding: 'utf8' });
      assert.equal(text(back), text(own), what);
      assert.equal(text(r.json.path, true), text(own, true), what);
      // Pages drawn straight onto the page rather than through the browser's transparency
      // group may have an edge pixel rounded one level apart by the renderer's compositing;
      // a moved, missing or recoloured mark differs by far more, in far more pixels.
      const pages = Number(/^Pages:\s+(\d+)/m.exec(info(own))[1]);
      for (const page of new Set([1, pages])) {
        const a = renderGray(back, page, 150).px, b = renderGray(own, page, 150).px;
        assert.equal(a.length, b.length);
        let apart = 0, by = 0;
        for (let i = 0; i < a.length; i++) {
          const d = Math.abs(a[i] - b[i]);
          if (d) apart++;
          by = Math.max(by, d);
        }
        assert.ok(by <= 1 && apart <= a.length / 100000, `${what}, page ${page}: ${apart} pixels apart, by up to ${by}`);
      }
      fs.rmSync(dir, { recursive: true, force: true });
    }
  } finally {
    await stop(host);
  }
});

test('every kind of label exports a file that a strict reader takes without a warning', async () => {
  const { Core } = require('./kitpdf');
  const { assertQpdfClean } = require('./lib/qpdf');
  const host = await startHost({ browser: 'real' });
  try {
    // Each kind's own sample, as a new design of that kind starts, and once more as a list of
    // several pages with a QR code.
    for (const kind of Object.keys(Core.KINDS)) {
      const sample = Core.sample(kind);
      const list = Array.from({ length: 40 }, (_, i) => `${sample.title} ${i + 1}\t${sample.sub}`).join('\n');
      for (const [what, design] of [[kind, sample], [`${kind}, a list with a code`, Object.assign({}, sample, { useList: true, list, qr: 'korvid.example' })]]) {
        const r = await host.api('/api/pdf', { name: kind, data: { design }, parts: [] });
        assert.equal(r.status, 200, `${what}: ${r.text}`);
        assert.match(fs.readFileSync(r.json.path).subarray(0, 9).toString('latin1'), /^%PDF-1\.5\n/, `${what}: packed`);
        assertQpdfClean(r.json.path, what);
      }
    }
  } finally {
    await stop(host);
  }
});
