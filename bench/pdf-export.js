"use strict";
// PDF export of a large job, from the request to the reply, and where its time goes: the
// first export of a run (the browser started for it) and those after it (the browser kept).
// Prints one figure a line: name, value, unit (with the target where there is one).
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/pdf-export.js'
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");
const { startHost, launchBrowser, tmpDir } = require("../tests/e2e/lib/host");
const { benchBin, lastAddress, CHROMIUM } = require("./lib");
const { gotoKit, Core } = require("../tests/e2e/kitpdf");
const { glabelsBatch } = require("./glabels");

const RUNS = Number(process.env.RUNS || 5);
// The pause between two exports in a run, and between the editor window's opening and the
// first export (ms).
const BETWEEN = Number(process.env.BETWEEN || 3000);
// The pages of the bench's job, as the editor counts them and tells the host (which prints
// a large export in parts at once).
const PAGES = 31;
const COLD_RUNS = Number(process.env.COLD_RUNS || 3);
const ROOT_EXTRA = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
// The headless arguments the host passes (the output file and profile are added per run).
const REQUIRED = ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
  "--run-all-compositor-stages-before-draw", "--virtual-time-budget=8000"];

// 2000 rows of the name-sticker sample on a65: 31 pages of 65 labels (the last one 50).
// Rows are short because a merge list holds at most 20,000 characters.
const FIRST = ["נועה", "יוסי", "דוד", "שירה", "רון", "טל", "אור", "גיל"];
const ROWS = Array.from({ length: 2000 }, (_, i) => `${FIRST[i % 8]} ${i + 1}`);
function bigDesign(over = {}) {
  const rows = ROWS;
  return Object.assign({
    kind: "name", sheet: "a65", name: "מדבקות שם", title: "יוסי לוי", sub: "כיתה ג׳", icon: "⭐",
    layout: "center", theme: "royal", border: "round", useList: true, list: rows.join("\n"),
  }, over);
}

const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const ms = (t) => Number(process.hrtime.bigint() - t) / 1e6;
const print = (name, value, unit, target) =>
  console.log(`${name} ${typeof value === "number" ? +value.toFixed(1) : value} ${unit}${target ? `  (target ${target})` : ""}`);


// The memory of the processes running on a browser profile (the browser and its helpers),
// in KiB: the sum of their proportional set sizes, so shared pages count once.
function keptMemory(profile) {
  let kb = 0;
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes(`--user-data-dir=${profile}`)) continue;
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
    } catch (_) { /* ended meanwhile */ }
  }
  return kb;
}

// One headless print run with the required arguments (plus extra), timed from outside.
function headlessRun(address, extra = []) {
  const dir = tmpDir("pelmora-bench-run-");
  const out = path.join(dir, "out.pdf");
  const args = [...REQUIRED, `--user-data-dir=${path.join(dir, "profile")}`, `--print-to-pdf=${out}`,
    ...ROOT_EXTRA, ...extra, address];
  const t = process.hrtime.bigint();
  spawnSync(CHROMIUM, args, { stdio: "ignore" });
  const took = ms(t);
  const size = fs.existsSync(out) ? fs.statSync(out).size : 0;
  fs.rmSync(dir, { recursive: true, force: true });
  return { ms: took, size };
}
function headlessMedian(address, extra) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(headlessRun(address, extra));
  return { ms: median(runs.map((r) => r.ms)), size: median(runs.map((r) => r.size)) };
}

// With `pointing`, the editor's request of the pointer on the PDF button (the job the click
// will export) half a second before the click; the time is counted from the click.
// With `pages` 0, the host is not told the job's size and prints it in one part.
async function exportMedian(host, design, pointing = false, pages = PAGES) {
  const times = [];
  let reply;
  for (let i = 0; i < RUNS; i++) {
    if (pointing) {
      await host.api("/api/pdfready", { data: { design }, parts: [], pages });
      await new Promise((r) => setTimeout(r, 500));
    }
    // A user's exports are some seconds apart: the browser makes the next export's pages
    // ready in between.
    await new Promise((r) => setTimeout(r, BETWEEN));
    const t = process.hrtime.bigint();
    reply = await host.api("/api/pdf", { name: "bench", data: { design }, parts: [], pages });
    times.push(ms(t));
    if (reply.status !== 200) throw new Error(reply.text);
  }
  return { ms: median(times), file: reply.json.path };
}

// Inside one running browser: composing and laying out the kit page, then the
// PDF write alone (tagged as the headless command writes it, and untagged).
async function pageCosts(address) {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const load = [], pdfTagged = [], pdfPlain = [];
    for (let i = 0; i < RUNS; i++) {
      let t = process.hrtime.bigint();
      await gotoKit(page, address);
      await page.evaluate(() => document.body.getBoundingClientRect().height);
      load.push(ms(t));
      t = process.hrtime.bigint();
      await page.pdf({ preferCSSPageSize: true, printBackground: true, tagged: true });
      pdfTagged.push(ms(t));
      t = process.hrtime.bigint();
      await page.pdf({ preferCSSPageSize: true, printBackground: true, tagged: false });
      pdfPlain.push(ms(t));
    }
    const shape = await page.evaluate(() => {
      const labels = document.querySelectorAll(".lb");
      let rules = 0;
      for (const s of document.styleSheets) rules += s.cssRules.length;
      return { labels: labels.length, elements: document.body.querySelectorAll("*").length, rules };
    });
    // The faces the labels' texts really resolve to.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument");
    const faces = new Set();
    for (const sel of [".lb b", ".lb i", ".lb .ic"]) {
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: sel });
      if (!nodeId) continue;
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      for (const f of fonts) faces.add(f.familyName);
    }
    return { load: median(load), pdfTagged: median(pdfTagged), pdfPlain: median(pdfPlain), shape, faces: [...faces] };
  } finally {
    await browser.close();
  }
}

// The same names for gLabels: the name centred and bold, the class under it.
const s65 = Core.SHEETS.a65;
const GLABELS_OBJECTS = [
  { x: 1.5, y: 5.5, w: s65.w - 3, h: 6, justify: "Center", color: "0x1f2f7aff", size: 11, weight: "Bold", field: 1 },
  { x: 1.5, y: 12.5, w: s65.w - 3, h: 4, justify: "Center", color: "0x8a6a1fff", size: 7, weight: "Regular", text: "כיתה ג׳" },
];
const GLABELS_RUNS = Number(process.env.GLABELS_RUNS || RUNS);

(async () => {
  // gLabels' batch tool on the same 2000 names, in the same run.
  const gl = glabelsBatch(tmpDir("pelmora-bench-glabels-"), s65, GLABELS_OBJECTS, ROWS.map((r) => [r]), GLABELS_RUNS);
  print("glabels_batch_2000_a65", gl.ms, "ms");
  print("glabels_batch_2000_a65_size", gl.kb, "KB");
  print("glabels_batch_2000_a65_pages", gl.pages, "pages");
  const bin = benchBin();
  const design = bigDesign();
  // The first export of a run, as a user gets it: the host just started, its browser for
  // PDF files not yet (a new host each time), in three ways: asked for at once, without the
  // editor (cold); as the editor asks for it, with the pointer on the PDF button
  // (/api/pdfready, with the job the click exports) half a second before the click
  // (pointed); and with the editor's window open on the design BETWEEN ms before the click
  // (the window asks the host to make ready for a large export when it opens: /api/pdfready
  // with the pages) and the pointer on the button half a second before it (opened).
  // Counted from the click.
  const cold = [], pointed = [], opened = [];
  for (let i = 0; i < 3 * COLD_RUNS; i++) {
    const fresh = await startHost({ browser: "real", env: { PATH: bin } });
    try {
      const way = i % 3;
      if (way === 2) {
        await fresh.api("/api/pdfready", { pages: PAGES });
        await new Promise((r) => setTimeout(r, BETWEEN - 500));
      }
      if (way >= 1) {
        await fresh.api("/api/pdfready", { data: { design }, parts: [], pages: PAGES });
        await new Promise((r) => setTimeout(r, 500));
      }
      const t = process.hrtime.bigint();
      const reply = await fresh.api("/api/pdf", { name: "cold", data: { design }, parts: [], pages: PAGES });
      [cold, pointed, opened][way].push(ms(t));
      if (reply.status !== 200) throw new Error(reply.text);
    } finally {
      await fresh.stop();
    }
  }
  const host = await startHost({ browser: "real", env: { PATH: bin } });
  try {
    await host.api("/api/pdf", { name: "warm", data: { design }, parts: [], pages: PAGES });

    // The exports after it, on the browser kept running.
    const full = await exportMedian(host, design);
    const info = execFileSync("pdfinfo", [full.file], { encoding: "utf8" });
    print("pdf_export_2000_a65_cold", median(cold), "ms");
    print("pdf_export_2000_a65_cold_vs_glabels", median(cold) / gl.ms, "x", "0.6 x");
    print("pdf_export_2000_a65_first_after_pointing", median(pointed), "ms");
    print("pdf_export_2000_a65_first_after_pointing_vs_glabels", median(pointed) / gl.ms, "x", "0.6 x");
    print("pdf_export_2000_a65_first_window_open", median(opened), "ms");
    print("pdf_export_2000_a65_first_window_open_vs_glabels", median(opened) / gl.ms, "x", "0.6 x");
    print("pdf_export_2000_a65", full.ms, "ms", "2400 ms");
    const later = await exportMedian(host, design, true);
    print("pdf_export_2000_a65_later_after_pointing", later.ms, "ms");
    print("pdf_export_2000_a65_later_after_pointing_vs_glabels", later.ms / gl.ms, "x", "0.6 x");
    print("pdf_export_2000_a65_size", fs.statSync(full.file).size / 1024, "KB", "600 KB");
    const whole = await exportMedian(host, design, false, 0);
    print("pdf_export_2000_a65_one_part", whole.ms, "ms");
    print("pdf_export_2000_a65_one_part_size", fs.statSync(whole.file).size / 1024, "KB");
    print("pdf_export_2000_a65_pages", Number(/^Pages:\s+(\d+)/m.exec(info)[1]), "pages");
    print("pdf_export_2000_a65_tagged", /^Tagged:\s+(\w+)/m.exec(info)[1], "");
    print("pdf_export_2000_a65_time_vs_glabels", full.ms / gl.ms, "x", "0.6 x");
    print("pdf_export_2000_a65_size_vs_glabels", fs.statSync(full.file).size / 1024 / gl.kb, "x");
    // What the kept browser holds while it waits for the next export (all its processes).
    await new Promise((r) => setTimeout(r, 2000));
    print("kept_browser_idle_memory", keptMemory(path.join(host.home, ".cache", "KorvidLabels", "print-kept")) / 1024, "MB");

    // A print window's job (never opened) gives the kit page's address.
    await host.api("/api/print", { data: { design }, parts: [] });
    await new Promise((r) => setTimeout(r, 500));
    const kit = lastAddress(bin);

    // Browser start alone: the same arguments on a trivial page.
    print("headless_trivial_page", headlessMedian("data:text/html,<p>x</p>").ms, "ms");
    // The kit page straight to a file, without the host's part (job, checks, rename),
    // with the browser's default tagged output and with the host's untagged one.
    const direct = headlessMedian(kit);
    print("headless_kit_page_tagged", direct.ms, "ms");
    print("headless_kit_page_tagged_size", direct.size / 1024, "KB");
    const untagged = headlessMedian(kit, ["--disable-pdf-tagging"]);
    print("headless_kit_page_untagged", untagged.ms, "ms");
    print("headless_kit_page_untagged_size", untagged.size / 1024, "KB");

    const costs = await pageCosts(kit);
    print("kit_page_load_and_layout", costs.load, "ms");
    print("kit_page_pdf_write_tagged", costs.pdfTagged, "ms");
    print("kit_page_pdf_write_untagged", costs.pdfPlain, "ms");
    print("kit_page_labels", costs.shape.labels, "labels");
    print("kit_page_elements_per_label", costs.shape.elements / costs.shape.labels, "elements");
    print("kit_page_css_rules", costs.shape.rules, "rules");
    print("kit_page_fonts", costs.faces.join(",") || "?", "");

    // What each part of the design costs in the file the host writes.
    const variants = {
      "border_thin": { border: "thin" },
      "border_none": { border: "none" },
      "no_symbol": { icon: "" },
      "border_none_no_symbol": { border: "none", icon: "" },
    };
    for (const [name, over] of Object.entries(variants)) {
      const v = await exportMedian(host, bigDesign(over));
      print(`pdf_export_2000_a65_${name}`, v.ms, "ms");
      print(`pdf_export_2000_a65_${name}_size`, fs.statSync(v.file).size / 1024, "KB");
    }
  } finally {
    await host.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
