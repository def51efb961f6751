'use strict';
// The print window's own path to paper: the host opens the kit window in a real Chromium
// (under Xvfb), the page prints itself through Chromium's print system to a CUPS-PDF
// queue of our own (--kiosk-printing stands in for the user's click in the dialog), and
// the labels are measured on what Chromium hands the printer and on the PDF that comes
// out of CUPS, against their slots. bench/print-dialog.js gives the figures for more
// sheets and for a queue whose A4 is rounded to whole points.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startHost } = require('./lib/host');
const { startPrinter, nextFile, PRINT_WINDOW_BROWSER } = require('./lib/printer');
const { Core, pdfInfo, renderGray, edgeErrors, worst, countEdges } = require('./kitpdf');

// The queue draws each page as a picture at its resolution (Chromium's page carries a
// transparency group, which its PostScript step renders so): an edge there may move by up
// to one of its pixels more.
const DPI = 600;
const QUEUE_MM = 0.05 + 25.4 / DPI;

test('the print window prints itself to the printer with every label edge within 0.05 mm', async () => {
  // A printer that gives A4 to the millimetre.
  const printer = await startPrinter({ media: 'Custom.210x297mm', resolution: DPI + 'dpi' });
  const host = await startHost({ browser: { script: PRINT_WINDOW_BROWSER }, env: printer.env });
  try {
    const design = Core.design({ sheet: 'bc10', dx: -2, dy: 3.5, layout: 'frame', theme: 'black', border: 'none',
      title: '', sub: '', lines: '', phone: '', extra: '', icon: '' });
    const r = await host.api('/api/print', { data: { design }, parts: [] });
    assert.equal(r.status, 200, r.text);
    const out = await nextFile(printer, 0);
    const g = Core.geom(design), boxes = [];
    for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, design.dx, design.dy));
    // What Chromium sends the printer, and what the queue makes of it.
    for (const [what, file, within] of [['the job', printer.jobs()[0], 0.05], ['the queue\'s PDF', out, QUEUE_MM]]) {
      const info = pdfInfo(file);
      assert.equal(info.pages, 1, what);
      assert.ok(Math.abs(info.wmm - 210) < 0.2 && Math.abs(info.hmm - 297) < 0.2, `${what}: ${info.wmm} x ${info.hmm} mm`);
      const errs = edgeErrors(renderGray(file, 1, 600), info.wmm, boxes);
      assert.ok(countEdges(errs) >= g.cols * g.rows, `${what}: ${countEdges(errs)} edges`);
      assert.ok(worst(errs) <= within, `${what}: worst ${worst(errs).toFixed(3)} mm`);
    }
    // One print command, one job.
    assert.equal(printer.jobs().length, 1);
    assert.equal(printer.files().length, 1);
  } finally {
    await host.stop();
    printer.stop();
  }
});
