// Template: what a design adds to its label when its texts hold fields, its lines carry
// styles of their own, or it has a barcode. The members' normal forms (their defaults
// leave a stored design printing what it printed), the texts of a label for a list row,
// the style of each line, and the barcode's place on the label.
"use strict";

import * as Fields from "./fields.js";
import * as Barcode from "./barcode.js";

// ---------------------------------------------------------------- members of a design

export const BC_POS = Object.freeze({
  line: "בשורה משלו",
  logo: "במקום הלוגו",
  tr: "פינה ימנית למעלה",
  tl: "פינה שמאלית למעלה",
  br: "פינה ימנית למטה",
  bl: "פינה שמאלית למטה",
});
export const BC_MAX = 80; // units of typed content
export const BC_HEIGHT = { min: 4, max: 60, def: 12 };
// The lines a style may be set for; further lines each by its number (from 0).
export const STYLE_LINES = ["title", "sub", "phone", "extra"];
export const MAX_LINE_STYLES = 20;
export const STEPS = { min: -4, max: 6 };
const STEP = 1.15; // each step of a line's size
export const ALIGNS = Object.freeze({ "": "כמו בפריסה", start: "לימין", center: "למרכז", end: "לשמאל" });

function own(table, k) {
  return typeof k === "string" && Object.prototype.hasOwnProperty.call(table, k);
}
function get(o, k) {
  try {
    return o !== null && typeof o === "object" ? o[k] : undefined;
  } catch (e) {
    return undefined;
  }
}

// One line's style: size steps from the layout's size, bold (null: as the layout has it)
// and alignment ("": as the layout has it). null when all are the layout's.
function styleOf(v) {
  const s = get(v, "step"), b = get(v, "bold"), a = get(v, "align");
  const step = typeof s === "number" && isFinite(s) ? Math.max(STEPS.min, Math.min(STEPS.max, Math.round(s))) : 0;
  const bold = b === true || b === false ? b : null;
  const align = own(ALIGNS, a) ? a : "";
  return step === 0 && bold === null && align === "" ? null : { step: step, bold: bold, align: align };
}

// The styles of a design's lines: {title, sub, phone, extra: style or null, lines: [style or
// null]}, or null when no line has one (what every stored design has).
export function stylesOf(v) {
  const r = {};
  let any = false;
  for (const k of STYLE_LINES) {
    r[k] = styleOf(get(v, k));
    if (r[k]) any = true;
  }
  const l = get(v, "lines"), lines = [];
  let n = 0;
  try {
    n = Array.isArray(l) ? Math.min(l.length, MAX_LINE_STYLES) : 0;
  } catch (e) {
    n = 0;
  }
  for (let i = 0; i < n; i++) lines.push(styleOf(get(l, i)));
  while (lines.length && lines[lines.length - 1] === null) lines.pop();
  if (lines.length) any = true;
  r.lines = lines;
  return any ? r : null;
}

function num(v, lo, hi, def) {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return isFinite(n) ? Math.max(lo, Math.min(hi, n)) : def;
}

// The barcode members of a design, from any value.
export function barcodeOf(o, clean) {
  const kind = get(o, "bcKind");
  const pos = get(o, "bcPos");
  return {
    bcKind: own(Barcode.KINDS, kind) ? kind : "none",
    bc: clean(get(o, "bc"), BC_MAX),
    bcPos: own(BC_POS, pos) ? pos : "line",
    bcHeight: num(get(o, "bcHeight"), BC_HEIGHT.min, BC_HEIGHT.max, BC_HEIGHT.def),
  };
}

// ---------------------------------------------------------------- texts of a label

// The texts of a design that may hold fields, in the order the report names them.
export const FIELD_TEXTS = ["title", "sub", "lines", "phone", "extra", "qr", "bc"];

// Whether a design's texts take fields from a list with these columns: only in list mode,
// and only when some text holds a field that names one of its columns.
export function templated(d, cols) {
  if (!d.useList || !cols) return false;
  for (const k of FIELD_TEXTS) if (Fields.hasFields(d[k], cols)) return true;
  return false;
}

// The texts of the label of one row of a template design, each filled from the row:
// {title, sub, lines, phone, extra, qr, bc, empty}; empty tells whether some field was
// empty in the row.
export function filled(d, cols, row) {
  const out = { empty: false };
  for (const k of FIELD_TEXTS) {
    const f = Fields.fill(d[k], cols, row);
    out[k] = f.text;
    if (f.empty) out.empty = true;
  }
  return out;
}

// ---------------------------------------------------------------- line styles

// A font size in points for a line's base size and its style.
export function stepped(pt, st) {
  return st && st.step ? pt * Math.pow(STEP, st.step) : pt;
}

// What a line's style adds to its element's style attribute (after its font size).
export function styleCss(st, boldWeight) {
  if (!st) return "";
  let s = "";
  if (st.bold === true) s += ";font-weight:" + boldWeight;
  else if (st.bold === false) s += ";font-weight:400";
  if (st.align) s += ";align-self:stretch;text-align:" + st.align;
  return s;
}

// ---------------------------------------------------------------- the barcode on a label

export const BC_GAP = 1.2; // mm between a corner code and the label's content
const NONE = { pad: "", pic: "", corner: "", line: "", error: "", small: false };

// The parts of one label's markup that its barcode makes for content s: the padding that
// keeps the texts clear of a corner code (at the front of the label's style), the code in
// place of the picture, in its corner or on a line of its own; or the reason it is not
// drawn (a content that its symbology refuses), and whether the label is too small for it.
// room(pos) gives the width in mm the code may take at a place; inset(pos) a corner's
// distance from the edges.
export function barcodePart(d, s, room, inset) {
  if (d.bcKind === "none" || !s) return NONE;
  const v = Barcode.prepare(d.bcKind, s);
  if (v.error) return { pad: "", pic: "", corner: "", line: "", error: v.error, small: false };
  const code = Barcode.bars(d.bcKind, v.value);
  if (!code) return NONE;
  const m = Barcode.moduleFor(d.bcKind, code, room(d.bcPos), false);
  if (!m) return { pad: "", pic: "", corner: "", line: "", error: "", small: true };
  const h = d.bcHeight, pos = d.bcPos;
  if (pos === "line") return { pad: "", pic: "", corner: "", line: Barcode.markup(code, m.x, h, ";align-self:center"), error: "", small: false };
  if (pos === "logo") return { pad: "", pic: Barcode.markup(code, m.x, h, ";flex:none"), corner: "", line: "", error: "", small: false };
  const at = inset(pos), side = pos.charAt(1) === "r" ? "right" : "left";
  const style = ";position:absolute;" + (pos.charAt(0) === "t" ? "top:" : "bottom:") + fix2(at.y) + "mm;" + side + ":" +
    fix2(at.x) + "mm";
  return { pad: "padding-" + side + ":" + fix2(at.x + m.width + BC_GAP) + "mm;", pic: "",
    corner: Barcode.markup(code, m.x, h, style), line: "", error: "", small: false };
}

function fix2(n) {
  return (Math.round(n * 100) / 100).toFixed(2);
}

// The least width in mm the barcode of content s needs (0 when there is none to draw).
export function barcodeNeed(d, s) {
  if (d.bcKind === "none" || !s) return 0;
  const v = Barcode.prepare(d.bcKind, s);
  const code = v.value ? Barcode.bars(d.bcKind, v.value) : null;
  return code ? Barcode.leastWidth(d.bcKind, code) : 0;
}
