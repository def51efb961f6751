// QR codes: what a design's code holds, its encoding (the encoder from npm), its size and
// its place on the label.
// The encoder from npm (third_party/npm.json), its build for every loader: its ES module
// build has no UTF-8 byte encoder.
import qrcode from "../node_modules/qrcode-generator/dist/qrcode.js";
import * as Fields from "./fields.js";
import { labelRows, templateCols } from "./merge.js";
import { design } from "./model.js";
import { freeze, text } from "./safe.js";
import { EPS, fix2, geom } from "./sheets.js";

// ---------------------------------------------------------------- QR codes

// A design may carry a QR code: its content (typed, or one column of the merge list),
// the kind of that content, its place and its size. Captions in the editor's order.
var QR_KINDS = freeze({ url: "כתובת אתר", tel: "טלפון לחיוג", wa: "וואטסאפ", text: "טקסט חופשי" });
var QR_POS = freeze({
  logo: "במקום הלוגו",
  tr: "פינה ימנית למעלה",
  tl: "פינה שמאלית למעלה",
  br: "פינה ימנית למטה",
  bl: "פינה שמאלית למטה",
});
var QR_MAX = 300; // units of typed content
var QR_COLS = 20; // the list column that may hold the content (0: none)
var QR_MODULE = 0.4; // mm: the smallest module that prints and scans reliably
var QR_QUIET = 4; // modules of light margin on every side, part of the code's size
var QR_GAP = 1.5; // mm between a corner code and the label's content

// What the code holds for typed text v of a kind: a web address gets https:// when it
// names no scheme; a phone number becomes a tel: address of its digits; a WhatsApp
// number becomes a wa.me link in international form (a local number starting with 0
// is taken as Israeli, the program's home); free text stays as typed.
function qrContent(kind, v) {
  var t = text(v).trim();
  if (!t) return "";
  if (kind === "tel") {
    var p = t.replace(/^tel:/i, "").replace(/[^0-9+*#]/g, "");
    return p ? "tel:" + p : "";
  }
  if (kind === "wa") {
    if (/^https?:\/\//i.test(t)) return t;
    var n = t.replace(/\D/g, "");
    if (n.slice(0, 2) === "00") n = n.slice(2);
    else if (n.charAt(0) === "0") n = "972" + n.slice(1);
    return n ? "https://wa.me/" + n : "";
  }
  if (kind === "url") return nonAscii(/^[a-z][a-z0-9+.-]*:/i.test(t) ? t : "https://" + t);
  return t;
}

// A web address in a code stays ASCII: letters beyond it are written as %-escapes of
// their UTF-8 bytes, which every browser reads back.
function nonAscii(u) {
  try {
    return u.replace(/[^\x00-\x7f]+/g, encodeURIComponent);
  } catch (e) {
    return u; // a lone surrogate
  }
}

// Readers guess the encoding of a code's bytes; zbar, for one, takes a long Hebrew text
// in UTF-8 for Shift-JIS. The encoder writes no ECI segment, so text beyond ASCII
// carries the UTF-8 byte-order mark, which readers take as UTF-8 and drop.
var BOM = "\ufeff";
var ASCII = /^[\x00-\x7f]*$/;

// Encodings by content: typing elsewhere in the design, or a page of identical labels,
// does not encode the same content again.
var qrMemo = Object.create(null), qrMemoN = 0;

// The code for content s (error correction level M, byte mode, the text as UTF-8):
// {n: modules a side with the quiet zone, path: the dark modules as one SVG path in
// module units}, or null when there is no encoder or s is too long for any code.
function qrCode(s) {
  if (s in qrMemo) return qrMemo[s];
  var out = null;
  if (typeof qrcode === "function") {
    try {
      if (qrcode.stringToBytesFuncs && qrcode.stringToBytesFuncs["UTF-8"])
        qrcode.stringToBytes = qrcode.stringToBytesFuncs["UTF-8"];
      var q = qrcode(0, "M");
      q.addData(ASCII.test(s) ? s : BOM + s, "Byte");
      q.make();
      var m = q.getModuleCount(), path = "";
      for (var r = 0; r < m; r++) {
        for (var c = 0; c < m; c++) {
          if (!q.isDark(r, c)) continue;
          var c0 = c;
          while (c + 1 < m && q.isDark(r, c + 1)) c++;
          var run = c - c0 + 1;
          path += "M" + (c0 + QR_QUIET) + " " + (r + QR_QUIET) + "h" + run + "v1h-" + run + "z";
        }
      }
      out = { n: m + 2 * QR_QUIET, path: path };
    } catch (e) {
      out = null;
    }
  }
  if (qrMemoN >= 4000) {
    qrMemo = Object.create(null);
    qrMemoN = 0;
  }
  qrMemo[s] = out;
  qrMemoN++;
  return out;
}

// Distance of a corner code from the label's edges: clear of the frame's rings, the
// band's strip and the double border; on a circular label the code's outer corner
// sits on the circle at 45 degrees.
function qrInset(d, g, pos) {
  if (g.round) {
    var k = (1 - Math.SQRT1_2) / 2;
    return { x: k * g.w, y: k * g.h };
  }
  var e = d.layout === "frame" ? 2.4 : d.border === "double" ? 1.6 : 1.2;
  return { x: e + (d.layout === "band" && pos.charAt(1) === "r" ? 4 : 0), y: e };
}

// The size a code is printed at: the design's size, or more when the content needs
// more modules than that size holds at 0.4 mm each.
function qrMm(d, code) {
  return Math.max(d.qrSize, qrNeed(code));
}
// The smallest size of a code, up to the next hundredth of a millimetre.
function qrNeed(code) {
  return Math.ceil(code.n * QR_MODULE * 100 - 1e-6) / 100;
}

function qrSvg(code, mm, style) {
  var n = code.n, side = fix2(mm) + "mm";
  return '<svg class="qr" viewBox="0 0 ' + n + " " + n + '" style="width:' + side + ";height:" + side +
    style + '" shape-rendering="crispEdges"><path fill="#fff" d="M0 0h' + n + "v" + n + 'H0z"/>' +
    '<path fill="#000" d="' + code.path + '"/></svg>';
}

var QR_NONE = { pad: "", pic: "", corner: "" };

// The parts of one label's markup that its code makes, for the code's content s: the
// padding that keeps the content clear of a corner code (at the front of the label's
// style), the code in place of the picture, or the code in its corner.
function qrPart(d, g, s) {
  var code = s ? qrCode(s) : null;
  if (!code) return QR_NONE;
  var mm = qrMm(d, code);
  if (d.qrPos === "logo") return { pad: "", pic: qrSvg(code, mm, ""), corner: "" };
  var pos = d.qrPos, at = qrInset(d, g, pos);
  var side = pos.charAt(1) === "r" ? "right" : "left";
  var style = ";position:absolute;" + (pos.charAt(0) === "t" ? "top:" : "bottom:") + fix2(at.y) + "mm;" +
    side + ":" + fix2(at.x) + "mm";
  return { pad: "padding-" + side + ":" + fix2(at.x + mm + QR_GAP) + "mm;", pic: "", corner: qrSvg(code, mm, style) };
}

// The content of a design's code on the label of a list row (null: the design's own
// texts): the list column when one is chosen, else the typed content, its fields filled
// from the row when the design's texts take fields from these columns (cols, or null).
function qrText(d, row, cols) {
  if (row !== null && d.qrCol > 0) return qrContent(d.qrKind, row.length >= d.qrCol ? row[d.qrCol - 1] : "");
  if (row !== null && cols && Fields.hasFields(d.qr, cols)) return qrContent(d.qrKind, Fields.fill(d.qr, cols, row).text);
  return qrContent(d.qrKind, d.qr);
}

// What the editor tells about a design's code: its content (of the first row when a
// list column or a field holds it), whether some content is too long for a code, the size it
// needs (the largest over the list's rows) and whether it fits on the label.
function qrInfo(x) {
  var d = design(x), g = geom(d);
  // Content with list fields is each row's own, as the labels print it.
  var cols = templateCols(d), byField = !(d.qrCol > 0) && cols && Fields.hasFields(d.qr, cols);
  var rows = d.useList && (d.qrCol > 0 || byField) ? labelRows(d) : [null];
  var first = "", need = 0, long = false, any = false;
  for (var i = 0; i < rows.length; i++) {
    var s = qrText(d, rows[i], cols);
    if (!s) continue;
    if (!any) first = s;
    any = true;
    var code = qrCode(s);
    if (!code) long = true;
    else need = Math.max(need, qrNeed(code));
  }
  var size = Math.max(d.qrSize, need);
  var room = d.qrPos === "logo" ? Math.min(g.h - 4.8, g.w - 6.4) :
    Math.min(g.h - 2 * qrInset(d, g, d.qrPos).y, g.w - 2 * qrInset(d, g, d.qrPos).x);
  return { content: first, any: any, long: long, need: need, size: size,
    fits: !any || size <= room + EPS };
}

export { QR_KINDS, QR_POS, QR_MAX, QR_COLS, QR_MODULE, QR_QUIET, QR_GAP, qrContent, nonAscii, BOM, ASCII, qrMemo, qrMemoN, qrCode, qrInset, qrMm, qrNeed, qrSvg, QR_NONE, qrPart, qrText, qrInfo };
