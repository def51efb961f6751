"use strict";
// The print window's own path to paper: the host opens the kit window, which prints itself
// through Chromium's print system (no dialog: --kiosk-printing) to a CUPS-PDF queue of our
// own. Measures, per sheet and per paper the queue reports, the label edges on what
// Chromium hands the queue and on the PDF that CUPS-PDF writes (pdftopdf, pdftops and
// Ghostscript on the way), against their slots on the page as it is, and on a true A4
// sheet as the PDF accuracy test measures them.
// Prints one figure a line: name value unit.
// Run as root in a network namespace of its own (the host's port is fixed):
//   unshare --net sh -c 'ip link set lo up && node bench/print-dialog.js'
const fs = require("node:fs");
const { startHost } = require("../tests/e2e/lib/host");
const { startPrinter, nextFile, PRINT_WINDOW_BROWSER } = require("../tests/e2e/lib/printer");
const { Core, pdfInfo, renderGray, edgeErrors, sheetErrors, worst, countEdges } = require("../tests/e2e/kitpdf");

const print = (name, value, unit) => console.log(`${name} ${value} ${unit}`);
const bare = { layout: "frame", theme: "black", border: "none", title: "", sub: "", lines: "", phone: "", extra: "", icon: "" };
const custom = { cols: 3, rows: 4, w: 61.3, h: 50.7, top: 7.3, side: 9.1, gx: 3.3, gy: 4.1 };
const SHEETS = [["a65", 1.37, -0.61], ["r24", 0, 0], ["bc10", -2, 3.5], ["custom", -3.25, 4.4]];
// The queue's own A4 (595 x 842 points, as its PPD rounds it) and A4 to the millimetre,
// at the queue's 300 dpi and at 600.
const PAPERS = [["ppd_a4", {}], ["exact_a4", { media: "Custom.210x297mm" }],
  ["exact_a4_600dpi", { media: "Custom.210x297mm", resolution: "600dpi" }]];

// Edges of one printed page against the slots, with the mean error of each side; and the
// worst edge on a true A4 sheet as Poppler and Ghostscript draw the file.
async function measure(file, design) {
  const g = Core.geom(design), boxes = [];
  for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, design.dx, design.dy));
  const info = pdfInfo(file);
  const errs = edgeErrors(renderGray(file, 1, 600), info.wmm, boxes);
  const mean = {};
  for (const side of ["right", "left", "top", "bottom"]) {
    const v = errs.map((e) => e[side]).filter((x) => x !== undefined);
    mean[side] = v.length ? v.reduce((a, b) => a + b, 0) / v.length : NaN;
  }
  const sheet = await sheetErrors(file, boxes);
  return { info, worst: worst(errs), edges: countEdges(errs), mean, sheetPoppler: worst(sheet.poppler), sheetGs: worst(sheet.gs) };
}

(async () => {
  for (const [paper, opts] of PAPERS.filter((c) => !process.env.PAPER || c[0] === process.env.PAPER)) {
    const printer = await startPrinter(opts);
    const host = await startHost({ browser: { script: PRINT_WINDOW_BROWSER }, env: printer.env });
    try {
      for (const [sheet, dx, dy] of SHEETS.filter((c) => !process.env.ONLY || c[0] === process.env.ONLY)) {
        const design = Core.design(Object.assign({ sheet, custom, dx, dy }, bare));
        const before = printer.files().length, jobsBefore = printer.jobs().length;
        const t = process.hrtime.bigint();
        const r = await host.api("/api/print", { data: { design }, parts: [] });
        if (r.status !== 200) throw new Error(r.text);
        const file = await nextFile(printer, before);
        const ms = Number(process.hrtime.bigint() - t) / 1e6;
        const job = printer.jobs()[jobsBefore];
        const name = `print_dialog_${paper}_${sheet}`;
        print(`${name}_time`, Math.round(ms), "ms");
        for (const [what, f] of [["chromium_job", job], ["cups_pdf", file]]) {
          const m = await measure(f, design);
          print(`${name}_${what}_page`, `${m.info.wmm.toFixed(3)}x${m.info.hmm.toFixed(3)}`, "mm");
          print(`${name}_${what}_pages`, m.info.pages, "pages");
          print(`${name}_${what}_edges`, m.edges, "edges");
          print(`${name}_${what}_worst`, m.worst.toFixed(3), "mm");
          for (const [side, v] of Object.entries(m.mean)) print(`${name}_${what}_mean_${side}`, v.toFixed(3), "mm");
          print(`${name}_${what}_true_sheet_worst_poppler`, m.sheetPoppler.toFixed(3), "mm");
          print(`${name}_${what}_true_sheet_worst_gs`, m.sheetGs.toFixed(3), "mm");
        }
        if (process.env.KEEP) {
          fs.copyFileSync(job, `${process.env.KEEP}/${name}_job.pdf`);
          fs.copyFileSync(file, `${process.env.KEEP}/${name}_cups.pdf`);
        }
        fs.rmSync(file);
      }
    } finally {
      await host.stop();
      printer.stop();
    }
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
