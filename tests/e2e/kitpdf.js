"use strict";
// Measures printed kit pages: PDF facts through poppler, and the edges of every label
// found on a high-resolution rendering, against the slots where they belong.
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, execFile } = require("node:child_process");
const { promisify } = require("node:util");
const { tmpDir, printWindow } = require("./lib/host");

const ROOT = path.resolve(__dirname, "../..");
const Core = require(path.join(ROOT, "web/core.js")).default;

function pdfInfo(file) {
  const out = execFileSync("pdfinfo", [file]).toString();
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(out);
  return { pages: Number(/Pages:\s+(\d+)/.exec(out)[1]), wmm: (size[1] / 72) * 25.4, hmm: (size[2] / 72) * 25.4 };
}

// Words with their boxes in mm from the page's top-left corner, page by page.
function pdfWords(file) {
  const html = execFileSync("pdftotext", ["-bbox", file, "-"], { maxBuffer: 1 << 28 }).toString();
  const pages = [];
  for (const p of html.split("<page ").slice(1)) {
    const words = [];
    for (const m of p.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
      const mm = (v) => (Number(v) / 72) * 25.4;
      words.push({ x0: mm(m[1]), y0: mm(m[2]), x1: mm(m[3]), y1: mm(m[4]), text: m[5] });
    }
    pages.push(words);
  }
  return pages;
}

// A binary PGM image (P5, 8-bit), comments allowed in its header: {W, H, px}.
function readPgm(buf) {
  let i = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(buf[i]))) i++;
    if (buf[i] === 0x23) {
      while (buf[i] !== 0x0a) i++;
      continue;
    }
    const s = i;
    while (!/\s/.test(String.fromCharCode(buf[i]))) i++;
    fields.push(buf.subarray(s, i).toString());
  }
  if (fields[0] !== "P5" || fields[3] !== "255") throw new Error(`not an 8-bit grey PGM: ${fields.join(" ")}`);
  return { W: Number(fields[1]), H: Number(fields[2]), px: buf.subarray(i + 1) };
}

// One page rendered in grey at dpi by Poppler, its own page box filling the image:
// {W, H, px, dpi}.
function renderGray(file, page, dpi) {
  const dir = tmpDir("pelmora-pgm-");
  const base = path.join(dir, "p");
  execFileSync("pdftoppm", ["-r", String(dpi), "-gray", "-f", String(page), "-l", String(page), "-singlefile", file, base]);
  const img = readPgm(fs.readFileSync(base + ".pgm"));
  fs.rmSync(dir, { recursive: true, force: true });
  return Object.assign(img, { dpi });
}

// The true sheet: A4, 210 x 297 mm, in points.
const A4_PT = [(210 / 25.4) * 72, (297 / 25.4) * 72];

// A page's MediaBox [x0, y0, x1, y1] in points, as Poppler reads it.
function mediaBox(file, page = 1) {
  const out = execFileSync("pdfinfo", ["-box", "-f", String(page), "-l", String(page), file]).toString();
  const m = /MediaBox:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)/.exec(out);
  return m.slice(1).map(Number);
}

// Every page's MediaBox as written in the file (qpdf reads it exactly), in page order.
function mediaBoxes(file) {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", "--json-key=pages", "--json-key=qpdf", file], { maxBuffer: 1 << 28 }));
  const objects = json.qpdf[1];
  return json.pages.map((p) => {
    const page = objects[`obj:${p.object}`].value;
    return page["/MediaBox"];
  });
}

// One page drawn in grey at dpi on a true A4 sheet, the PDF's user space laid on it the way
// a file printed at actual size lands on paper: its origin at the sheet's bottom-left
// corner, so a page box that is not exactly A4 shows as labels away from their slots.
// renderer "poppler" (pdftoppm) or "gs" (Ghostscript on fixed A4 media). The image's
// top-left pixel lies `left` mm right of and `top` mm below the sheet's top-left corner.
async function renderSheet(file, page, dpi, renderer) {
  const dir = tmpDir("pelmora-sheet-");
  try {
    if (renderer === "poppler") {
      const [x0, , , y1] = mediaBox(file, page);
      const base = path.join(dir, "p");
      await run("pdftoppm", ["-r", String(dpi), "-gray", "-f", String(page), "-l", String(page), "-singlefile", file, base]);
      const img = readPgm(fs.readFileSync(base + ".pgm"));
      return Object.assign(img, { dpi, left: (x0 / 72) * 25.4, top: 297 - (y1 / 72) * 25.4 });
    }
    if (renderer !== "gs") throw new Error(`unknown renderer ${renderer}`);
    const out = path.join(dir, "p.pgm");
    await run("gs", ["-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", `-r${dpi}`, "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4", `-dFirstPage=${page}`, `-dLastPage=${page}`, "-dFIXEDMEDIA",
      `-dDEVICEWIDTHPOINTS=${A4_PT[0]}`, `-dDEVICEHEIGHTPOINTS=${A4_PT[1]}`, `-sOutputFile=${out}`, file]);
    const img = readPgm(fs.readFileSync(out));
    // Ghostscript's raster is whole pixels from the sheet's bottom edge up: its top row lies
    // the rounding of the sheet's height above the sheet's top edge.
    return Object.assign(img, { dpi, left: 0, top: 297 - (img.H / dpi) * 25.4 });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
const run = (prog, args) => promisify(execFile)(prog, args, { maxBuffer: 1 << 26 });

// Where the grey level crosses halfway between its values at `from` and `to` (pixel
// indices along a row or a column), to a fraction of a pixel; null without contrast.
function crossing(img, horizontal, fixed, from, to) {
  const n = horizontal ? img.W : img.H;
  const at = (t) => {
    const c = Math.max(0, Math.min(n - 1, t));
    return horizontal ? img.px[fixed * img.W + c] : img.px[c * img.W + fixed];
  };
  const a = at(from), b = at(to);
  if (Math.abs(a - b) < 60) return null;
  const mid = (a + b) / 2, step = from < to ? 1 : -1;
  for (let t = from; t !== to; t += step) {
    const v0 = at(t), v1 = at(t + step);
    if ((v0 - mid) * (v1 - mid) <= 0 && v0 !== v1) return t + 0.5 + step * ((v0 - mid) / (v0 - v1));
  }
  return null;
}

// The centre of a thin dark line crossing a row (horizontal) or a column of the image
// between pixel indices from and to: the darkness-weighted mean position, in pixels, or
// null where nothing is dark.
function lineAt(img, horizontal, fixed, from, to) {
  let sum = 0, weight = 0;
  for (let t = Math.min(from, to); t <= Math.max(from, to); t++) {
    const v = horizontal ? img.px[fixed * img.W + t] : img.px[t * img.W + fixed];
    const dark = Math.max(0, 200 - v);
    sum += dark * (t + 0.5);
    weight += dark;
  }
  return weight > 0 ? sum / weight : null;
}

// For each box {right, top, w, h} (mm from the top-right corner of a page `pageWmm` wide),
// the distance of each found edge from where it belongs, in mm; an edge without contrast
// is left out. An image drawn on a sheet (renderSheet) carries where it lies on it.
function edgeErrors(img, pageWmm, boxes) {
  const k = img.dpi / 25.4, ox = img.left || 0, oy = img.top || 0;
  return boxes.map((b) => {
    const xl = pageWmm - b.right - b.w - ox, xr = pageWmm - b.right - ox, yt = b.top - oy, yb = b.top + b.h - oy;
    const ym = Math.round(((yt + yb) / 2) * k), xm = Math.round(((xl + xr) / 2) * k);
    const d = Math.round(Math.min(1, b.w / 4, b.h / 4) * k);
    const e = {};
    // An edge is looked for up to d pixels either side of where it belongs, within the
    // image: one of a label that reaches past the page, or lies on its very edge, is not.
    const put = (name, horizontal, fixed, want, inwards) => {
      const at = Math.round(want * k), n = horizontal ? img.W : img.H;
      const reach = Math.min(d, at, n - 1 - at);
      if (reach < 4 || fixed < 0 || fixed > (horizontal ? img.H : img.W) - 1) return;
      const v = crossing(img, horizontal, fixed, at + inwards * reach, at - inwards * reach);
      if (v !== null) e[name] = v / k - want;
    };
    put("right", true, ym, xr, -1);
    put("left", true, ym, xl, 1);
    put("top", false, xm, yt, 1);
    put("bottom", false, xm, yb, -1);
    return e;
  });
}

// Every label edge of one page measured against its slot on a true A4 sheet, as each of
// Poppler and Ghostscript draws the page at 600 dpi (both at once): {poppler, gs}, the
// errors of each.
async function sheetErrors(file, boxes, page = 1) {
  const [poppler, gs] = await Promise.all(["poppler", "gs"].map((r) => renderSheet(file, page, 600, r)));
  return { poppler: edgeErrors(poppler, 210, boxes), gs: edgeErrors(gs, 210, boxes) };
}

// Paints every label solid, in a checkerboard of two greys, so that each edge shows
// against the page or its neighbour; positions and sizes stay as composed.
async function paintLabels(page, cols) {
  await page.addStyleTag({ content: ".lb{background:#000!important}.lb.odd{background:#888!important}" });
  await page.evaluate((c) => {
    document.querySelectorAll(".pg").forEach((pg) => {
      pg.querySelectorAll(".lb").forEach((l) => {
        const s = Number(l.dataset.slot);
        if ((Math.floor(s / c) + (s % c)) % 2) l.classList.add("odd");
      });
    });
  }, cols);
}

// Slot numbers of the labels on each page, from their position texts.
async function tagSlots(page, g, dx, dy) {
  const per = g.cols * g.rows;
  const texts = [];
  for (let s = 0; s < per; s++) texts.push(Core.slotStyle(g, s, dx, dy));
  await page.evaluate((t) => {
    document.querySelectorAll(".lb").forEach((l) => {
      const pos = l.getAttribute("style").split(";").slice(0, 4).join(";");
      l.dataset.slot = String(t.indexOf(pos));
    });
  }, texts);
}

// Posts a print job and returns the address of its kit page as the PDF export opens it
// (without auto=1, so the page does not print itself).
async function kitAddress(host, data) {
  return (await printWindow(host, data)).replace("?auto=1&", "?");
}

// Opens a kit page and waits until it has put its pages in: it does so once the labels'
// faces are loaded, which may come just after the page's load event.
async function gotoKit(page, address) {
  await page.goto(address);
  await page.waitForFunction(() => document.querySelector(".pg"));
}

const worst = (errs) => errs.reduce((m, e) => Math.max(m, ...Object.values(e).map(Math.abs)), 0);
const countEdges = (errs) => errs.reduce((n, e) => n + Object.keys(e).length, 0);

// The browser's own PDF of a kit page: the page printed by the host's headless command line
// of a run of its own (the arguments pdf.test.js checks), with the file and the profile in
// `dir`. Resolves the file.
function browserOwnPdf(address, dir) {
  const own = path.join(dir, "own.pdf");
  execFileSync("/usr/bin/chromium", ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
    `--user-data-dir=${path.join(dir, "profile")}`, "--run-all-compositor-stages-before-draw", "--virtual-time-budget=8000",
    `--print-to-pdf=${own}`, "--disable-pdf-tagging", ...(process.getuid() === 0 ? ["--no-sandbox"] : []), address], { stdio: "ignore" });
  return own;
}

module.exports = { Core, kitAddress, browserOwnPdf, gotoKit, pdfInfo, pdfWords, renderGray, renderSheet, mediaBox, mediaBoxes, A4_PT, sheetErrors, lineAt, edgeErrors, paintLabels, tagSlots, worst, countEdges };
