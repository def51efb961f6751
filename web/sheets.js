// Sheets: the catalogue of A4 label sheets, the user's own measures, and the geometry of a
// sheet's slots in millimetres.
import { design } from "./model.js";
import { bool, freeze, get, isArr, isObj, nget, num, own, whole } from "./safe.js";
import { CATALOGUE, READY_CODES } from "./sheetcatalogue.js";

// ---------------------------------------------------------------- sheets and geometry

function sheet(name, cols, rows, w, h, top, side, gapX, gapY, round) {
  return { name: name, cols: cols, rows: rows, w: w, h: h, top: top, side: side,
    gapX: gapX, gapY: gapY, round: round };
}

// Each ready sheet with the makers' codes of the sheets that have its exact geometry.
function withCodes(table, codes) {
  for (var k in table) if (own(table, k)) table[k].codes = own(codes, k) ? codes[k].slice() : [];
  return freeze(table);
}

// r35: side 7.5 and column gap 2.5 centre the five 37 mm circles across the page
// (2 x 7.5 + 5 x 37 + 4 x 2.5 = 210), so the sheet passes the fit test.
var SHEETS = withCodes({
  bc10: sheet("כרטיסי ביקור · 10 בדף (85×55)", 2, 5, 85, 55, 11, 15, 10, 0, 0),
  a21: sheet("מדבקות · 21 בדף (63.5×38.1)", 3, 7, 63.5, 38.1, 15.15, 7.2, 2.5, 0, 0),
  a24: sheet("מדבקות · 24 בדף (70×37)", 3, 8, 70, 37, 0, 0, 0, 0, 0),
  a14: sheet("מדבקות · 14 בדף (99.1×38.1)", 2, 7, 99.1, 38.1, 15.15, 4.65, 2.5, 0, 0),
  a8: sheet("מדבקות · 8 בדף (99.1×67.7)", 2, 4, 99.1, 67.7, 13.1, 4.65, 2.5, 0, 0),
  a10: sheet("מדבקות · 10 בדף (99.1×57)", 2, 5, 99.1, 57, 6, 4.65, 2.5, 0, 0),
  a40: sheet("מדבקות קטנות · 40 בדף (52.5×29.7)", 4, 10, 52.5, 29.7, 0, 0, 0, 0, 0),
  a65: sheet("מדבקות קטנות · 65 בדף (38.1×21.2)", 5, 13, 38.1, 21.2, 10.7, 4.65, 2.5, 0, 0),
  r24: sheet("מדבקות עגולות · 24 בדף (40 מ״מ)", 4, 6, 40, 40, 19, 15, 5, 5, 1),
  r35: sheet("מדבקות עגולות · 35 בדף (37 מ״מ)", 5, 7, 37, 37, 16, 7.5, 2.5, 3, 1),
  a4: sheet("דף A4 שלם (210×297)", 1, 1, 210, 297, 0, 0, 0, 0, 0),
  a2: sheet("חצי A4 · 2 בדף (210×148.5)", 1, 2, 210, 148.5, 0, 0, 0, 0, 0),
  custom: { name: "מידות משלי" },
}, READY_CODES);

// A length in a caption: as measured, without trailing zeros.
function mmText(n) {
  return String(Math.round(n * 100) / 100);
}

// The makers' sheets by code (sheetcatalogue.js), each with a caption of the ready sheets'
// form and its first code after it (at the end, where a Latin code does not turn the
// Hebrew around): "מדבקות · 14 בדף (99.1×38.1) · Avery 7163".
var CATALOG = freeze(CATALOGUE.reduce(function (t, r) {
  var codes = r[1].split("|"), per = r[2] * r[3];
  var size = r[10] ? mmText(r[4]) + " מ״מ" : mmText(r[4]) + "×" + mmText(r[5]);
  var s = sheet((r[10] ? "מדבקות עגולות" : "מדבקות") + " · " + per + " בדף (" + size + ") · " + codes[0], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10]);
  s.codes = codes;
  t[r[0]] = s;
  return t;
}, {}));

// The row of a sheet key: a ready sheet (custom included) or one of the catalogue; else null.
function sheetOf(key) {
  if (own(SHEETS, key)) return SHEETS[key];
  return own(CATALOG, key) ? CATALOG[key] : null;
}

// The user's own sheet: member, lowest, highest, default.
var CUSTOM = [
  ["cols", 1, 10, 2], ["rows", 1, 20, 5], ["w", 10, 210, 85], ["h", 10, 297, 55],
  ["top", 0, 100, 10], ["side", 0, 100, 10], ["gx", 0, 50, 5], ["gy", 0, 50, 5],
];

function customOf(c) {
  var o = isObj(c) ? c : {}, r = {};
  for (var i = 0; i < CUSTOM.length; i++) {
    var f = CUSTOM[i];
    r[f[0]] = num(get(o, f[0]), f[1], f[2], f[3]);
  }
  r.round = bool(get(o, "round"), false);
  return r;
}

function geom(d) {
  var key = isObj(d) ? get(d, "sheet") : undefined;
  if (!sheetOf(key)) return geom(design(d));
  if (key === "custom") {
    var c = customOf(get(d, "custom"));
    return { cols: whole(c.cols), rows: whole(c.rows), w: c.w, h: c.h, top: c.top,
      side: c.side, gx: c.gx, gy: c.gy, round: c.round };
  }
  var s = sheetOf(key);
  return { cols: s.cols, rows: s.rows, w: s.w, h: s.h, top: s.top, side: s.side,
    gx: s.gapX, gy: s.gapY, round: s.round === 1 };
}

// Sums of decimal millimetres carry binary rounding; a sum equal to a limit passes.
var EPS = 1e-9;

// Across, the grid counts from the page's right edge, where the first column is measured
// from, to the left edge of its last column: a sheet whose left margin is narrower than its
// right one (most of the makers' sheets differ by a fraction of a millimetre) still fits.
function gridWidth(g) {
  var cols = nget(g, "cols");
  return nget(g, "side") + cols * nget(g, "w") + (cols - 1) * nget(g, "gx");
}
function gridHeight(g) {
  var rows = nget(g, "rows");
  return nget(g, "top") + rows * nget(g, "h") + (rows - 1) * nget(g, "gy");
}

// Room left below the last row once calibration has moved the rows by dy.
function creditRoom(g, dy) {
  return 297 - gridHeight(g) - (typeof dy === "number" && dy > 0 ? dy : 0);
}

function fits(g) {
  return gridWidth(g) <= 210.5 + EPS && gridHeight(g) <= 297.5 + EPS;
}

// Slot s of a page: rows from the top, columns from the right.
function slot(g, s, dx, dy) {
  var cols = Math.max(1, whole(nget(g, "cols")) || 1), n = typeof s === "number" && s > 0 ? whole(s) : 0;
  var r = Math.floor(n / cols), c = n - r * cols;
  var w = nget(g, "w"), h = nget(g, "h");
  return {
    right: nget(g, "side") + c * (w + nget(g, "gx")) + (typeof dx === "number" ? dx : 0),
    top: nget(g, "top") + r * (h + nget(g, "gy")) + (typeof dy === "number" ? dy : 0),
    w: w, h: h,
  };
}

function fix2(n) {
  var t = n.toFixed(2);
  return t === "-0.00" ? "0.00" : t;
}

// The width of an A4 page, which the kit's pages have (mm).
var PAGE_W = 210;

// A length in mm as CSS pixels on the grid of the page's eight-times layout: a whole
// eighth of a pixel (1/768 inch, 0.033 mm).
function gridPx(mm) {
  return Math.round((mm * 768) / 25.4) / 8;
}

// The position text of a slot, as a label or cut mark carries it at the front of its style.
// Slots are measured from the page's top-right corner; the text places each edge at the
// nearest point of the layout grid counted from the page's left edge, where the browser
// draws box edges in any case. Every label then starts on a whole pixel of the enlarged
// layout, its texts fall on the same fractions in every slot, and the PDF repeats one set
// of drawing commands from label to label instead of shifting each by a fraction.
function slotStyle(g, s, dx, dy) {
  var p = slot(g, s, dx, dy);
  var left = gridPx(PAGE_W - p.right - p.w), top = gridPx(p.top);
  return "left:" + left + "px;top:" + top + "px;width:" + (gridPx(PAGE_W - p.right) - left) +
    "px;height:" + (gridPx(p.top + p.h) - top) + "px";
}

// The sheets a search can find: the ready ones, the user's own (`mine`: named records of a
// design's own sheet, keyed "mine:" and their place) and the catalogue's. Each is
// { key, name, codes, w, h, per, round }.
function findable(mine) {
  var out = [];
  var add = function (key, s, w, h, per, round) {
    out.push({ key: key, name: s.name, codes: s.codes || [], w: w, h: h, per: per, round: !!round });
  };
  Object.keys(SHEETS).forEach(function (k) {
    var s = SHEETS[k];
    if (k !== "custom") add(k, s, s.w, s.h, s.cols * s.rows, s.round);
  });
  (isArr(mine) ? mine : []).forEach(function (m, i) {
    if (!isObj(m) || typeof get(m, "name") !== "string") return;
    var c = customOf(m);
    add("mine:" + i, { name: get(m, "name"), codes: [] }, c.w, c.h, whole(c.cols) * whole(c.rows), c.round);
  });
  Object.keys(CATALOG).forEach(function (k) {
    var s = CATALOG[k];
    add(k, s, s.w, s.h, s.cols * s.rows, s.round);
  });
  return out;
}

export { sheet, SHEETS, CATALOG, sheetOf, findable, CUSTOM, customOf, geom, EPS, gridWidth, gridHeight, creditRoom, fits, slot, fix2, PAGE_W, gridPx, slotStyle };
