'use strict';
// The Windows build under Wine: PDF export through "Edge" (a stand-in built
// here), kept and driven over its pipes or run on its own, with its arguments, a
// Hebrew file name and the file moved into Documents\Pelmora; and secure links
// opened by the system's handler.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startHost, tmpDir } = require('../e2e/lib/host');

// The Edge runs the host started, each an array of its arguments.
const edgeRuns = (edge) => fs.readFileSync(path.join(edge, 'args.txt'), 'utf8').split('--\n').filter(Boolean).map((r) => r.trim().split('\n'));
const pipeTrace = (edge) => fs.readFileSync(path.join(edge, 'pipe.txt'), 'utf8').trim().split('\n');
// The finished file's folder in the prefix, and the exports' own folder.
function folders(host, name) {
  const out = fs.readdirSync(host.winePath('users')).map((u) => host.winePath('users', u, 'Documents', 'Pelmora'))
    .find((d) => fs.existsSync(path.join(d, name)));
  assert.ok(out, `${name} is in Documents\\Pelmora`);
  const parts = host.winePath('users', path.basename(path.dirname(path.dirname(out))), 'AppData', 'Local', 'KorvidLabels', 'exports');
  return { out, parts };
}

test('under Windows PDF exports drive one hidden Edge over its inherited pipes and land in Documents\\Pelmora', async () => {
  // The stand-in Edge (tests/wine/fixtures/fake_edge.c) records its arguments beside itself
  // and answers on the pipes the handles it is given name.
  const host = await startHost({ wine: true });
  const edge = host.edgeDir;
  try {
    for (const name of ['תוויות', 'שניות']) {
      const reply = await host.api('/api/pdf', { name, data: { design: { title: 'שלום' } }, parts: [] });
      assert.equal(reply.status, 200, reply.text);
      assert.match(reply.json.path, new RegExp(`\\\\Documents\\\\Pelmora\\\\${name}\\.pdf$`));
    }
    // The first window is an Edge run as well; one more Edge made both files.
    const kept = edgeRuns(edge).filter((a) => a.includes('--remote-debugging-pipe'));
    assert.equal(kept.length, 1, JSON.stringify(edgeRuns(edge)));
    assert.deepEqual(edgeRuns(edge).filter((a) => a.some((x) => x.startsWith('--print-to-pdf='))), []);
    const [args] = kept;
    assert.deepEqual(args.slice(0, 3), ['--headless=new', '--disable-gpu', '--no-first-run']);
    assert.match(args[3], /^--user-data-dir=C:\\users\\[^\\]+\\AppData\\Local\\KorvidLabels\\print-kept$/i);
    assert.equal(args[4], '--disable-pdf-tagging');
    assert.equal(args[5], '--remote-debugging-pipe');
    assert.match(args[6], /^--remote-debugging-io-pipes=\d+,\d+$/);
    assert.equal(args.length, 7, 'no page on the command line, no port');
    // Started with its window hidden (SW_HIDE).
    const run = host.launches().filter((l) => l.prog === 'msedge' && l.args.includes('--remote-debugging-pipe'));
    assert.deepEqual(run.map((l) => l.show), [0]);
    // Each export in a browser context of its own, the file read as a stream; the next
    // export's page is made before it is asked for.
    const trace = pipeTrace(edge);
    const job = ['Page.navigate', 'Runtime.evaluate', 'Page.printToPDF', 'IO.read'];
    const page = ['Target.createBrowserContext', 'Target.createTarget', 'Target.attachToTarget', 'Page.enable'];
    assert.deepEqual(trace.slice(0, 8).map((m) => m.split(' ')[0]), [...page, ...job], trace.join('\n'));
    assert.deepEqual(trace.filter((m) => m.startsWith('Page.navigate')).map((m) => /kit\?job=[0-9a-f]{20}$/.test(m)), [true, true]);
    assert.equal(trace.filter((m) => m === 'Target.disposeBrowserContext').length >= 1, true, trace.join('\n'));
    // The finished files are in the prefix's Documents folder, the temporary ones gone.
    const { out, parts } = folders(host, 'תוויות.pdf');
    assert.deepEqual(fs.readdirSync(out).sort(), ['שניות.pdf', 'תוויות.pdf']);
    assert.deepEqual(fs.readdirSync(parts), []);
  } finally {
    await host.stop();
  }
});

test('under Windows an Edge that cannot be driven over pipes prints by a hidden run of its own with its print arguments', async () => {
  const host = await startHost({ wine: true, env: { STANDIN_EDGE_PIPELESS: '1' } });
  const edge = host.edgeDir;
  try {
    const reply = await host.api('/api/pdf', { name: 'בודדת', data: { design: { title: 'שלום' } }, parts: [] });
    assert.equal(reply.status, 200, reply.text);
    assert.match(reply.json.path, /\\Documents\\Pelmora\\בודדת\.pdf$/);
    const args = edgeRuns(edge).find((a) => a.some((x) => x.startsWith('--print-to-pdf=')));
    assert.deepEqual(args.slice(0, 4), ['--headless=new', '--disable-gpu', '--no-first-run', '--no-pdf-header-footer']);
    assert.match(args[4], /^--user-data-dir=C:\\users\\[^\\]+\\AppData\\Local\\KorvidLabels\\print$/i);
    assert.deepEqual(args.slice(5, 7), ['--run-all-compositor-stages-before-draw', '--virtual-time-budget=8000']);
    // The browser writes outside the output folder, in the local data folder's own.
    assert.match(args[7], /^--print-to-pdf=C:\\users\\[^\\]+\\AppData\\Local\\KorvidLabels\\exports\\export\.part$/i);
    assert.match(args[args.length - 1], /^http:\/\/127\.0\.0\.1:47928\/kit\?job=[0-9a-f]{20}$/);
    const run = host.launches().filter((l) => l.prog === 'msedge' && l.args.some((a) => a.startsWith('--print-to-pdf=')));
    assert.deepEqual(run.map((l) => l.show), [0]);
    const { out, parts } = folders(host, 'בודדת.pdf');
    // (The prefix is the one of the test before, whose files stay.)
    assert.deepEqual(fs.readdirSync(out).filter((f) => !f.endsWith('.pdf')), []);
    assert.deepEqual(fs.readdirSync(parts), []);
  } finally {
    await host.stop();
  }
});

test("under Windows the program packs a real browser's PDF: a strict reader takes it, with the same pages and text", async () => {
  const { browserOwnPdf, kitAddress } = require('../e2e/kitpdf');
  const { assertQpdfClean } = require('../e2e/lib/qpdf');
  const rows = Array.from({ length: 70 }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i + 1}\tתל אביב`).join('\n');
  const design = { kind: 'ship', sheet: 'a65', name: 'כתובות', useList: true, list: rows, qr: 'korvid.example' };
  // The kit page of the design printed by real Chromium with the program's own arguments;
  // the stand-in Edge hands its bytes over the pipe.
  const dir = tmpDir('pelmora-wine-pdf-');
  const linux = await startHost({ wine: false });
  let own;
  try {
    own = browserOwnPdf(await kitAddress(linux, { design }), dir);
  } finally {
    await linux.stop();
  }
  assert.match(fs.readFileSync(own).subarray(0, 9).toString('latin1'), /^%PDF-1\.4\n/);

  const host = await startHost({ wine: true, env: { STANDIN_EDGE_PDF: 'Z:' + own.replace(/\//g, '\\') } });
  try {
    const reply = await host.api('/api/pdf', { name: 'כתובות', data: { design }, parts: [] });
    assert.equal(reply.status, 200, reply.text);
    const file = fs.readdirSync(host.winePath('users')).map((u) => host.winePath('users', u, 'Documents', 'Pelmora', 'כתובות.pdf'))
      .find((f) => fs.existsSync(f));
    assert.ok(file, reply.text);
    const packed = fs.readFileSync(file);
    assert.match(packed.subarray(0, 9).toString('latin1'), /^%PDF-1\.5\n/, 'the packed file, not the browser\'s');
    assert.ok(packed.length < 0.9 * fs.statSync(own).size, `${packed.length} against ${fs.statSync(own).size} bytes`);
    assertQpdfClean(file, 'packed under Windows');
    const info = (f) => execFileSync('pdfinfo', [f], { encoding: 'utf8' });
    assert.equal(/^Pages:\s+(\d+)$/m.exec(info(file))[1], /^Pages:\s+(\d+)$/m.exec(info(own))[1]);
    assert.match(info(file), /^Page size:\s+595\.276 x 841\.89 pts \(A4\)$/m);
    const text = (f) => execFileSync('pdftotext', ['-raw', f, '-'], { encoding: 'utf8' });
    assert.equal(text(file), text(own));
  } finally {
    await host.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('under Windows a secure link is handed to the system handler, not opened in the window', async () => {
  const host = await startHost({ wine: true });
  try {
    const reply = await host.api('/api/link', { url: 'https://example.org/a b' });
    assert.deepEqual(reply.json, { ok: true });
    // Wine's url.dll hands addresses on to the desktop's opener.
    const opened = async () => host.launches().some((l) => l.prog === 'xdg-open' && l.args.join(' ').includes('example.org'));
    for (let i = 0; i < 100 && !(await opened()); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(await opened(), JSON.stringify(host.launches()));
  } finally {
    await host.stop();
  }
});
