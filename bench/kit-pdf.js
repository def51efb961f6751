"use strict";
// Printing the kit to PDF in headless Chromium: wall time and size of the 31-page kit
// (2000 merge-list labels on a65), and the print accuracy on Chromium's PDF.
// Prints one figure a line: name value unit.
// Run as root in a network namespace of its own (the host's port is fixed):
//   unshare --net sh -c 'ip link set lo up && node bench/kit-pdf.js'
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startHost, launchBrowser, waitUntil, tmpDir } = require("../tests/e2e/lib/host");
const { Core, pdfInfo, renderGray, edgeErrors, paintLabels, tagSlots, worst, countEdges } = require("../tests/e2e/kitpdf");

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

async function kitAddress(host, design) {
  const before = host.launches().length;
  await host.api("/api/print", { data: { design }, parts: [] });
  const launch = await waitUntil(() => host.launches().slice(before).find((l) => l.prog === "chromium"));
  return launch.args.find((a) => a.startsWith("--app=")).slice(6).replace("?auto=1&", "?");
}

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
      const address = await kitAddress(host, design);
      for (const [mode, extra] of [["", []], ["_untagged", ["--disable-pdf-tagging"]]]) {
        const runs = [];
        for (let i = 0; i < RUNS; i++) runs.push(headless(address, extra));
        print(`kit_pdf_${name}${mode}_wall`, median(runs.map((r) => r.ms)).toFixed(0), "ms");
        print(`kit_pdf_${name}${mode}_size`, (runs[0].bytes / 1024).toFixed(0), "KiB");
        print(`kit_pdf_${name}${mode}_pages`, runs[0].pages, "pages");
      }
    }

    // Accuracy: every edge of every label on the first page of each ready sheet.
    const out = tmpDir("pelmora-kitacc-");
    let all = 0, pageW = 0;
    for (const sheet of Object.keys(Core.SHEETS).filter((k) => k !== "custom")) {
      const d = Core.design({ sheet, border: "none", icon: "" });
      const g = Core.geom(d);
      const page = await browser.newPage();
      await page.goto(await kitAddress(host, d));
      await tagSlots(page, g, 0, 0);
      await paintLabels(page, g.cols);
      const file = path.join(out, sheet + ".pdf");
      await page.pdf({ path: file, preferCSSPageSize: true });
      await page.close();
      const info = pdfInfo(file);
      pageW = info.wmm;
      const boxes = [];
      for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, 0, 0));
      const errs = edgeErrors(renderGray(file, 1, 600), info.wmm, boxes);
      all = Math.max(all, worst(errs));
      // Edges against the page's own edge or a touching neighbour of one shade show no contrast.
      print(`kit_accuracy_${sheet}`, worst(errs).toFixed(3), `mm (${countEdges(errs)} edges)`);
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
