// Barcodes: the check of a barcode's content, its bars from JsBarcode's encoders (npm; its
// symbologies alone, without its renderers), and its drawing as vector bars with the digits
// under them, at a module width that its symbology allows: EAN and UPC as a run of text in
// the codes' face (web/barfont.js), Code 128 as SVG paths.
"use strict";

import encoders from "jsbarcode/bin/barcodes/index.js";
import { DIGITS_ROW, GUARD_DROP, MAX_BARS, faceRule, familyOf, glyphChar, modulesOf } from "./barfont.js";

// The package's modules say they were ES modules: a bundler gives their default export,
// Node the whole module object.
const ENCODERS = encoders && encoders.EAN13 ? encoders : encoders.default;

// Symbologies, in the order of the editor's choice; "none" draws nothing. For each: the
// encoder's name, the digits it takes without and with the check digit (0 for text), the
// quiet zones on either side in modules, and the module width allowed, in mm: EAN and UPC
// from 80 % to 200 % of the nominal 0.33 mm; Code 128 from the 0.25 mm an office printer
// still prints cleanly to 1 mm.
export const KINDS = Object.freeze({
  none: { name: "ללא" },
  ean13: { name: "EAN-13", enc: "EAN13", digits: 12, quiet: [11, 7], min: 0.264, nominal: 0.33, max: 0.66 },
  ean8: { name: "EAN-8", enc: "EAN8", digits: 7, quiet: [7, 7], min: 0.264, nominal: 0.33, max: 0.66 },
  upca: { name: "UPC-A", enc: "UPC", digits: 11, quiet: [9, 9], min: 0.264, nominal: 0.33, max: 0.66 },
  code128: { name: "Code 128", enc: "CODE128", digits: 0, quiet: [10, 10], min: 0.25, nominal: 0.33, max: 1 },
});
export const CODE128_MAX = 48;
// The digits under the bars take the row of DIGITS_ROW modules, the long bars reach
// GUARD_DROP modules into it (both from the codes' face, which draws them the same way).

// The check digit of EAN and UPC (GS1): the digits weighed 3 and 1 from the right.
export function checkDigit(digits) {
  let sum = 0;
  for (let i = digits.length - 1, w = 3; i >= 0; i--, w = 4 - w) sum += w * (digits.charCodeAt(i) - 48);
  return String((10 - (sum % 10)) % 10);
}

// The content of a barcode as its symbology takes it: {value} with the check digit added
// where the digits lack it, or {error} in Hebrew. Blanks and dashes between digits are
// not part of an EAN or UPC number and go.
export function prepare(kind, content) {
  const k = KINDS[kind];
  const t = String(content == null ? "" : content).trim();
  if (!k || !k.enc || t === "") return { value: "" };
  if (k.digits === 0) {
    if (!/^[\x20-\x7e]+$/.test(t)) return { error: "ברקוד Code 128 מקבל רק אותיות לטיניות, ספרות וסימנים" };
    if (t.length > CODE128_MAX) return { error: "ברקוד Code 128 ארוך מדי (עד " + CODE128_MAX + " תווים)" };
    return { value: t };
  }
  const d = t.replace(/[\s-]/g, "");
  if (!/^[0-9]+$/.test(d)) return { error: "בברקוד " + k.name + " יש רק ספרות" };
  if (d.length === k.digits) return { value: d + checkDigit(d) };
  if (d.length !== k.digits + 1)
    return { error: "ברקוד " + k.name + " צריך " + k.digits + " או " + (k.digits + 1) + " ספרות" };
  const want = checkDigit(d.slice(0, k.digits));
  if (d.charAt(k.digits) !== want) return { error: "ספרת הביקורת של הברקוד שגויה (צריכה להיות " + want + ")" };
  return { value: d };
}

// Where EAN and UPC put their long bars (the guards, and UPC-A's first and last digits),
// as ranges of the modules between the quiet zones, and how their digits stand under the
// bars: the groups' lengths, the first and last standing outside the bars when marked.
const LONG = {
  ean13: [[0, 3], [45, 50], [92, 95]],
  ean8: [[0, 3], [31, 36], [64, 67]],
  upca: [[0, 10], [45, 50], [85, 95]],
};
const GROUPS = {
  ean13: { out: [1, 0], groups: [[3, 45], [50, 92]] },
  ean8: { out: [0, 0], groups: [[3, 31], [36, 64]] },
  upca: { out: [1, 1], groups: [[10, 45], [50, 85]] },
};

// The bars of a prepared value: {n: modules with the quiet zones, bars: [[from, width,
// long]], digits: [[text, place in modules, anchor]]}, or null (no encoder, or a value it
// refuses). Labels of one list repeat their codes: each value is encoded once.
const memo = new Map();
export function bars(kind, value) {
  const id = kind + ":" + value;
  if (memo.has(id)) return memo.get(id);
  const k = KINDS[kind];
  let out = null;
  if (k && k.enc && value) {
    try {
      const e = new ENCODERS[k.enc](value, { flat: true });
      const r = e.valid() ? e.encode() : null;
      if (r && typeof r.data === "string") out = layout(kind, k, r.data, value);
    } catch (e) {
      out = null;
    }
  }
  if (memo.size >= 50000) memo.clear();
  memo.set(id, out);
  return out;
}

function layout(kind, k, data, value) {
  const left = k.quiet[0], long = LONG[kind] || [], bars = [];
  for (let i = 0; i < data.length; i++) {
    if (data.charAt(i) !== "1") continue;
    const from = i;
    while (i + 1 < data.length && data.charAt(i + 1) === "1") i++;
    let isLong = false;
    for (let r = 0; r < long.length; r++) if (from >= long[r][0] && from < long[r][1]) isLong = true;
    bars.push([left + from, i - from + 1, isLong]);
  }
  const n = left + data.length + k.quiet[1], digits = [], g = GROUPS[kind];
  if (!g) digits.push([value, left + data.length / 2, "middle"]);
  else {
    let at = g.out[0];
    const inner = value.length - g.out[0] - g.out[1], half = inner / 2;
    for (let j = 0; j < 2; j++) {
      const grp = g.groups[j];
      digits.push([value.substr(at, half), left + (grp[0] + grp[1]) / 2, "middle"]);
      at += half;
    }
    if (g.out[0]) digits.push([value.charAt(0), left - 1, "end"]);
    if (g.out[1]) digits.push([value.charAt(value.length - 1), left + data.length + 1, "start"]);
  }
  const run = RUNS[kind] ? runOf(RUNS[kind], "0".repeat(left) + data + "0".repeat(k.quiet[1]), value, left - (RUNS[kind].fig ? 7 : 0)) : null;
  return Object.assign({ n: n, bars: bars, digits: digits, run: run }, run ? {} : drawing(bars, digits));
}

// EAN and UPC as one run of the codes' face (web/barfont.js): where the run starts (the
// leading figure's cell in the quiet zone, or the start guard), and the set of each digit's
// glyph by its place; "LG" takes L or G, as the encoder chose for the leading digit's parity.
const RUNS = {
  ean13: { face: "ean", fig: true, sets: ["F", "sL", "LG", "LG", "LG", "LG", "LcGc", "R", "R", "R", "R", "R", "Re"] },
  ean8: { face: "ean", fig: false, sets: ["sL", "L", "L", "Lc", "R", "R", "R", "Re"] },
  upca: { face: "upc", fig: true, sets: ["FsL", "L", "L", "L", "L", "Lc", "R", "R", "R", "R", "R", "ReF"] },
};
// The run of value's glyphs, {text, at, face}, chosen so that its modules are the encoder's
// own, quiet zones included (`whole`: the code's n modules): null (drawn as paths) should
// the encoder's bars ever be other than the face draws.
const FLAT = new Map();
function flat(set, d) {
  const id = set + d;
  let f = FLAT.get(id);
  if (f === undefined) FLAT.set(id, (f = modulesOf(set, d).replace(/2/g, "1")));
  return f;
}
function runOf(r, whole, value, at) {
  let text = "", x = at;
  if (at < 0) return null;
  for (let i = 0; i < r.sets.length; i++) {
    const d = value.charCodeAt(i) - 48, choice = r.sets[i] === "LG" ? ["L", "G"] : r.sets[i] === "LcGc" ? ["Lc", "Gc"] : [r.sets[i]];
    let set = null, f = "";
    for (let c = 0; c < choice.length && !set; c++) {
      f = flat(choice[c], d);
      if (whole.substr(x, f.length) === f) set = choice[c];
    }
    if (!set) return null;
    text += glyphChar(r.face, set, d);
    x += f.length;
  }
  // the rest of the code is its quiet zone
  return whole.indexOf("1", x) < 0 ? { text: text, at: at, face: r.face, value: value } : null;
}

// What the drawing of a code keeps of it, worked out once: the paths of its bars one module
// tall (the short ones and the long guards apart, each scaled to its height when drawn),
// each bar after the first placed from the one before, and its digits' text elements
// standing on a baseline one module above the drawing's bottom. One path for many bars
// keeps the page's elements few: a page of rectangles, one element a bar, printed to PDF
// in half as long again, though in a fifth fewer bytes.
function drawing(bars, digits) {
  const path = [{ d: "", at: 0 }, { d: "", at: 0 }];
  for (const b of bars) {
    const p = path[b[2] ? 1 : 0];
    p.d += (p.d ? "m" + (b[0] - p.at) + " 0h" : "M" + b[0] + " 0h") + b[1] + "v1h-" + b[1] + "z";
    p.at = b[0];
  }
  let t = "";
  for (const g of digits) {
    t += '<text x="' + g[1] + '" y="-1"' + (g[2] === "middle" ? ">" : ' text-anchor="' + g[2] + '">') +
      g[0].replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") + "</text>";
  }
  return { short: path[0].d, long: path[1].d, text: t };
}

// The module width a code is drawn at in a room of `room` mm: nominal when it fits, less
// down to the least its symbology allows, more up to the most when asked to fill the
// room. {x, width} in mm, or null when even the least width does not fit.
export function moduleFor(kind, code, room, fill) {
  const k = KINDS[kind];
  if (!k || !code) return null;
  const fitX = room / code.n;
  if (fitX + 1e-9 < k.min) return null;
  const x = Math.min(fill ? k.max : k.nominal, fitX, k.max);
  return { x: x, width: x * code.n };
}

// The least width in mm a code needs, quiet zones included.
export function leastWidth(kind, code) {
  const k = KINDS[kind];
  return k && code ? Math.ceil(code.n * k.min * 100 - 1e-6) / 100 : 0;
}

function fix(n) {
  return String(Math.round(n * 1000) / 1000);
}

// A module width of x mm on the grid the codes' face falls on: its font size of eight
// modules on a whole 64th of a pixel, so that every advance of the run, and with them the
// bars' edges, are whole multiples of the module. It moves a module by less than 0.3 µm.
// Returns the module in px.
const PX_PER_MM = 96 / 25.4;
function gridModule(x) {
  return Math.max(1, Math.round(x * PX_PER_MM * 8 * 64)) / 512;
}

// The code drawn at module width x mm, bars about h mm tall (a whole number of modules) and
// the digits under them; `style` goes at the end of the element's own style (a corner's
// position). EAN and UPC are one run of text in the codes' face made for the bars' height,
// which draws the whole code and nothing past it (its characters are the face's, not digits:
// a screen reader is given the digits); Code 128 is SVG, its bars one path (the
// long ones another) and its text under them.
// The label's own light ground shows through the spaces and the quiet zones. A page of
// labels holds many codes: each is put together from the parts its code keeps.
export function markup(code, x, h, style) {
  const barH = Math.max(1, Math.round(h / x));
  if (code.run) {
    const m = gridModule(x), tall = Math.min(barH, MAX_BARS), total = tall + DIGITS_ROW, family = familyOf(code.run.face, tall);
    if (!drawn.has(family)) drawn.set(family, [code.run.face, tall]);
    return '<div class="bc bf" style="width:' + code.n * m + "px;height:" + total * m + "px;padding-left:" + code.run.at * m +
      "px;font-size:" + 8 * m + "px;font-family:" + family + (style || "") + '" role="img" aria-label="' + code.run.value + '">' +
      code.run.text + "</div>";
  }
  const total = barH + DIGITS_ROW;
  return '<svg class="bc" viewBox="0 0 ' + code.n + " " + total + '" style="width:' + fix(code.n * x) + "mm;height:" +
    fix(total * x) + "mm" + (style || "") + '" direction="ltr"><path transform="scale(1 ' + barH + ')" d="' + code.short +
    '"/>' + (code.long ? '<path transform="scale(1 ' + (barH + GUARD_DROP) + ')" d="' + code.long + '"/>' : "") +
    '<g font-size="' + (DIGITS_ROW - 1) + '" font-family="Heebo,Arial,sans-serif" text-anchor="middle" transform="translate(0 ' +
    total + ')">' + code.text + "</g></svg>";
}

// The faces of the runs drawn since the last call of takeFaces: family, [face, bars' height].
const drawn = new Map();
// The faces drawn since the last call, [[family, @font-face rule]], and a fresh start: a page
// that draws codes puts in the rules of the faces its codes are drawn in.
export function takeFaces() {
  const out = [];
  for (const [family, [face, tall]] of drawn) out.push([family, faceRule(face, tall)]);
  drawn.clear();
  return out;
}

// The rules of the codes' runs: the run's baseline on the box's bottom edge, placed there by
// an empty inline block as tall as the box on a line of no height (the face's own ascent and
// descent, which the browser rounds, play no part), and nothing of the label's text style,
// so that no weight, slant, spacing or stroke of the line it stands in changes a bar.
export const BC_CSS = "div.bf{box-sizing:border-box;direction:ltr;text-align:left;line-height:0;white-space:pre;" +
  "font-style:normal;font-weight:400;font-variant:normal;font-feature-settings:normal;font-kerning:none;font-synthesis:none;" +
  "letter-spacing:0;word-spacing:0;text-transform:none;text-decoration:none;-webkit-text-stroke:0;color:#000}" +
  "div.bf::before{content:'';display:inline-block;height:100%}";
