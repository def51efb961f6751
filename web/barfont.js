// The face of EAN and UPC codes: a small TrueType font of our own in which one glyph is one
// digit of a code, its bars and its figure under them. An EAN or UPC digit is seven modules
// wide in every one of its sets (L, G and R), so a glyph holds the digit's seven modules of
// bars and the digit's figure centred under them; the guards go with the digit beside them
// (the start guard with the first digit, the centre guard with the last of the left half,
// the end guard with the last digit), and the digits standing outside the bars are figures
// of their own. A whole code, bars and digits, is then one run of text in one face: the PDF
// holds one embedded font program for every label and a few bytes a label, where paths of
// their own cost a few hundred bytes a code and every further run of text costs the
// browser's print as much time again.
//
// One module is 128 units and the em eight modules: at a font size of eight module widths
// on a whole 64th of a pixel, every advance falls on the module grid exactly, so the bars'
// edges stand on it and the PDF writes the run as one string. The bars reach far above the
// digits; the code's box cuts them to the code's height. Each glyph is a composite of a
// figure and a bar pattern, so the figures are drawn once.
//
// Each set's glyphs are reached by ten characters of Latin-1 (digits and letters), which
// the browser lays out at the cost of plain text; the PDF's text of a code is its digits all
// the same, as the host writes the faces' character maps anew from the table of digitTable
// (the build turns it into the host's own).
"use strict";

// Font units: a module, and the em of eight modules.
const M = 128;
const EM = 8 * M;
// The figures: a cell of seven modules, the figure 4.4 modules wide and 6.4 tall standing
// one module above the baseline, its strokes 0.75 module wide.
const CELL = 7;
const FIG_W = 4.4;
const FIG_H = 6.4;
const FIG_UP = 1;
const STROKE = 0.75;
// The bars: the short ones from nine modules above the baseline (the digits' row), the long
// ones five modules lower, both up to the code's height. A face is made for each height of
// bars a page draws, so that a code's glyphs are exactly its drawing: nothing is cut to size
// (a clip for every label costs the browser's print a tenth of the page's time).
export const DIGITS_ROW = 9;
export const GUARD_DROP = 5;
// The tallest bars in modules: 60 mm at the least module width.
export const MAX_BARS = 240;

// The sets of glyphs: their bars (guard "s" start, "c" centre, "e" end; "L", "G", "R" the
// digit's own set, long when written lower case), the place of the figure in modules (-1:
// none) and the advance in modules. The order is the order of the characters below.
const L_SET = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"];
const R_OF = (p) => p.replace(/./g, (c) => (c === "1" ? "0" : "1"));
const G_OF = (p) => R_OF(p).split("").reverse().join("");
const GUARD = { s: "101", c: "01010", e: "101" };
export const SETS = Object.freeze({
  F: { parts: [], fig: 0, adv: 7 },
  L: { parts: ["L"], fig: 0, adv: 7 },
  G: { parts: ["G"], fig: 0, adv: 7 },
  R: { parts: ["R"], fig: 0, adv: 7 },
  sL: { parts: ["s", "L"], fig: 3, adv: 10 },
  Lc: { parts: ["L", "c"], fig: 0, adv: 12 },
  Gc: { parts: ["G", "c"], fig: 0, adv: 12 },
  Re: { parts: ["R", "e"], fig: 0, adv: 10 },
  FsL: { parts: ["-7", "s", "l"], fig: 0, adv: 17 },
  ReF: { parts: ["r", "e"], fig: 10, adv: 17 },
});
// The two faces: EAN's sets, and UPC-A's (whose first and last digits stand outside their
// long bars), each set with the first of the ten characters that reach its glyphs: digits,
// capitals, small letters and accented letters of Latin-1, no character that asks for
// escaping in markup.
export const FACES = Object.freeze({
  ean: { family: "PelmoraEAN", sets: [["R", 0x30], ["L", 0x41], ["G", 0x4b], ["F", 0x61], ["sL", 0x6b],
    ["Lc", 0xc0], ["Gc", 0xca], ["Re", 0xe0]] },
  upc: { family: "PelmoraUPC", sets: [["R", 0x30], ["L", 0x41], ["FsL", 0x61], ["Lc", 0xc0], ["ReF", 0xe0]] },
});
function charOf(face, set, digit) {
  const s = FACES[face].sets.find((x) => x[0] === set);
  return s ? s[1] + digit : -1;
}
// The character of face that draws digit d (0-9) of the set, or "" when the face has no such
// set.
export function glyphChar(face, set, d) {
  const c = charOf(face, set, d);
  return c < 0 ? "" : String.fromCodePoint(c);
}
// The digit each character of the faces draws, [[character, digit's character]] in the
// order of the characters: one table for both faces, whose sets draw a digit by the same
// character wherever they share one.
export function digitTable() {
  const of = new Map();
  for (const face of Object.values(FACES)) {
    for (const [, first] of face.sets) {
      for (let d = 0; d < 10; d++) {
        if (of.has(first + d) && of.get(first + d) !== 0x30 + d) throw new Error("two digits for one character");
        of.set(first + d, 0x30 + d);
      }
    }
  }
  return [...of].sort((a, b) => a[0] - b[0]);
}
// The modules a set's glyph of digit d draws, as "0" space, "1" short bar, "2" long bar,
// from its left edge (the figure's cell before the bars when the set starts with one).
export function modulesOf(set, d) {
  let s = "";
  for (const p of SETS[set].parts) {
    if (p.charAt(0) === "-") s += "0".repeat(-Number(p));
    else if (GUARD[p]) s += GUARD[p].replace(/1/g, "2");
    else {
      const q = p.toUpperCase(), pat = q === "L" ? L_SET[d] : q === "R" ? R_OF(L_SET[d]) : G_OF(L_SET[d]);
      s += p === q ? pat : pat.replace(/1/g, "2");
    }
  }
  return s.padEnd(SETS[set].adv, "0");
}
// The unicode-range of a face's @font-face rule.
function rangeOf(face) {
  return FACES[face].sets.map((x) => "U+" + x[1].toString(16).toUpperCase() + "-" + (x[1] + 9).toString(16).toUpperCase()).join(",");
}

// ---------------------------------------------------------------- the figures' outlines

// An arc of an ellipse from angle a0 to a1 (degrees) in n steps, both ends included.
function arc(cx, cy, rx, ry, a0, a1, n) {
  const out = [];
  for (let i = 0; i <= n; i++) {
    const a = ((a0 + ((a1 - a0) * i) / n) * Math.PI) / 180;
    out.push([cx + rx * Math.cos(a), cy + ry * Math.sin(a)]);
  }
  return out;
}
function ring(cx, cy, rx, ry) {
  return { closed: true, pts: arc(cx, cy, rx, ry, 90, -270, 32).slice(0, 32) };
}
const open = (pts) => ({ closed: false, pts: pts });
const cat = (...a) => [].concat(...a);
function turned(strokes) {
  return strokes.map((s) => ({ closed: s.closed, pts: s.pts.map(([x, y]) => [FIG_W - x, FIG_H - y]) }));
}
// The figures' strokes by their middle lines, in modules within the figure's box (y up). The
// shapes follow OCR-B's open, even lines.
const SIX = [ring(2.2, 1.95, 1.825, 1.575), open([[0.4, 2.1], [0.55, 3.4], [1.0, 4.6], [1.7, 5.45], [2.5, 5.9], [3.3, 6.02]])];
const FIGURES = [
  [ring(2.2, 3.2, 1.825, 2.825)],
  [open([[0.9, 4.6], [2.6, 6.025], [2.6, 0]])],
  [open(cat(arc(2.2, 4.35, 1.825, 1.675, 165, -35, 12), [[0.45, 0.375], [4.4, 0.375]]))],
  [open(arc(2.1, 4.6, 1.725, 1.425, 155, -90, 14)), open(arc(2.15, 1.8, 1.875, 1.425, 90, -155, 14))],
  [open([[3.1, 0], [3.1, 6.025], [0.375, 1.9], [4.4, 1.9]])],
  [open(cat([[3.9, 6.025], [0.85, 6.025], [0.65, 3.3]], arc(2.15, 2.05, 1.85, 1.675, 140, -150, 16)))],
  SIX,
  [open([[0.375, 6.025], [4.025, 6.025], [1.5, 0]])],
  [ring(2.2, 4.75, 1.55, 1.275), ring(2.2, 1.775, 1.825, 1.4)],
  turned(SIX),
];

function area(c) {
  let a = 0;
  for (let i = 0; i < c.length; i++) {
    const p = c[i], q = c[(i + 1) % c.length];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}
// A contour the way TrueType fills it: clockwise for ink, counter-clockwise for a hole.
function oriented(c, hole) {
  return (area(c) > 0) !== hole ? c.slice().reverse() : c;
}
// The points of one side of a polyline offset by w (left of its direction when positive),
// mitred at its joins, bevelled where the mitre would reach past twice the offset.
function side(pts, w, closed) {
  const n = pts.length, out = [];
  const normal = (a, b) => {
    const dx = b[0] - a[0], dy = b[1] - a[1], l = Math.hypot(dx, dy);
    return [-dy / l, dx / l];
  };
  for (let i = 0; i < n; i++) {
    const prev = closed ? pts[(i + n - 1) % n] : i > 0 ? pts[i - 1] : null;
    const next = closed ? pts[(i + 1) % n] : i < n - 1 ? pts[i + 1] : null;
    const p = pts[i];
    const n0 = prev ? normal(prev, p) : null, n1 = next ? normal(p, next) : null;
    if (!n0 || !n1) {
      const k = n0 || n1;
      out.push([p[0] + w * k[0], p[1] + w * k[1]]);
      continue;
    }
    const mx = n0[0] + n1[0], my = n0[1] + n1[1], dot = (mx * n0[0] + my * n0[1]);
    const scale = dot > 1e-9 ? 1 / dot : Infinity;
    if (Math.hypot(mx, my) * scale <= 2) out.push([p[0] + w * mx * scale, p[1] + w * my * scale]);
    else out.push([p[0] + w * n0[0], p[1] + w * n0[1]], [p[0] + w * n1[0], p[1] + w * n1[1]]);
  }
  return out;
}
// The contours of a figure, in font units at its place in a glyph whose cell starts at
// module `at`.
function figureContours(d, at) {
  const h = STROKE / 2, out = [];
  for (const s of FIGURES[d]) {
    if (s.closed) {
      out.push(oriented(side(s.pts, h, true), false), oriented(side(s.pts, -h, true), true));
    } else {
      out.push(oriented(side(s.pts, h, false).concat(side(s.pts, -h, false).reverse()), false));
    }
  }
  const dx = at + (CELL - FIG_W) / 2;
  return out.map((c) => c.map(([x, y]) => [Math.round((x + dx) * M), Math.round((y + FIG_UP) * M)]));
}
// The bars of a module string ("1" short, "2" long), `tall` modules from the digits' row up,
// as clockwise rectangles in font units.
function barContours(mods, tall) {
  const out = [];
  for (let i = 0; i < mods.length; i++) {
    const c = mods.charAt(i);
    if (c === "0") continue;
    const from = i;
    while (i + 1 < mods.length && mods.charAt(i + 1) === c) i++;
    const x0 = from * M, x1 = (i + 1) * M, y0 = (c === "2" ? DIGITS_ROW - GUARD_DROP : DIGITS_ROW) * M, y1 = (DIGITS_ROW + tall) * M;
    out.push([[x0, y0], [x0, y1], [x1, y1], [x1, y0]]);
  }
  return out;
}

// ---------------------------------------------------------------- the font file

function u16(a, v) {
  a.push((v >> 8) & 255, v & 255);
}
function u32(a, v) {
  a.push((v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
}
function bbox(contours) {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const c of contours) for (const [x, y] of c) {
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
  }
  return [x0, y0, x1, y1];
}
// A simple glyph of on-curve points.
function simple(contours) {
  const a = [], b = bbox(contours);
  u16(a, contours.length);
  for (const v of b) u16(a, v & 0xffff);
  let end = -1;
  for (const c of contours) u16(a, (end += c.length));
  u16(a, 0);
  const xs = [], ys = [];
  let px = 0, py = 0, n = 0;
  for (const c of contours) for (const [x, y] of c) {
    xs.push(x - px); ys.push(y - py); px = x; py = y; n++;
  }
  for (let i = 0; i < n; i++) a.push(1);
  for (const v of xs) u16(a, v & 0xffff);
  for (const v of ys) u16(a, v & 0xffff);
  return { data: a, box: b, points: n, contours: contours.length };
}
// A composite glyph of simple glyphs at offsets: [[glyph, dx]].
function composite(parts, glyphs) {
  const a = [];
  let box = null;
  for (const [g] of parts) {
    const b = glyphs[g].box;
    box = box ? [Math.min(box[0], b[0]), Math.min(box[1], b[1]), Math.max(box[2], b[2]), Math.max(box[3], b[3])] : b.slice();
  }
  u16(a, 0xffff);
  for (const v of box) u16(a, v & 0xffff);
  parts.forEach(([g, dx], i) => {
    // words for the arguments, which are x and y offsets; more components after all but the last
    u16(a, 0x0003 | (i < parts.length - 1 ? 0x0020 : 0));
    u16(a, g);
    u16(a, dx & 0xffff);
    u16(a, 0);
  });
  return { data: a, box: box, points: parts.reduce((s, [g]) => s + glyphs[g].points, 0),
    contours: parts.reduce((s, [g]) => s + glyphs[g].contours, 0), parts: parts.length };
}

// The ten figures' glyphs, made once: every face and height shares them.
let FIGURE_GLYPHS = null;
function figures() {
  if (!FIGURE_GLYPHS) {
    FIGURE_GLYPHS = [];
    for (let d = 0; d < 10; d++) FIGURE_GLYPHS.push(Object.assign(simple(figureContours(d, 0)), { adv: CELL * M }));
  }
  return FIGURE_GLYPHS;
}

// The glyphs: .notdef, the ten figures (at the cell's start), the bar patterns, then the
// sets' glyphs in the face's order, digit by digit; and the character of each.
function glyphTable(face, tall) {
  const glyphs = [{ data: [], box: [0, 0, 0, 0], points: 0, contours: 0, adv: EM }];
  for (const f of figures()) glyphs.push(f);
  const bars = new Map(), chars = [];
  for (const [set] of FACES[face].sets) {
    for (let d = 0; d < 10; d++) {
      const mods = modulesOf(set, d), parts = [];
      if (mods.indexOf("1") >= 0 || mods.indexOf("2") >= 0) {
        if (!bars.has(mods)) {
          bars.set(mods, glyphs.length);
          glyphs.push(Object.assign(simple(barContours(mods, tall)), { adv: mods.length * M }));
        }
        parts.push([bars.get(mods), 0]);
      }
      parts.push([1 + d, SETS[set].fig * M]);
      chars.push([charOf(face, set, d), glyphs.length]);
      glyphs.push(Object.assign(composite(parts, glyphs), { adv: SETS[set].adv * M }));
    }
  }
  return { glyphs: glyphs, chars: chars.sort((a, b) => a[0] - b[0]) };
}

function cmapTable(chars) {
  // (3,1) format 4 for the basic plane, one segment a character; (3,10) format 12 for all.
  const bmp = chars.filter(([c]) => c < 0x10000);
  const segs = bmp.length + 1, f4 = [];
  u16(f4, 4);
  u16(f4, 16 + 8 * segs);
  u16(f4, 0);
  let p = 1, e = 0;
  while (p * 2 <= segs) { p *= 2; e++; }
  u16(f4, segs * 2);
  u16(f4, p * 2);
  u16(f4, e);
  u16(f4, segs * 2 - p * 2);
  for (const [c] of bmp) u16(f4, c);
  u16(f4, 0xffff);
  u16(f4, 0);
  for (const [c] of bmp) u16(f4, c);
  u16(f4, 0xffff);
  for (const [c, g] of bmp) u16(f4, (g - c) & 0xffff);
  u16(f4, 1);
  for (let i = 0; i < segs; i++) u16(f4, 0);
  const f12 = [];
  u16(f12, 12);
  u16(f12, 0);
  u32(f12, 16 + 12 * chars.length);
  u32(f12, 0);
  u32(f12, chars.length);
  for (const [c, g] of chars) { u32(f12, c); u32(f12, c); u32(f12, g); }
  const a = [];
  u16(a, 0);
  u16(a, 2);
  u16(a, 3); u16(a, 1); u32(a, 20);
  u16(a, 3); u16(a, 10); u32(a, 20 + f4.length);
  return a.concat(f4, f12);
}

function tables(face, tall) {
  const { glyphs, chars } = glyphTable(face, tall);
  const glyf = [], loca = [], hmtx = [];
  const max = { points: 0, contours: 0, cpoints: 0, ccontours: 0, parts: 0 };
  let box = [0, 0, 0, 0], advMax = 0;
  for (const g of glyphs) {
    u32(loca, glyf.length);
    for (const v of g.data) glyf.push(v);
    while (glyf.length % 4) glyf.push(0);
    u16(hmtx, g.adv);
    u16(hmtx, g.box[0] & 0xffff);
    advMax = Math.max(advMax, g.adv);
    box = [Math.min(box[0], g.box[0]), Math.min(box[1], g.box[1]), Math.max(box[2], g.box[2]), Math.max(box[3], g.box[3])];
    if (g.parts) {
      max.cpoints = Math.max(max.cpoints, g.points); max.ccontours = Math.max(max.ccontours, g.contours);
      max.parts = Math.max(max.parts, g.parts);
    } else {
      max.points = Math.max(max.points, g.points); max.contours = Math.max(max.contours, g.contours);
    }
  }
  u32(loca, glyf.length);
  const n = glyphs.length, half = EM / 2;

  const head = [];
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);
  u32(head, 0x5f0f3cf5);
  u16(head, 0x000b);
  u16(head, EM);
  for (let i = 0; i < 4; i++) u32(head, 0);
  for (const v of box) u16(head, v & 0xffff);
  u16(head, 0);
  u16(head, 8);
  u16(head, 2);
  u16(head, 1);
  u16(head, 0);

  // Ascent and descent of half an em each: a run on a line of no height stands on its top.
  const hhea = [];
  u32(hhea, 0x00010000);
  u16(hhea, half);
  u16(hhea, -half & 0xffff);
  u16(hhea, 0);
  u16(hhea, advMax);
  u16(hhea, box[0] & 0xffff);
  u16(hhea, 0);
  u16(hhea, box[2]);
  u16(hhea, 1);
  u16(hhea, 0);
  u16(hhea, 0);
  for (let i = 0; i < 5; i++) u16(hhea, 0);
  u16(hhea, n);

  const maxp = [];
  u32(maxp, 0x00010000);
  u16(maxp, n);
  u16(maxp, max.points);
  u16(maxp, max.contours);
  u16(maxp, max.cpoints);
  u16(maxp, max.ccontours);
  u16(maxp, 2);
  for (let i = 0; i < 6; i++) u16(maxp, 0);
  u16(maxp, max.parts);
  u16(maxp, 1);

  const os2 = [];
  u16(os2, 4);
  u16(os2, EM);
  u16(os2, 400);
  u16(os2, 5);
  u16(os2, 0);
  for (let i = 0; i < 11; i++) u16(os2, 0);
  for (let i = 0; i < 10; i++) os2.push(0);
  for (let i = 0; i < 4; i++) u32(os2, 0);
  os2.push(0x50, 0x4c, 0x4d, 0x52);
  u16(os2, 0x40);
  u16(os2, Math.min(0xffff, chars[0][0]));
  u16(os2, 0xffff);
  u16(os2, half);
  u16(os2, -half & 0xffff);
  u16(os2, 0);
  u16(os2, half);
  u16(os2, half);
  u32(os2, 0);
  u32(os2, 0);
  u16(os2, 0);
  u16(os2, 0);
  u16(os2, 0);
  u16(os2, 0);
  u16(os2, 1);

  const f = familyOf(face, tall);
  const names = [[1, f], [2, "Regular"], [3, f + "-1"], [4, f], [5, "Version 1.0"], [6, f]];
  const name = [], strings = [];
  u16(name, 0);
  u16(name, names.length);
  u16(name, 6 + 12 * names.length);
  for (const [id, s] of names) {
    u16(name, 3);
    u16(name, 1);
    u16(name, 0x409);
    u16(name, id);
    u16(name, s.length * 2);
    u16(name, strings.length);
    for (let i = 0; i < s.length; i++) u16(strings, s.charCodeAt(i));
  }
  for (const v of strings) name.push(v);

  const post = [];
  u32(post, 0x00030000);
  for (let i = 0; i < 7; i++) u32(post, 0);

  return [["OS/2", os2], ["cmap", cmapTable(chars)], ["glyf", glyf], ["head", head], ["hhea", hhea], ["hmtx", hmtx],
    ["loca", loca], ["maxp", maxp], ["name", name], ["post", post]];
}

function sum(bytes) {
  let s = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    s = (s + (((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0)) >>> 0;
  }
  return s;
}

// The font file of a face with bars `tall` modules high (1 to MAX_BARS), its bytes.
export function fontBytes(face, tall) {
  const t = tables(face, tall), out = [];
  u32(out, 0x00010000);
  u16(out, t.length);
  u16(out, 128);
  u16(out, 3);
  u16(out, t.length * 16 - 128);
  let at = 12 + 16 * t.length, headAt = 0;
  const body = [];
  for (const [tag, data] of t) {
    const len = data.length;
    while (data.length % 4) data.push(0);
    for (let i = 0; i < 4; i++) out.push(tag.charCodeAt(i));
    u32(out, sum(data));
    u32(out, at);
    u32(out, len);
    if (tag === "head") headAt = at;
    at += data.length;
    for (const v of data) body.push(v);
  }
  for (const v of body) out.push(v);
  const adjust = (0xb1b0afba - sum(out)) >>> 0;
  out[headAt + 8] = adjust >>> 24;
  out[headAt + 9] = (adjust >>> 16) & 255;
  out[headAt + 10] = (adjust >>> 8) & 255;
  out[headAt + 11] = adjust & 255;
  return Uint8Array.from(out);
}

const B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
function base64(b) {
  let s = "";
  for (let i = 0; i < b.length; i += 3) {
    const v = (b[i] << 16) | ((b[i + 1] || 0) << 8) | (b[i + 2] || 0);
    s += B64[v >> 18] + B64[(v >> 12) & 63] + (i + 1 < b.length ? B64[(v >> 6) & 63] : "=") + (i + 2 < b.length ? B64[v & 63] : "=");
  }
  return s;
}

// The family of a face with bars `tall` modules high.
export function familyOf(face, tall) {
  return FACES[face].family + tall;
}
// The @font-face rule of a face with bars `tall` modules high, the font in it: every weight
// and style is the one face, so that no bold or slanted stand-in is made of the bars. Each is
// made once (a few milliseconds) and kept.
const rules = new Map();
export function faceRule(face, tall) {
  const key = face + tall;
  let r = rules.get(key);
  if (!r) {
    r = "@font-face{font-family:'" + familyOf(face, tall) + "';src:url(data:font/ttf;base64," + base64(fontBytes(face, tall)) +
      ") format('truetype');font-weight:1 1000;font-style:normal;font-display:block;unicode-range:" + rangeOf(face) + "}";
    if (rules.size >= 64) rules.clear();
    rules.set(key, r);
  }
  return r;
}
