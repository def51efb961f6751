// The calibration sheet: a page that shows where this printer puts the labels of the
// design's sheet. Every label's outline as the offsets now place it, cross marks on the
// corners of the first and last labels, millimetre rulers from the page's top and right
// edges (where label positions are measured from), and the instructions in the sheet's
// free margin. Laid over a label sheet against the light, it shows how far the print
// falls from the die-cut. Nothing of it touches a label's outline but the crosses, which
// mark the corners: the rulers keep to the margins and their numbers stand only where
// they clear every label.
import { esc } from "./safe.js";
import { fix2, geom, sheetOf, slot, slotStyle } from "./sheets.js";

export var CAL_CSS =
  ".cal{position:absolute;border:.15mm solid #000}" +
  ".xm{position:absolute;background:#000}" +
  ".rt{position:absolute;background:#000}" +
  ".rn{position:absolute;font:2.2mm Arial,sans-serif;color:#000;line-height:1;direction:ltr;white-space:nowrap}" +
  ".ci{position:absolute;font-family:Arial,sans-serif;line-height:1.3;color:#000;direction:rtl;text-align:right;overflow:hidden}";
var CROSS = 6, LINE = 0.15, PAGE_W = 210, PAGE_H = 297;
// Room kept between a label's outline and anything else the sheet draws, mm.
var CLEAR = 0.4;

function mm(n) {
  return fix2(n) + "mm";
}

// A cross of two thin bars centred on a point (mm from the top-right corner).
function cross(right, top) {
  var h = CROSS / 2;
  return '<div class="xm" style="right:' + mm(right - h) + ";top:" + mm(top - LINE / 2) + ";width:" + mm(CROSS) +
    ";height:" + mm(LINE) + '"></div><div class="xm" style="right:' + mm(right - LINE / 2) + ";top:" +
    mm(top - h) + ";width:" + mm(LINE) + ";height:" + mm(CROSS) + '"></div>';
}

// Whether a box {right, top, w, h} comes within CLEAR of any label.
function hits(boxes, b) {
  for (var i = 0; i < boxes.length; i++) {
    var l = boxes[i];
    if (b.right < l.right + l.w + CLEAR && b.right + b.w > l.right - CLEAR &&
      b.top < l.top + l.h + CLEAR && b.top + b.h > l.top - CLEAR) return true;
  }
  return false;
}

// The width of a ruler number in Arial at 2.2 mm: digits are 0.556 em.
function numberWidth(n) {
  return String(n).length * 0.556 * 2.2 + 0.2;
}

// The free room from the page's top edge and from its right edge to the nearest label, mm.
function margins(boxes) {
  var top = PAGE_H, right = PAGE_W;
  for (var i = 0; i < boxes.length; i++) {
    top = Math.min(top, boxes[i].top);
    right = Math.min(right, boxes[i].right);
  }
  return { top: top, right: right };
}

// Ticks every millimetre, longer every 5 and numbered every 10, along the top edge
// (distance from the right edge) and the right edge (distance from the top). A tick stops
// CLEAR short of the labels; a number stands beside its tick where it clears them, else
// it is left out.
export function rulers(boxes) {
  var room = margins(boxes), out = "";
  var reach = function (len, free) { return Math.min(len, free - CLEAR); };
  for (var x = 1; x < PAGE_W; x++) {
    var len = reach(x % 10 === 0 ? 5 : x % 5 === 0 ? 3 : 1.5, room.top);
    if (len >= 0.8) out += '<div class="rt" style="right:' + mm(x - LINE / 2) + ";top:0;width:" + mm(LINE) + ";height:" + mm(len) + '"></div>';
    if (x % 10 === 0) {
      var nw = numberWidth(x), n = { right: x - nw / 2, top: len + 0.6, w: nw, h: 2.2 };
      if (len >= 0.8 && !hits(boxes, n)) out += '<div class="rn" style="right:' + mm(n.right) + ";top:" + mm(n.top) + '">' + x + "</div>";
    }
  }
  for (var y = 1; y < PAGE_H; y++) {
    var ln = reach(y % 10 === 0 ? 5 : y % 5 === 0 ? 3 : 1.5, room.right);
    if (ln >= 0.8) out += '<div class="rt" style="right:0;top:' + mm(y - LINE / 2) + ";width:" + mm(ln) + ";height:" + mm(LINE) + '"></div>';
    if (y % 10 === 0) {
      var w = numberWidth(y), m = { right: ln + 0.6, top: y - 1.1, w: w, h: 2.2 };
      if (ln >= 0.8 && !hits(boxes, m)) out += '<div class="rn" style="right:' + mm(m.right) + ";top:" + mm(m.top) + '">' + y + "</div>";
    }
  }
  return out;
}

// The widest free band across the page between the top ruler's room and the labels:
// above the first row, between two rows, or below the last; {top, h}.
function freeBand(boxes) {
  var edges = [{ top: 0, bottom: 8 }];
  for (var i = 0; i < boxes.length; i++) edges.push({ top: boxes[i].top, bottom: boxes[i].top + boxes[i].h });
  edges.push({ top: PAGE_H - 1, bottom: PAGE_H });
  edges.sort(function (a, b) { return a.top - b.top; });
  var best = { top: 0, h: 0 }, reached = 0;
  for (var k = 0; k < edges.length; k++) {
    var gap = edges[k].top - reached - 2 * CLEAR;
    if (gap > best.h) best = { top: reached + CLEAR, h: gap };
    reached = Math.max(reached, edges[k].bottom);
  }
  return best;
}

// Three lines of instructions, their type as large as the room lets (at most 3.2 mm).
var LINES = 3, LEADING = 1.3, TYPE_MOST = 3.2, TYPE_LEAST = 2.2;

// The instructions' box and type: the widest free band across the page when it holds
// them in type of at least TYPE_LEAST, else the inside of the label nearest the page's
// middle, kept clear of its outline, where they may wrap.
// `longest`: the characters of the longest line, each taken as 0.55 em wide, so that a line
// in the band never wraps.
function instructionsBox(boxes, room, longest) {
  var band = freeBand(boxes);
  var side = Math.max(room.right, 8) + 4, w = PAGE_W - side - 6;
  var font = Math.min(TYPE_MOST, band.h / (LINES * LEADING), w / (longest * 0.55));
  if (font >= TYPE_LEAST) {
    var h = LINES * LEADING * font;
    return { right: side, top: band.top + (band.h - h) / 2, w: w, h: h, font: font, wrap: false };
  }
  var best = null, dist = Infinity;
  for (var i = 0; i < boxes.length; i++) {
    var b = boxes[i], cx = b.right + b.w / 2 - PAGE_W / 2, cy = b.top + b.h / 2 - PAGE_H / 2;
    if (cx * cx + cy * cy < dist) {
      dist = cx * cx + cy * cy;
      best = b;
    }
  }
  var inset = 2 + CLEAR;
  return { right: best.right + inset, top: best.top + inset, w: best.w - 2 * inset, h: best.h - 2 * inset, font: TYPE_LEAST,
    wrap: true };
}

function offsetText(dx, dy) {
  return "שמאלה " + fix2(dx) + " מ״מ, למטה " + fix2(dy) + " מ״מ";
}

// printer: this computer's offset {dx, dy}; the design's own comes on top.
export function calibParts(d, printer, pageCSS) {
  var p = printer || { dx: 0, dy: 0 };
  var dx = d.dx + p.dx, dy = d.dy + p.dy;
  var g = geom(d), per = g.cols * g.rows, body = "", boxes = [];
  for (var s = 0; s < per; s++) {
    boxes.push(slot(g, s, dx, dy));
    body += '<div class="cal" style="' + (g.round ? "border-radius:50%;" : "") + slotStyle(g, s, dx, dy) + '"></div>';
  }
  var ends = per > 1 ? [0, per - 1] : [0];
  for (var e = 0; e < ends.length; e++) {
    var q = boxes[ends[e]];
    body += cross(q.right, q.top) + cross(q.right + q.w, q.top) + cross(q.right, q.top + q.h) +
      cross(q.right + q.w, q.top + q.h);
  }
  var room = margins(boxes);
  body += rulers(boxes);
  var own = d.dx || d.dy ? " (מהן לעיצוב הזה: " + offsetText(d.dx, d.dy) + ")" : "";
  var lines = ["דף כיול · " + sheetOf(d.sheet).name,
    "מדפיסים בגודל ממשי (100%) על נייר רגיל, שמים על דף המדבקות מול האור ומודדים בסרגלים כמה הקווים זזים מהחיתוכים.",
    "ההזזה בדף הזה: " + offsetText(dx, dy) + own];
  var box = instructionsBox(boxes, room, Math.max.apply(null, lines.map(function (l) { return l.length; })));
  // Inside a label there is room for what the sheet is and the offset it carries only; how
  // to use it the page pane says too.
  if (box.wrap) lines = [lines[0], "ההזזה בדף הזה: " + offsetText(dx, dy)];
  body += '<div class="ci" style="right:' + mm(box.right) + ";top:" + mm(box.top) + ";width:" + mm(box.w) +
    ";height:" + mm(box.h) + ";font-size:" + mm(box.font) + (box.wrap ? "" : ";white-space:nowrap") + '"><b>' +
    esc(lines[0]) + "</b><br>" + lines.slice(1).map(esc).join("<br>") + "</div>";
  var sheet = '<div class="pg"><div class="pz">' + body + "</div></div>";
  return { title: d.name, css: pageCSS() + CAL_CSS, body: sheet, sheets: [sheet], pages: 1, count: 0, total: 1, font: "" };
}
