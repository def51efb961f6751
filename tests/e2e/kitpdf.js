"use strict";
// Measures printed kit pages: PDF facts through poppler, and the edges of every label
// found on a high-resolution rendering, against the slots where they belong.
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { execFileSync } = require("node:child_process");
const { tmpDir, printWindow } = require("./lib/host");

const ROOT = path.resolve(__dirname, "../..");
const Core = vm.runInNewContext(fs.readFileSync(path.join(ROOT, "web/core.js"), "utf8") + ";Core", {});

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

// One page rendered in grey at dpi: {W, H, px, dpi}.
function renderGray(file, page, dpi) {
  const dir = tmpDir("pelmora-pgm-");
  const base = path.join(dir, "p");
  execFileSync("pdftoppm", ["-r", String(dpi), "-gray", "-f", String(page), "-l", String(page), "-singlefile", file, base]);
  const buf = fs.readFileSync(base + ".pgm");
  fs.rmSync(dir, { recursive: true, force: true });
  let i = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(buf[i]))) i++;
    const s = i;
    while (!/\s/.test(String.fromCharCode(buf[i]))) i++;
    fields.push(buf.subarray(s, i).toString());
  }
  return { W: Number(fields[1]), H: Number(fields[2]), px: buf.subarray(i + 1), dpi };
}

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

// For each box {right, top, w, h} (mm from the page's top-right corner), the distance of
// each found edge from where it belongs, in mm; an edge without contrast is left out.
function edgeErrors(img, pageWmm, boxes) {
  const k = img.dpi / 25.4;
  return boxes.map((b) => {
    const xl = pageWmm - b.right - b.w, xr = pageWmm - b.right, yt = b.top, yb = b.top + b.h;
    const ym = Math.round(((yt + yb) / 2) * k), xm = Math.round(((xl + xr) / 2) * k);
    const d = Math.round(Math.min(1, b.w / 4, b.h / 4) * k);
    const e = {};
    const put = (name, v, want) => { if (v !== null) e[name] = v / k - want; };
    put("right", crossing(img, true, ym, Math.round(xr * k) - d, Math.round(xr * k) + d), xr);
    put("left", crossing(img, true, ym, Math.round(xl * k) + d, Math.round(xl * k) - d), xl);
    put("top", crossing(img, false, xm, Math.round(yt * k) + d, Math.round(yt * k) - d), yt);
    put("bottom", crossing(img, false, xm, Math.round(yb * k) - d, Math.round(yb * k) + d), yb);
    return e;
  });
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

module.exports = { Core, kitAddress, gotoKit, pdfInfo, pdfWords, renderGray, lineAt, edgeErrors, paintLabels, tagSlots, worst, countEdges };
