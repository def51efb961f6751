"use strict";
// A merge list of 20,000 three-line addresses on the 65-up sheet (308 pages): PDF export
// through the host against gLabels' batch tool on the same list and label, composition of
// the kit pages, and the kit window's memory for the whole job.
// Prints one figure a line: name, value, unit (with the target where there is one).
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/list-pdf.js'
const fs = require("node:fs");
const path = require("node:path");
const { startHost, launchBrowser, tmpDir } = require("../tests/e2e/lib/host");
const { benchBin } = require("./lib");
const { glabelsBatch, pdfPages } = require("./glabels");

const RUNS = Number(process.env.RUNS || 3);
// gLabels takes minutes for this job: one run unless asked for more.
const GLABELS_RUNS = Number(process.env.GLABELS_RUNS || 1);
const ROWS = 20000;
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const ms = (t) => Number(process.hrtime.bigint() - t) / 1e6;
const print = (name, value, unit, target) =>
  console.log(`${name} ${typeof value === "number" ? +value.toFixed(2) : value} ${unit}${target ? `  (target ${target})` : ""}`);

const Core = require(path.join(__dirname, "..", "web", "core.js")).default;

// Name, street and city of every label; no commas, so both programs read the same cells.
const cities = ["תל אביב", "ירושלים", "חיפה", "באר שבע", "בני ברק", "פתח תקווה", "אשדוד", "נתניה"];
const rows = Array.from({ length: ROWS }, (_, i) =>
  [`משפחת ישראלי ${i + 1}`, `רחוב הרצל ${(i % 180) + 1} דירה ${(i % 9) + 1}`, `${cities[i % 8]} ${5110000 + i}`]);
// The same label in both programs: three lines of text, without the shipping sample's
// colour strip and frame (gLabels' document draws none).
const design = Object.assign(Core.sample("ship"), { sheet: "a65", useList: true, phone: "", extra: "", icon: "",
  layout: "side", border: "none", list: rows.map((r) => r.join("\t")).join("\n") });

// The same label for gLabels: three right-aligned lines (the title bold) from columns 1, 2
// and 3 of the list.
const s65 = Core.SHEETS.a65;
const GLABELS_OBJECTS = [
  { x: 2.4, y: 2.4, w: s65.w - 4.8, h: s65.h - 4.8, justify: "Right", color: "0x0b1d49ff", size: 6.7, weight: "Bold", field: 1 },
  { x: 2.4, y: 7.4, w: s65.w - 4.8, h: 4, justify: "Right", color: "0xc8922eff", size: 4.3, weight: "Bold", field: 2 },
  { x: 2.4, y: 11, w: s65.w - 4.8, h: 4, justify: "Right", color: "0x14203dff", size: 3.6, weight: "Regular", field: 3 },
];

const kb = (file) => fs.statSync(file).size / 1024;

// Resident memory of the browser's largest renderer process (the kit page's), in MiB.
async function rendererRss(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  let most = 0;
  for (const p of processInfo) {
    if (p.type !== "renderer") continue;
    const status = fs.readFileSync(`/proc/${p.id}/status`, "utf8");
    most = Math.max(most, Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]) / 1024);
  }
  return most;
}

(async () => {
  // Composition alone, as the kit page and the editor's count do it.
  const times = [];
  for (let i = 0; i < 3; i++) Core.kitParts({ design });
  for (let i = 0; i < 15; i++) {
    const t = process.hrtime.bigint();
    Core.kitParts({ design });
    times.push(ms(t));
  }
  const k = Core.kitParts({ design });
  print("kitparts_20000_a65", median(times), "ms", "150 ms");
  print("kitparts_20000_a65_pages", k.pages, "pages");
  print("kitparts_20000_a65_body", Buffer.byteLength(k.body) / 1048576, "MiB");

  // gLabels on the same list and label.
  const work = tmpDir("pelmora-bench-glabels-");
  const gl = glabelsBatch(work, s65, GLABELS_OBJECTS, rows, GLABELS_RUNS);
  const glMs = gl.ms, glKb = gl.kb;
  print("glabels_batch_20000_a65", glMs, "ms");
  print("glabels_batch_20000_a65_size", glKb, "KB");
  print("glabels_batch_20000_a65_pages", gl.pages, "pages");

  const bin = benchBin();
  const host = await startHost({ browser: "real", env: { PATH: bin } });
  try {
    await host.api("/api/pdf", { name: "warm", data: { design: Core.sample("card") }, parts: [] });
    // With its pages, as the editor asks for it (a job this large is printed in parts at
    // once), and without them (in one part), a user's few seconds apart.
    const exportMedian = async (pages) => {
      const pel = [];
      let reply;
      for (let i = 0; i < RUNS; i++) {
        await new Promise((r) => setTimeout(r, 3000));
        const t = process.hrtime.bigint();
        reply = await host.api("/api/pdf", { name: "bench", data: { design }, parts: [], pages });
        pel.push(ms(t));
        if (reply.status !== 200) throw new Error(reply.text);
      }
      return { ms: median(pel), file: reply.json.path };
    };
    const one = await exportMedian(0);
    print("pdf_export_20000_a65_one_part", one.ms, "ms");
    print("pdf_export_20000_a65_one_part_size", kb(one.file), "KB");
    const parted = await exportMedian(k.pages);
    const file = parted.file, pelMs = parted.ms, pelKb = kb(file);
    print("pdf_export_20000_a65", pelMs, "ms");
    print("pdf_export_20000_a65_size", pelKb, "KB");
    print("pdf_export_20000_a65_pages", pdfPages(file), "pages");
    print("pdf_export_20000_a65_time_vs_glabels", pelMs / glMs, "x", "0.6 x");
    print("pdf_export_20000_a65_size_vs_glabels", pelKb / glKb, "x", "0.6 x");

    // The kit window's page with the whole job: the markup kitParts composes for it.
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage();
      const t = process.hrtime.bigint();
      await page.setContent(`<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>${k.css}</style></head><body>${k.body}</body></html>`,
        { waitUntil: "load", timeout: 120000 });
      await page.evaluate(() => document.body.getBoundingClientRect().height);
      print("kit_window_20000_a65_load", ms(t), "ms");
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      await cdp.send("HeapProfiler.collectGarbage");
      const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
      print("kit_window_20000_a65_js_heap", metrics.JSHeapUsedSize / 1048576, "MiB");
      print("kit_window_20000_a65_nodes", metrics.Nodes, "nodes");
      print("kit_window_20000_a65_renderer_rss", await rendererRss(browser), "MiB");
    } finally {
      await browser.close();
    }
  } finally {
    await host.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
