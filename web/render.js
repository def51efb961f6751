// Rendering: label markup in millimetres and the composition of printable pages (the
// calibration sheet is calsheet.js).
import { MAX_LABELS } from "./limits.js";
import { fieldsOf, itemsOf, labelRows, templateCols, textRow } from "./merge.js";
import { BORDERS, FONTCSS, FONTS, LAYOUTS, THEMES, design } from "./model.js";
import { QR_NONE, qrInset, qrPart, qrText } from "./qr.js";
import * as Fields from "./fields.js";
import { BC_CSS, prepare, takeFaces } from "./barcode.js";
import { barcodeNeed, barcodePart, filled, styleCss, stepped } from "./template.js";
import { SITE_HOST, esc, get, isArr, isObj, keyOf, len, nget, phoneHTML, runHTML, text, whole } from "./safe.js";
import { calibParts } from "./calsheet.js";
import { EPS, creditRoom, geom, slotStyle } from "./sheets.js";

// ---------------------------------------------------------------- label rendering

// Kept lean for printing: a PDF holds every painted shape, and a clip is written again
// for each shape drawn inside it. The neutral transform gives each label a drawing space
// of its own, so identical labels make identical PDF operators that compress to almost
// nothing. A label whose texts stay inside it (what Fit measures: no class "ov") draws
// nothing beyond its box and is not clipped; one that overflows is cut at its edge, as
// are circular labels (to their ellipse) and the band's strip on rounded squares.
var LCSS =
  // 1 the label
  ".lb{position:absolute;background:var(--bg);color:var(--ink);display:flex;" +
  "flex-direction:row;align-items:center;gap:2.6mm;padding:2.4mm 3.2mm;direction:rtl;text-align:right;" +
  "transform:translate(0)}" +
  // 2 text block, 3 title, 4 second line, 5 further lines, 6 contact line
  ".lb .tx{display:flex;flex-direction:column;gap:.5mm;min-width:0;flex:1 1 0;line-height:1.18}" +
  ".lb b{color:var(--mt,var(--m));font-weight:800;line-height:1.08}" +
  ".lb i{font-style:normal;color:var(--at,var(--a));font-weight:700}" +
  ".lb p{margin:0;color:var(--ink)}" +
  ".lb u{text-decoration:none;color:var(--mt,var(--m));font-weight:700;margin-top:.4mm}" +
  ".lb bdi{white-space:nowrap}" +
  // 7 logo, 8 symbol
  ".lb .lg{width:var(--lg);height:var(--lg);object-fit:contain;flex:none}" +
  ".lb .ic{font-size:var(--ics);line-height:1;flex:none}" +
  // 9 top, 10 center
  ".L-top{flex-direction:column;justify-content:center;text-align:center}" +
  ".L-top .tx{align-items:center;flex:none}" +
  ".L-center{flex-direction:column;justify-content:center;text-align:center}" +
  ".L-center .tx{align-items:center;flex:none}" +
  ".L-center .lg{width:calc(var(--lg)*.7);height:calc(var(--lg)*.7)}" +
  // 11 band
  ".L-band{padding-right:7.2mm}" +
  ".L-band .bd{position:absolute;top:0;bottom:0;right:0;width:4mm;" +
  "background:linear-gradient(var(--m),var(--a))}" +
  // 12 frame
  ".L-frame{box-shadow:inset 0 0 0 1.2mm var(--m),inset 0 0 0 1.6mm var(--bg)," +
  "inset 0 0 0 2mm var(--a);padding:4mm 5mm}" +
  // 13 circular
  ".rd{border-radius:50%;flex-direction:column;justify-content:center;text-align:center;padding:3mm;" +
  "overflow:hidden}" +
  ".rd .tx{align-items:center;flex:none}" +
  ".rd .lg{width:calc(var(--lg)*.55);height:calc(var(--lg)*.55)}" +
  // 14 thin, 15 round, 16 double, 17 dash; 18 none sets nothing
  ".B-thin{outline:.25mm solid var(--a);outline-offset:-.25mm}" +
  ".B-round{border-radius:3mm;outline:.35mm solid var(--a);outline-offset:-.35mm}" +
  ".L-band.B-round{clip-path:inset(0 round 3mm)}" +
  ".rd.B-round{border-radius:50%}" +
  ".B-double{box-shadow:inset 0 0 0 .4mm var(--m),inset 0 0 0 1mm var(--bg),inset 0 0 0 1.3mm var(--m)}" +
  ".B-dash{outline:.35mm dashed var(--a);outline-offset:-1mm}" +
  // the QR code: in place of the picture, or absolutely placed in a corner
  ".lb .qr{display:block;flex:none}" +
  // the barcode: the same places, or a line of its own under the texts
  ".lb .bc{display:block;flex:none;max-width:none}" + BC_CSS +
  // text that leaves its label is cut at the label's edge
  ".lb.ov{overflow:hidden}";

// Paint containment makes each page the drawing space of its labels. Without it Chromium
// rounded a right-anchored label against the page's right edge rounded to a whole pixel
// (794 px for 793.7), putting labels up to 0.25 mm off instead of half a pixel (0.13 mm).
// Chromium still puts every box edge on the whole-pixel grid (1/96 inch, 0.26 mm), so a
// page's content is laid out eight times as large and drawn at an eighth (class "pz"):
// edges then fall on a grid of 0.033 mm and print within 0.03 mm of their slots. Strict
// containment keeps its large layout box from adding pages after the last one.
var PAGECSS =
  "@page{size:A4 portrait;margin:0}" +
  "*,*::before,*::after{box-sizing:border-box}" +
  "body{margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}" +
  ".pg{position:relative;width:210mm;height:297mm;background:#fff;overflow:hidden;" +
  "break-after:page;page-break-after:always;contain:paint}" +
  ".pz{position:absolute;top:0;right:0;width:210mm;height:297mm;zoom:8;transform:scale(.125);" +
  "transform-origin:100% 0;contain:strict}" +
  ".cut{position:absolute;outline:.15mm dashed #b9c4dc}";

function pageCSS() {
  return FONTCSS + PAGECSS + LCSS;
}

var CREDIT = "הופק בתוכנה החינמית \"Pelmora\" של Korvid · " + SITE_HOST;
var CREDIT_HTML = '<div class="cr" style="position:absolute;left:0;right:0;bottom:1.2mm;' +
  'text-align:center;font:6pt Arial,sans-serif;color:#9aa3b8;direction:rtl">' + esc(CREDIT) + "</div>";

// A text size in pt, rounded to a whole 32nd of a CSS pixel (3/128 pt) and written in
// full. Pages are laid out eight times as large, where such a size is a whole quarter
// pixel: the browser then places glyphs exactly where the PDF's font widths put them,
// and writes each run of text as one string rather than glyph by glyph, with a move
// before each (which made a PDF of address labels half as large again).
function textPt(pt) {
  return (Math.round((pt * 128) / 3) * 3) / 128 + "pt";
}

// What every label of one design on one geometry shares: the opening up to the style
// text (where positions go), the rest of the style and the picture, the font sizes and
// the design's own texts. logoSrc replaces the logo's address (shared-logo pages).
function prep(d, g, logoSrc) {
  var theme = THEMES[keyOf(THEMES, d.theme, "navy")];
  var layout = keyOf(LAYOUTS, d.layout, "side");
  var border = keyOf(BORDERS, d.border, "thin");
  var w = +g.w, h = +g.h, size = typeof d.size === "number" ? d.size : 100;
  var base = Math.min(w, 1.6 * h) / 85 * size / 100;
  var lg = Math.min(0.62 * h, 0.34 * w);
  function fs(p) {
    return textPt(p * base);
  }
  var pic = "";
  if (d.logo) {
    pic = '<img class="lg" ' + (logoSrc === undefined ? 'src="' + esc(d.logo) + '" ' : logoSrc) +
      'alt="">';
  } else if (d.icon) {
    pic = '<span class="ic">' + esc(d.icon) + "</span>";
  }
  var st = d.styles;
  function open(tag, pt, style, bold) {
    return "<" + tag + ' style="font-size:' + fs(stepped(pt, style)) + styleCss(style, bold) + '">';
  }
  var p = {
    head: '<div class="lb L-' + layout + (g.round ? " rd" : "") + " B-" + border + (d.autoSize ? " fit" : "") +
      (d.autoSize && d.autoGrow ? " grow" : "") + '" style="',
    lead: "--m:" + theme.m + ";--a:" + theme.a + ";--bg:" + theme.bg + ";--ink:" + theme.ink +
      (theme.mt !== theme.m ? ";--mt:" + theme.mt : "") + (theme.at !== theme.a ? ";--at:" + theme.at : "") +
      ";--lg:" + lg.toFixed(1) + "mm;--ics:" + fs(24) + ";font-family:" +
      FONTS[keyOf(FONTS, d.font, "modern")] + '">' + (layout === "band" ? '<span class="bd"></span>' : ""),
    pic: pic,
    bOpen: open("b", 15, st && st.title, 800),
    iOpen: open("i", 9.5, st && st.sub, 700),
    pOpen: open("p", 8, null, 700),
    uOpen: open("u", 8.5, st && (d.phone || !d.extra ? st.phone : st.extra), 700),
    xOpen: st && st.extra && d.phone ? open("span", 8.5, st.extra, 700) : "",
    lineOpen: st && st.lines.length ? function (i) {
      return open("p", 8, st.lines[i] || null, 700);
    } : null,
  };
  p.contact = contactHTML(p, d.phone, d.extra);
  // Where a barcode may go and how wide it may be there.
  p.inset = function (pos) {
    return qrInset(d, g, pos);
  };
  p.room = function (pos) {
    var side = layout === "frame" ? 10 : layout === "band" ? 10.4 : 6.4;
    if (g.round) return 0.7 * w;
    if (pos === "line") return w - side - (layout !== "top" && layout !== "center" && pic ? lg + 2.6 : 0);
    if (pos === "logo") return layout === "top" || layout === "center" ? w - side : 0.55 * (w - side);
    return 0.6 * (w - 2 * p.inset(pos).x);
  };
  // A design whose texts take fields fills them for each row; so does its QR code's
  // content or its barcode's when they hold a field.
  p.cols = templateCols(d);
  // The design's own code; a list column gives each row's label a code of its own.
  var q = (d.qrCol > 0 || (p.cols && Fields.hasFields(d.qr, p.cols))) && d.useList ? QR_NONE : qrPart(d, g, qrText(d, null));
  p.b = p.cols && Fields.hasFields(d.bc, p.cols) ? BC_NONE : barcodePart(d, d.bc, p.room, p.inset);
  p.g = g;
  p.q = q;
  p.bcs = new Map();
  p.open = opening(p, q, p.b);
  p.close = p.contact + p.b.line + "</div>" + q.corner + p.b.corner + "</div>";
  p.own = texts(p, d.title, d.sub, d.lines);
  return p;
}
var BC_NONE = { pad: "", pic: "", corner: "", line: "" };

// A label's markup from its style text to its texts, with this QR code's parts and this
// barcode's: their padding, then the code or barcode that takes the picture's place.
function opening(p, q, b) {
  return q.pad + b.pad + p.lead + (q.pic || b.pic || p.pic) + '<div class="tx">';
}
var BC_SHARED = 2000;

// The contact line: the phone after its sign, the address or site after it.
function contactHTML(p, phone, extra) {
  if (!phone && !extra) return "";
  var x = runHTML(extra);
  if (p.xOpen && extra) x = p.xOpen + x + "</span>";
  return p.uOpen + (phone ? "☎ " + phoneHTML(phone) : "") + (phone && extra ? " · " : "") + x + "</u>";
}

function texts(p, title, sub, lines) {
  return body(p, title, sub, lines) + p.close;
}
function body(p, title, sub, lines) {
  return (title ? p.bOpen + runHTML(title) + "</b>" : "") +
    (sub ? p.iOpen + runHTML(sub) + "</i>" : "") +
    (lines ? (p.lineOpen ? linesHTML(p, lines) : p.pOpen + runHTML(lines) + "</p>") : "");
}
// Further lines of their own styles: a paragraph each.
function linesHTML(p, lines) {
  var out = "", a = lines.split("\n");
  for (var i = 0; i < a.length; i++) if (a[i] !== "") out += p.lineOpen(i) + runHTML(a[i]) + "</p>";
  return out;
}

// The label's markup after its opening (style text onwards) for a row or null.
function rest(p, d, row) {
  if (row === null) return p.open + p.own;
  if (p.cols) return templateRest(p, d, row);
  var q = null;
  if (d.qrCol > 0) {
    q = qrPart(d, p.g, qrText(d, row));
  }
  var f = fieldsOf(d, textRow(d, row));
  var text = texts(p, f.title, f.sub, f.lines);
  if (!q) return p.open + text;
  // texts() ends with the design's closing; this row's code goes in its place.
  return opening(p, q, p.b) +
    text.slice(0, text.length - p.close.length) + p.contact + p.b.line + "</div>" + q.corner + p.b.corner + "</div>";
}

// A row's label of a design whose texts take fields.
function templateRest(p, d, row) {
  var t = filled(d, p.cols, row);
  var q = p.q, b = p.b;
  if (d.qrCol > 0 || Fields.hasFields(d.qr, p.cols)) q = qrPart(d, p.g, qrText(d, row, p.cols));
  if (Fields.hasFields(d.bc, p.cols)) {
    // A list of products repeats its codes over many labels: each is drawn once a job.
    b = p.bcs.get(t.bc);
    if (!b) {
      b = barcodePart(d, t.bc, p.room, p.inset);
      if (p.bcs.size < BC_SHARED) p.bcs.set(t.bc, b);
    }
  }
  return opening(p, q, b) + body(p, t.title, t.sub, t.lines) +
    contactHTML(p, t.phone, t.extra) + b.line + "</div>" + q.corner + b.corner + "</div>";
}

function rowOf(row) {
  if (!isArr(row)) return null;
  var a = [];
  for (var i = 0, n = len(row); i < n; i++) a.push(text(get(row, i)));
  return a;
}

function geomOr(g, d) {
  var w = nget(g, "w"), h = nget(g, "h");
  if (!(w > 0 && h > 0 && isFinite(w) && isFinite(h))) return geom(d);
  return { w: w, h: h, round: !!get(g, "round") };
}

function labelHTML(d, row, g) {
  var n = design(d), p = prep(n, geomOr(g, n));
  return p.head + rest(p, n, rowOf(row));
}

// The enlarged label shows list row `at` (from 0, the first when missing or beyond the
// list) in list mode.
function oneLabel(d, at) {
  var n = design(d), g = geom(n), p = prep(n, g);
  var row = null;
  if (n.useList) {
    var r = labelRows(n), i = typeof at === "number" && at >= 0 && at < r.length ? Math.floor(at) : 0;
    if (r.length) row = r[i];
  }
  return '<div style="position:relative;width:' + g.w + "mm;height:" + g.h + 'mm">' + p.head +
    "inset:0;" + rest(p, n, row) + "</div>";
}

// What the pane tells about a design's barcode: whether it draws one, the reason its own
// content is refused, the rows (from 1) whose content is refused with the reason of the
// first, the least width it needs and the room it has, and whether that is too little.
function bcInfo(x) {
  var d = design(x), g = geom(d), p = prep(d, g);
  var out = { any: false, error: "", rows: [], rowError: "", need: 0, room: 0, small: false };
  if (d.bcKind === "none") return out;
  var perRow = !!(p.cols && Fields.hasFields(d.bc, p.cols));
  var rows = perRow ? labelRows(d) : [null], longest = "";
  for (var i = 0; i < rows.length; i++) {
    var s = perRow ? Fields.fill(d.bc, p.cols, rows[i]).text : d.bc;
    if (!s) continue;
    out.any = true;
    var v = prepare(d.bcKind, s);
    if (v.error && perRow) {
      out.rows.push(i + 1);
      if (!out.rowError) out.rowError = v.error;
    } else if (v.error) out.error = v.error;
    else if (v.value.length > longest.length) longest = v.value;
  }
  if (longest) {
    out.need = barcodeNeed(d, longest);
    out.room = Math.max(0, Math.floor(p.room(d.bcPos) * 100) / 100);
    out.small = out.need > out.room + 1e-9;
  }
  return out;
}

// ---------------------------------------------------------------- page composition

// A logo repeated on every label is written once, as a rule of the page's style sheet,
// when the markup would otherwise carry more than this many characters of it.
var LOGO_SHARE = 4000000;
var CSS_URL_SAFE = /^[A-Za-z0-9+\/=:;,._-]*$/;
function cssUrl(s) {
  if (CSS_URL_SAFE.test(s)) return 'url("' + s + '")';
  return 'url("' + s.replace(/[^A-Za-z0-9+\/=:;,._-]/g, function (c) {
    return "\\" + c.charCodeAt(0).toString(16) + " ";
  }) + '")';
}

// The number of pages a job prints: the labels after the skipped slots, a sheet each.
function pageCount(d, g, count) {
  var per = g.cols * g.rows;
  return count ? 1 + Math.floor((whole(d.skip) + count - 1) / per) : 1;
}

// The labels and pages of a print run as kitParts counts them, without composing the
// markup: the editor shows them on every change, also for a list of 50,000 rows.
function kitCount(job) {
  var j = isObj(job) ? job : {};
  var d = design(get(j, "design")), g = geom(d);
  var count = d.useList ? Math.min(labelRows(d).length * d.each, MAX_LABELS) : itemsOf(d, g).length;
  return { pages: get(j, "first") === true ? 1 : pageCount(d, g, count), count: count };
}

// This computer's printer offset as a job carries it ({dx, dy}, mm, each within 10), or
// none; every label moves by it, on top of the design's own offset.
var PRINTER_MOST = 10;
function printerOf(v) {
  var o = isObj(v) ? v : {}, dx = get(o, "dx"), dy = get(o, "dy");
  var ok = function (n) { return typeof n === "number" && isFinite(n) && Math.abs(n) <= PRINTER_MOST; };
  return ok(dx) && ok(dy) ? { dx: dx, dy: dy } : { dx: 0, dy: 0 };
}

// job.page (from 0) composes that page alone, as job.first does the first page; the
// result's `total` is the number of pages of the whole job either way. job.printer is the
// printer's offset (printerOf); job.calib asks for the calibration sheet instead. `sheets`
// holds each page's markup, `body` all of them.
function kitParts(job) {
  var j = isObj(job) ? job : {}, printer = printerOf(get(j, "printer"));
  if (get(j, "calib") === true) return calibParts(design(get(j, "design")), printer, pageCSS);
  var d = design(get(j, "design")), only = get(j, "page");
  var dx = d.dx + printer.dx, dy = d.dy + printer.dy;
  var g = geom(d), per = g.cols * g.rows;
  var list = itemsOf(d, g), count = list.length, total = pageCount(d, g, count);
  if (get(j, "first") === true) only = 0;
  only = typeof only === "number" && only >= 0 ? Math.min(Math.floor(only), total - 1) : -1;
  var first = only >= 0;
  if (first) {
    // Only the items of that page: those before it are in the slots of earlier pages.
    var from = only === 0 ? 0 : per - whole(d.skip) + (only - 1) * per;
    list = list.slice(from, only === 0 ? per - whole(d.skip) : from + per);
  }
  var css = pageCSS(), logoSrc;
  takeFaces();
  if (d.logo && d.logo.length * Math.min(count, first ? per : count) > LOGO_SHARE) {
    logoSrc = "";
    css += ".lb .lg{content:" + cssUrl(d.logo) + "}";
  }
  var p = prep(d, g, logoSrc), ownRest = p.open + p.own;
  var pre = g.round ? '<div class="cut" style="border-radius:50%;' : '<div class="cut" style="';
  var pages = [], cur = "", s = only > 0 ? 0 : whole(d.skip), stop = false, at = [];
  for (var i = 0; i < list.length; i++) {
    if (s >= per) {
      pages.push(cur);
      if (first) {
        stop = true;
        break;
      }
      cur = "";
      s = 0;
    }
    var pos = at[s] || (at[s] = slotStyle(g, s, dx, dy));
    if (d.cut) cur += pre + pos + '"></div>';
    cur += p.head + pos + ";" + (list[i] === null ? ownRest : rest(p, d, list[i]));
    s++;
  }
  if (!stop) pages.push(cur);
  var credit = creditRoom(g, dy) >= 5 - EPS ? CREDIT_HTML : "";
  var sheets = [], faces = takeFaces(), families = [];
  for (var k = 0; k < pages.length; k++) sheets.push('<div class="pg"><div class="pz">' + pages[k] + credit + "</div></div>");
  // The faces of the job's barcodes, each with its rule.
  for (var f = 0; f < faces.length; f++) {
    css += faces[f][1];
    families.push(faces[f][0]);
  }
  return { title: d.name, css: css, body: sheets.join(""), sheets: sheets, pages: pages.length, count: count, total: total,
    font: FONTS[keyOf(FONTS, d.font, "modern")], codeFaces: families };
}

export { bcInfo, contactHTML, templateRest, LCSS, PAGECSS, pageCSS, CREDIT, CREDIT_HTML, textPt, prep, texts, rest, rowOf, geomOr, labelHTML, oneLabel, LOGO_SHARE, CSS_URL_SAFE, cssUrl, pageCount, kitCount, printerOf, kitParts };
