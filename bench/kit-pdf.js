"use strict";
// Printing the kit to PDF in headless Chromium: wall time and size of the 31-page kit
// (2000 merge-list labels on a65), and the print accuracy on Chromium's PDF: the worst
// label edge of every sheet, of a custom sheet with calibration, and of the same printed
// from a window at 150 % pixel density.
// Prints one figure a line: name value unit.
// Run as root in a network namespace of its own (the host's port is fixed):
//   unshare --net sh -c 'ip link set lo up && node bench/kit-pdf.js'
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startHost, launchBrowser, tmpDir } = require("../tests/e2e/lib/host");
const { Core, kitAddress, gotoKit, pdfInfo, renderGray, edgeErrors, paintLabels, tagSlots, worst, countEdges } = require("../tests/e2e/kitpdf");

const RUNS = Number(process.env.RUNS || 3);
const CHROMIUM = "/usr/bin/chromium";
const ROOT_EXTRA = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const print = (name, value, unit) => console.log(`${name} ${value} ${unit}`);

// 2000 short rows (the list holds at most 20,000 characters): 31 pages of 65.
const rows = Array.from({ length: 2000 }, (_, i) => `דן${i + 1},ג׳`).join("\n");
const DESIGNS = {
  name: Object.assign(Core.sample("name"), { useList: true, list: rows }), // centred, rounded frame
  card: Object.assign(Core.sample("card"), { sheet: "a65", useList: true, list: rows }), // side, thin frame
};

// Figures of the export before pages were laid out at eight times their size and before
// labels were measured (same machine, RUNS=3): the export runs untagged, as the host's does.
const BEFORE = { kit_pdf_name_untagged_wall: 3796, kit_pdf_name_untagged_size: 229,
  kit_pdf_card_untagged_wall: 6285, kit_pdf_card_untagged_size: 170 };
const ratio = (name, v) => (BEFORE[name] ? ` (${(v / BEFORE[name]).toFixed(2)}x before)` : "");

// One headless run with the host's arguments, timed from outside.
function headless(address, extra) {
  const dir = tmpDir("pelmora-kitpdf-");
  const file = path.join(dir, "kit.pdf");
  const t = process.hrtime.bigint();
  spawnSync(CHROMIUM, ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
    `--user-data-dir=${path.join(dir, "profile")}`, "--run-all-compositor-stages-before-draw",
    "--virtual-time-budget=8000", `--print-to-pdf=${file}`, ...ROOT_EXTRA, ...extra, address], { stdio: "ignore" });
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  const r = { ms, bytes: fs.statSync(file).size, pages: pdfInfo(file).pages };
  fs.rmSync(dir, { recursive: true, force: true });
  return r;
}

async function main() {
  const host = await startHost({ browser: "stub" });
  const browser = await launchBrowser();
  try {
    for (const [name, design] of Object.entries(DESIGNS)) {
      const address = await kitAddress(host, { design });
      for (const [mode, extra] of [["", []], ["_untagged", ["--disable-pdf-tagging"]]]) {
        const runs = [];
        for (let i = 0; i < RUNS; i++) runs.push(headless(address, extra));
        const wall = median(runs.map((r) => r.ms)), size = runs[0].bytes / 1024;
        print(`kit_pdf_${name}${mode}_wall`, wall.toFixed(0), "ms" + ratio(`kit_pdf_${name}${mode}_wall`, wall));
        print(`kit_pdf_${name}${mode}_size`, size.toFixed(0), "KiB" + ratio(`kit_pdf_${name}${mode}_size`, size));
        print(`kit_pdf_${name}${mode}_pages`, runs[0].pages, "pages");
      }
    }

    // Accuracy: every edge of every label on the first page of each ready sheet, a custom
    // sheet and calibration, at the window's usual pixel density and at 150 %.
    const out = tmpDir("pelmora-kitacc-");
    const custom = { cols: 3, rows: 4, w: 61.3, h: 50.7, top: 7.3, side: 9.1, gx: 3.3, gy: 4.1 };
    const cases = Object.keys(Core.SHEETS).filter((k) => k !== "custom").map((sheet) => [sheet, { sheet }, 1]);
    cases.push(["custom_dx-3.25_dy4.4", { sheet: "custom", custom, dx: -3.25, dy: 4.4 }, 1]);
    cases.push(["a65_dx1.37_dy-0.61", { sheet: "a65", dx: 1.37, dy: -0.61 }, 1]);
    cases.push(["a65_dpr1.5", { sheet: "a65", dx: 1.37, dy: -0.61 }, 1.5]);
    cases.push(["r35_dpr1.5", { sheet: "r35" }, 1.5]);
    let all = 0, pageW = 0;
    for (const [name, o, scale] of cases) {
      const d = Core.design(Object.assign({ border: "none", icon: "" }, o));
      const g = Core.geom(d);
      const context = await browser.newContext({ deviceScaleFactor: scale });
      const page = await context.newPage();
      await gotoKit(page, await kitAddress(host, { design: d }));
      await tagSlots(page, g, d.dx, d.dy);
      await paintLabels(page, g.cols);
      const file = path.join(out, name + ".pdf");
      await page.pdf({ path: file, preferCSSPageSize: true });
      await context.close();
      const info = pdfInfo(file);
      pageW = info.wmm;
      const boxes = [];
      for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, d.dx, d.dy));
      const errs = edgeErrors(renderGray(file, 1, 600), info.wmm, boxes);
      all = Math.max(all, worst(errs));
      // Edges against the page's own edge or a touching neighbour of one shade show no contrast.
      print(`kit_accuracy_${name}`, worst(errs).toFixed(3), `mm (${countEdges(errs)} edges)`);
    }
    print("kit_accuracy_worst", all.toFixed(3), "mm");
    print("kit_pdf_page_width", pageW.toFixed(3), "mm");
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
