#!/usr/bin/env node
// Writes web/sheetcatalogue.js, the catalogue of label sheets by maker and code, from the
// measures in gLabels' template database (Debian package glabels-data, by default in
// /usr/share/libglabels-3.0/templates). Only facts are taken: each sheet's maker, code and
// measures; none of the database's files or texts. Run it when that database changes and
// commit its output, so that a build never needs gLabels:
//
//   node tools/sheet-catalogue.mjs [templates folder] [output file]
//
// A sheet whose labels lie where a ready sheet's do (every edge within 0.1 mm) becomes a
// code of that ready sheet; the others are grouped by their measures, one catalogue entry
// for each, under the codes of every maker that sells it. Sheets that our page cannot print
// (another page size, a label shape other than rectangles or circles, more than one grid,
// labels that overlap, a grid off the A4 page) are left out; the tool prints how many and why.
// An entry keeps the key it had in the catalogue before, since saved designs name it.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { templatesOf, withEquivalents } from "../web/glabels.js";
import { SHEETS, fits } from "../web/sheets.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const OUT = process.argv[3] || path.join(here, "..", "web", "sheetcatalogue.js");
const dir = process.argv[2] || "/usr/share/libglabels-3.0/templates";

// The ready sheets, as the pages have them (with the catalogue this tool wrote before).
const READY = Object.fromEntries(Object.entries(SHEETS).filter(([k]) => k !== "custom")
  .map(([k, s]) => [k, { cols: s.cols, rows: s.rows, w: s.w, h: s.h, top: s.top, side: s.side, gapX: s.gapX, gapY: s.gapY, round: s.round }]));

// How far an edge of a sheet may lie from a ready sheet's to count as that sheet (mm).
const SAME = 0.1;

// The edges of a grid across (from the right) and down (from the top), in mm.
function edges(g) {
  const across = [], down = [];
  for (let c = 0; c < g.cols; c++) across.push(g.side + c * (g.w + g.gapX), g.side + c * (g.w + g.gapX) + g.w);
  for (let r = 0; r < g.rows; r++) down.push(g.top + r * (g.h + g.gapY), g.top + r * (g.h + g.gapY) + g.h);
  return across.concat(down);
}
function sameSheet(a, b) {
  if (a.cols !== b.cols || a.rows !== b.rows || !!a.round !== !!b.round) return false;
  const ea = edges(a), eb = edges(b);
  return ea.every((v, i) => Math.abs(v - eb[i]) <= SAME);
}

// Our page's rule for a grid: on the page, and inside the allowance at the far edges that
// the pages themselves check (their geometry names the gaps gx and gy).
function onPage(g) {
  return g.side >= 0 && g.top >= 0 && fits({ ...g, gx: g.gapX, gy: g.gapY });
}

const slug = (s) => s.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");

// Codes sort by maker, then by the code with its numbers in number order.
const collator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

function previousKeys() {
  const keys = new Map();
  if (!fs.existsSync(OUT)) return keys;
  const text = fs.readFileSync(OUT, "utf8");
  for (const m of text.matchAll(/\["(g-[\w-]+)", "([^"]*)"/g)) for (const code of m[2].split("|")) keys.set(code, m[1]);
  return keys;
}

function main() {
  const files = fs.readdirSync(dir).filter((f) => f.endsWith("-templates.xml")).sort();
  if (!files.length) throw new Error("no gLabels templates in " + dir);
  let read = [];
  for (const f of files) {
    const t = templatesOf(fs.readFileSync(path.join(dir, f), "utf8"));
    if (!t) throw new Error(f + ": not a gLabels template file");
    read = read.concat(t);
  }
  const sheets = withEquivalents(read);
  const left = {};
  const count = (why) => { left[why] = (left[why] || 0) + 1; };
  const readyCodes = Object.fromEntries(Object.keys(READY).map((k) => [k, []]));
  const groups = new Map();
  const seen = new Set();
  for (const s of sheets) {
    const code = (s.maker + " " + s.code).replace(/\s+/g, " ").trim();
    if (s.left) { if (s.left !== "page") count(s.left); continue; }
    if (seen.has(code)) { count("twice"); continue; }
    seen.add(code);
    const g = s.geometry;
    if (!onPage(g)) { count("off the page"); continue; }
    const ready = Object.keys(READY).find((k) => sameSheet(g, READY[k]));
    if (ready) { readyCodes[ready].push(code); continue; }
    const key = JSON.stringify([g.cols, g.rows, g.w, g.h, g.top, g.side, g.gapX, g.gapY, g.round]);
    if (!groups.has(key)) groups.set(key, { g, codes: [] });
    groups.get(key).codes.push(code);
  }
  const before = previousKeys();
  const used = new Set();
  const entries = [...groups.values()].map((e) => {
    e.codes.sort(collator.compare);
    let key = e.codes.map((c) => before.get(c)).find((k) => k && !used.has(k));
    if (!key) {
      key = "g-" + slug(e.codes[0]);
      for (let n = 2; used.has(key); n++) key = "g-" + slug(e.codes[0]) + "-" + n;
    }
    used.add(key);
    return { key, ...e };
  }).sort((a, b) => collator.compare(a.codes[0], b.codes[0]));
  for (const k of Object.keys(readyCodes)) readyCodes[k].sort(collator.compare);

  const q = JSON.stringify;
  const lines = [
    "// The label sheets of the main makers by code, with their measures. Written by",
    "// tools/sheet-catalogue.mjs; do not edit by hand.",
    "//",
    "// READY_CODES: the codes of the sheets whose labels lie where a ready sheet's do.",
    "// CATALOGUE: one row a sheet: key, codes (\"maker code\", joined by |), cols, rows, w, h,",
    "// top, side, gapX, gapY, round; lengths in mm as the ready sheets give them.",
    "",
    "export const READY_CODES = {",
    ...Object.keys(readyCodes).map((k) => "  " + k + ": " + q(readyCodes[k]) + ","),
    "};",
    "",
    "export const CATALOGUE = [",
    ...entries.map((e) => "  [" + [q(e.key), q(e.codes.join("|")), e.g.cols, e.g.rows, e.g.w, e.g.h, e.g.top,
      e.g.side, e.g.gapX, e.g.gapY, e.g.round].join(", ") + "],"),
    "];",
    "",
  ];
  fs.writeFileSync(OUT, lines.join("\n"));
  const onReady = Object.values(readyCodes).reduce((n, c) => n + c.length, 0);
  console.log("sheets read: " + sheets.length + " (of them on A4 in a grid: " + (seen.size) + ")");
  console.log("codes of ready sheets: " + onReady);
  console.log("catalogue entries: " + entries.length + " (" + entries.reduce((n, e) => n + e.codes.length, 0) + " codes)");
  console.log("left out: " + Object.entries(left).map(([k, v]) => k + " " + v).join(", "));
}

main();
