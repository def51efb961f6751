// The editor's panel: built from the catalogues, kept in step with the design, its controls,
// the columns of the merge list mapped to the label's lines, the QR code's note, the design
// commands and the logo.
import Base from "./base.js";
import Core from "./core.js";
import Saver from "./saver.js";
import { $, ICON_FIELD, TOO_MANY, X, bad, caption, esc, fieldNum, kind, once, pairs, plural, printer, rval, setPrinter, setR, sheetName, store, tenths } from "./edit.js";
import { deletedWith, tooLarge } from "./session.js";
import { preview } from "./preview.js";
import { showList } from "./listpane.js";
import { fieldTools } from "./fieldtools.js";
import { mappedTexts } from "./fields.js";
import { syncSheet } from "./sheetpicker.js";
import { limitField } from "./fieldlimit.js";

// ---------- building the panel ----------
function build() {
  $("sTheme").innerHTML = pairs(Core.THEMES).map(function (p) {
    var t = p[1];
    return "<button type=\"button\" class=\"tb\" data-k=\"" + esc(p[0]) + "\"><span class=\"dot\" style=\"background:linear-gradient(135deg," +
      esc(t.m) + " 50%," + esc(t.a) + " 50%)\"></span>" + esc(caption(t)) + "</button>";
  }).join("");
  $("sLayout").innerHTML = pairs(Core.LAYOUTS).map(function (p) {
    return "<button type=\"button\" class=\"yb\" data-k=\"" + esc(p[0]) + "\">" + esc(caption(p[1])) + "</button>";
  }).join("");
  $("qKind").innerHTML = pairs(Core.QR_KINDS).map(function (p) {
    return "<option value=\"" + esc(p[0]) + "\">" + esc(p[1]) + "</option>";
  }).join("");
  $("qPos").innerHTML = pairs(Core.QR_POS).map(function (p) {
    return "<option value=\"" + esc(p[0]) + "\">" + esc(p[1]) + "</option>";
  }).join("");
  $("kinds").innerHTML = pairs(Core.KINDS).map(function (p) {
    var k = p[1], cap = sheetName(k.sheet), at = cap.indexOf(" · ");
    return "<button type=\"button\" data-kind=\"" + esc(p[0]) + "\"><span>" + esc(k.emoji) + "</span>" + esc(k.name) +
      "<small>" + esc(at < 0 ? cap : cap.slice(at + 3)) + "</small></button>";
  }).join("");
}

// The rows of a design's list that make labels, counted without copying them.
function rowCount(d) { return Core.listView(d).rows.length; }
// The lines of the list that are kept: its rows and a names row.
function keptRows(d) {
  var v = Core.listView(d);
  return v.rows.length + (v.head ? 1 : 0);
}
function listCount(d) { return d.list ? plural(rowCount(d), "שורה אחת", "שורות") : ""; }

function sync() {
  var d = X();
  if (!d) return;
  $("dSel").innerHTML = store.doc().designs.map(function (x) {
    return "<option value=\"" + esc(x.id) + "\"" + (x === d ? " selected" : "") + ">" +
      esc(kind(x.kind).emoji + " " + x.name) + "</option>";
  }).join("");
  put("fTitle", d.title);
  put("fSub", d.sub);
  put("fLines", d.lines);
  put("fPhone", d.phone);
  put("fExtra", d.extra);
  put("fIcon", d.icon);
  listNote(d);
  var img = $("lgImg");
  if (d.logo) { if (img.getAttribute("src") !== d.logo) img.src = d.logo; } else img.removeAttribute("src");
  img.hidden = !d.logo;
  $("lgDel").hidden = !d.logo;
  mark("sTheme", d.theme);
  mark("sLayout", d.layout);
  setR("font", d.font);
  setR("border", d.border);
  $("sSize").value = d.size;
  $("sSizeV").textContent = d.size + "%";
  $("sAuto").checked = d.autoSize;
  $("sGrow").checked = d.autoGrow;
  $("sGrow").disabled = !d.autoSize;
  syncSheet(d);
  var c = d.custom;
  $("cCols").value = c.cols; $("cRows").value = c.rows; $("cW").value = c.w; $("cH").value = c.h;
  $("cTop").value = c.top; $("cSide").value = c.side; $("cGx").value = c.gx; $("cGy").value = c.gy;
  $("cRound").checked = !!c.round;
  $("pCopies").value = d.copies;
  $("pSkip").value = d.skip;
  $("pSkip").max = Core.skipMax(Core.geom(d));   // the first page always keeps a label
  $("pCut").checked = d.cut;
  $("pDx").value = tenths(d.dx);
  $("pDy").value = tenths(d.dy);
  // A design's own offset (stored designs may have one) shows only where there is one, or
  // while it is being typed.
  var own = $("pOwn");
  if (d.dx || d.dy) own.hidden = false;
  else if (!own.contains(document.activeElement)) own.hidden = true;
  syncPrinter();
  $("lUse").checked = d.useList;
  showList(d);
  $("lCount").textContent = listCount(d);
  $("lHead").checked = d.head;
  $("lEach").value = d.each;
  syncMap(d);
  syncQr(d);
  tools.sync();
}
// The panel shows the document again after each change of it, except a member set from a
// control that shows it already (what is typed, the size slider, the switches, the radio
// buttons, the line and barcode tools, which draw themselves): drawing the whole panel on
// every key would hold up the typing. A control of that kind adds its member here.
var SHOWN = { title: 1, sub: 1, lines: 1, phone: 1, extra: 1, icon: 1, list: 1, size: 1, qr: 1, autoGrow: 1, font: 1,
  border: 1, cut: 1, useList: 1, styles: 1, bcKind: 1, bcPos: 1, bc: 1, bcHeight: 1 };
store.subscribe(function (e) {
  if (e.op !== "set" || !SHOWN[e.k]) sync();
});
// A text field shows its member, except the field being typed in while it holds what
// the member was cleaned from (two blanks the design keeps as one).
function put(id, v) {
  var el = $(id);
  if (el === document.activeElement && Core.clean(el.value, el.value.length + 1) === Core.clean(v, v.length + 1)) return;
  if (el.value !== v) el.value = v;
}
// With a merge list on, the content pane says which texts come from the list and which
// fields still go on every label.
var FIELD_NAMES = { title: "הכותרת", sub: "השורה השנייה", lines: "עוד שורות" };
function listNote(d) {
  var note = $("cNote");
  note.hidden = !d.useList;
  if (!d.useList) return;
  if (Core.templated(d)) {
    note.textContent = "📋 הרשימה פועלת: השדות «» בטקסטים מתמלאים מהרשימה, לכל מדבקה משלה. טקסט בלי שדות מודפס על כל המדבקות.";
    return;
  }
  var rows = Core.listView(d).rows, from = [], fixed = [];
  ["title", "sub", "lines"].forEach(function (f, i) {
    var mapped = d.map ? d.map[f].length > 0 : rows.some(function (r) { return r.length > i + (d.qrCol > 0 && d.qrCol <= i + 1 ? 1 : 0); });
    (mapped ? from : fixed).push(FIELD_NAMES[f]);
  });
  fixed.push("הטלפון", "הכתובת", "הלוגו או הסמל");
  if (!(d.qrCol > 0)) fixed.push("קוד ה-QR");
  note.textContent = "📋 הרשימה פועלת. " + (from.length ? "מהרשימה, לכל מדבקה משלה: " + from.join(", ") + ". " : "") +
    "על כל המדבקות: " + fixed.join(", ") + ".";
}
function mark(id, key) {
  var bs = $(id).querySelectorAll("button");
  for (var i = 0; i < bs.length; i++) {
    var on = bs[i].getAttribute("data-k") === key;
    bs[i].classList.toggle("on", on);
    bs[i].setAttribute("aria-pressed", on ? "true" : "false");
  }
}
function showPane(t) {
  var ps = document.querySelectorAll("[data-pane]");
  for (var i = 0; i < ps.length; i++) ps[i].hidden = ps[i].getAttribute("data-pane") !== t;
}

// ---------- controls ----------
[["fTitle", "title"], ["fSub", "sub"], ["fLines", "lines"], ["fPhone", "phone"], ["fExtra", "extra"], ["fIcon", "icon"]]
  .forEach(function (p) {
    // The symbol field counts symbols (below); the others their design member's length.
    if (p[0] !== "fIcon") limitField($(p[0]), Core.TEXT_MAX[p[1]]);
    $(p[0]).addEventListener("input", function (e) {
      // The symbol field holds a few symbols, counted as a reader sees them: an emoji
      // made of several code points (👩‍🍳, 🏳️‍🌈) is one.
      if (p[0] === "fIcon" && Core.chars(e.target.value) > ICON_FIELD) e.target.value = Core.cutChars(e.target.value, ICON_FIELD);
      store.set(p[1], e.target.value);
    });
  });
$("sTheme").addEventListener("click", function (e) {
  var b = e.target.closest("button[data-k]");
  if (b) store.set("theme", b.getAttribute("data-k"));
});
$("sLayout").addEventListener("click", function (e) {
  var b = e.target.closest("button[data-k]");
  if (b) store.set("layout", b.getAttribute("data-k"));
});
$("sFont").addEventListener("change", function () { store.set("font", rval("font")); });
$("sBorder").addEventListener("change", function () { store.set("border", rval("border")); });
$("sAuto").addEventListener("change", function (e) { store.set("autoSize", e.target.checked); });
$("sGrow").addEventListener("change", function (e) { store.set("autoGrow", e.target.checked); });
$("sSize").addEventListener("input", function (e) {
  $("sSizeV").textContent = e.target.value + "%";
  store.set("size", Number(e.target.value));
});
[["cCols", "cols", true], ["cRows", "rows", true], ["cW", "w"], ["cH", "h"],
 ["cTop", "top"], ["cSide", "side"], ["cGx", "gx"], ["cGy", "gy"]].forEach(function (p) {
  $(p[0]).addEventListener("change", function (e) {
    var d = X();
    if (!d) return;
    var n = fieldNum(e.target), c = Object.assign({}, d.custom);
    c[p[1]] = p[2] ? Math.round(n) : n;   // column and row counts are whole
    store.set("custom", c);
  });
});
$("cRound").addEventListener("change", function (e) {
  var d = X();
  if (!d) return;
  store.set("custom", Object.assign({}, d.custom, { round: e.target.checked }));
});
// The printer's calibration: the same for every design of this computer.
function syncPrinter() {
  if (document.activeElement !== $("prDx")) $("prDx").value = tenths(printer.dx);
  if (document.activeElement !== $("prDy")) $("prDy").value = tenths(printer.dy);
  $("prNow").textContent = tenths(printer.dx) === "0" && tenths(printer.dy) === "0"
    ? "המדפסת עוד לא כוילה: ההדפסה בלי הזזה."
    : "כל העיצובים מודפסים עם הזזה של " + tenths(printer.dx) + " מ״מ שמאלה ו-" + tenths(printer.dy) + " מ״מ למטה.";
}
// The program's other windows hear of a new offset at once, so that each prints with it.
var printerChannel = typeof BroadcastChannel === "function" ? new BroadcastChannel("pelmora-printer") : null;
if (printerChannel) {
  printerChannel.onmessage = function (e) {
    setPrinter(e.data);
    syncPrinter();
    preview();
  };
}
// Both fields' values are sent as they stand at each change, one request after the other, and
// only the newest one's answer is shown: two quick changes (one field, Tab, the other) must not
// reach the host in the wrong order, nor an older answer put back a value typed since.
var printerSent = Promise.resolve(), printerAsked = 0;
["prDx", "prDy"].forEach(function (id) {
  $(id).addEventListener("change", function () {
    // Within the fields' bounds, in tenths.
    var n = function (el) { return Math.round(Math.max(-10, Math.min(10, fieldNum(el))) * 10) / 10; };
    var want = { dx: n($("prDx")), dy: n($("prDy")) }, asked = ++printerAsked;
    printerSent = printerSent.then(function () {
      return Base.api("/api/printer", want).then(function (r) {
        if (asked !== printerAsked) return;
        setPrinter(r && r.printer ? r.printer : want);
        if (printerChannel) printerChannel.postMessage(printer);
        syncPrinter();
        preview();
      }, function (e) {
        bad(e.message);
        if (asked === printerAsked) syncPrinter();
      });
    });
  });
});
// One click, one step to undo.
$("pOwnZero").addEventListener("click", function () {
  store.setAll({ dx: 0, dy: 0 });
  $("pOwn").hidden = true;
});
[["pCopies", "copies", true], ["pSkip", "skip", true], ["pDx", "dx"], ["pDy", "dy"]].forEach(function (p) {
  $(p[0]).addEventListener("change", function (e) {
    var n = fieldNum(e.target);
    store.set(p[1], p[2] ? Math.round(n) : n);   // copies and skipped slots are whole
  });
});
$("pCut").addEventListener("change", function (e) { store.set("cut", e.target.checked); });
$("lUse").addEventListener("change", function (e) { store.set("useList", e.target.checked); });
// Numbers as the list's messages write them: 50,000.
var FIXED = "fixed", MAP_OFFER = 40;
function columnsOf(d) {
  var v = Core.listView(d), head = v.head, rows = v.rows, n = head ? head.length : 0;
  for (var i = 0; i < rows.length && i < 500; i++) n = Math.max(n, rows[i].length);
  // A sheet may reach its last column; the choice offers the first ones only.
  return { n: Math.min(Math.max(n, 3), MAP_OFFER), head: head };
}
function colName(c, cols) {
  var h = cols.head && cols.head[c];
  return "עמודה " + (c + 1) + (h ? ": " + h : "");
}
function mapOptions(cols, rest) {
  var o = [];
  for (var c = 0; c < cols.n; c++) {
    o.push(["c" + c, colName(c, cols)]);
    if (rest && c < cols.n - 1) o.push(["r" + c, colName(c, cols) + " והלאה"]);
  }
  o.push([FIXED, "הטקסט הקבוע של העיצוב"]);
  return o.map(function (p) { return "<option value=\"" + p[0] + "\">" + esc(p[1]) + "</option>"; }).join("");
}
function mapValue(cols) {
  if (!cols.length) return FIXED;
  for (var i = 1; i < cols.length; i++) if (cols[i] !== cols[0] + i) return "c" + cols[0];
  return cols.length > 1 ? "r" + cols[0] : "c" + cols[0];
}
// The mapping, written as the fields it puts on the label (or what the texts' own fields do).
function mapFields(d) {
  var el = $("lMapFields");
  if (!el) return;
  if (!d.useList || !d.list) { el.textContent = ""; return; }
  if (Core.templated(d)) { el.textContent = "בטקסטים של העיצוב יש שדות, והם קובעים מה מודפס מכל שורה."; return; }
  var t = mappedTexts(d.map, Core.fieldCols(d)), parts = [];
  if (t.title) parts.push("כותרת " + t.title);
  if (t.sub) parts.push("שורה שנייה " + t.sub);
  if (t.lines) parts.push("עוד שורות " + t.lines.split("\n").join(" "));
  el.textContent = parts.length ? "על המדבקה: " + parts.join(" · ") + ". אפשר גם לכתוב שדות כאלה בכל טקסט של העיצוב." : "";
}
function syncMap(d) {
  mapFields(d);
  var cols = columnsOf(d), m = d.map || { title: [0], sub: [1], lines: [] };
  if (!d.map) for (var c = 2; c < cols.n; c++) m.lines.push(c);
  [["mTitle", "title", false], ["mSub", "sub", false], ["mLines", "lines", true]].forEach(function (p) {
    var el = $(p[0]), html = mapOptions(cols, p[2]);
    if (el.getAttribute("data-html") !== html) { el.innerHTML = html; el.setAttribute("data-html", html); }
    el.value = mapValue(m[p[1]]);
    if (el.value === "" && m[p[1]].length) el.value = "c" + m[p[1]][0];
  });
}
// The QR code's fields, the list column that may hold its content, and what the field
// tells about the code's size.
var QR_HINTS = { url: "korvid.example", tel: "050-1234567", wa: "050-1234567", text: "טקסט חופשי" };
function syncQr(d) {
  $("qKind").value = d.qrKind;
  $("qPos").value = d.qrPos;
  put("qText", d.qr);
  $("qText").placeholder = QR_HINTS[d.qrKind] || "";
  $("qSize").value = d.qrSize;
  var cols = columnsOf(d), o = "<option value=\"0\">בלי: הקוד מהתוכן</option>";
  for (var c = 0; c < cols.n && c < 20; c++) o += "<option value=\"" + (c + 1) + "\">" + esc(colName(c, cols)) + "</option>";
  var el = $("lQr");
  if (el.getAttribute("data-html") !== o) { el.innerHTML = o; el.setAttribute("data-html", o); }
  el.value = String(d.qrCol);
  qrNote(d);
}
function qrNote(d) {
  var q = Core.qrInfo(d), note = $("qNote"), t = "", warn = false;
  if (q.long) { t = "⚠️ התוכן ארוך מדי לקוד QR."; warn = true; }
  else if (q.any && !q.fits) { t = "⚠️ הקוד גדול מהמדבקה. מקטינים את הקוד או מקצרים את התוכן."; warn = true; }
  else if (q.any && q.need > d.qrSize) {
    t = "לתוכן הזה הקוד צריך לפחות " + q.need + " מ״מ (0.4 מ״מ לכל ריבוע), ולכן יודפס בגודל הזה.";
  }
  if (d.useList && d.qrCol > 0) t = (t ? t + " " : "") + "כל מדבקה מקבלת קוד משלה, מעמודה " + d.qrCol + " ברשימה.";
  note.textContent = t;
  note.classList.toggle("warn", warn);
}
// What the barcode section says: a refused content, rows that print without a code, the
// least width the code needs when the label has less.
function bcNote(d) {
  if (d.bcKind === "none") return { text: "", warn: false };
  var b = Core.bcInfo(d);
  if (b.error) return { text: "⚠️ " + b.error + ".", warn: true };
  var t = "", warn = false;
  if (b.rows.length) {
    t = "⚠️ " + (b.rows.length === 1 ? "בשורה " : "בשורות ") + b.rows.slice(0, 8).join(", ") +
      (b.rows.length > 8 ? " ועוד " + (b.rows.length - 8) : "") + " הברקוד לא תקין (" + b.rowError + "), והמדבקה תודפס בלעדיו.";
    warn = true;
  }
  if (b.small) {
    t += (t ? " " : "") + "⚠️ המדבקה קטנה מדי לברקוד: הוא צריך לפחות " + b.need + " מ״מ ברוחב, ויש " + b.room + " מ״מ. בוחרים מקום אחר או מדבקה גדולה יותר.";
    warn = true;
  }
  return { text: t, warn: warn };
}
var tools = fieldTools({
  design: X,
  set: function (k, v) { store.set(k, v); tools.sync(); },
  columns: function (d) { return Core.fieldCols(d); },
  note: bcNote,
});
$("qKind").addEventListener("change", function (e) { store.set("qrKind", e.target.value); });
$("qPos").addEventListener("change", function (e) { store.set("qrPos", e.target.value); });
$("qText").addEventListener("input", function (e) { store.set("qr", e.target.value); var d = X(); if (d) qrNote(d); });
$("qSize").addEventListener("change", function (e) { store.set("qrSize", fieldNum(e.target)); });
$("lQr").addEventListener("change", function (e) { store.set("qrCol", Number(e.target.value)); });
function mapOf(value, n) {
  if (value === FIXED) return [];
  var c = parseInt(value.slice(1), 10), out = [c];
  if (value.charAt(0) === "r") for (var k = c + 1; k < n && out.length < 16; k++) out.push(k);
  return out;
}
["mTitle", "mSub", "mLines"].forEach(function (id) {
  $(id).addEventListener("change", function () {
    var d = X();
    if (!d) return;
    var n = columnsOf(d).n;
    store.set("map", { title: mapOf($("mTitle").value, n), sub: mapOf($("mSub").value, n), lines: mapOf($("mLines").value, n) });
  });
});
$("tabs").addEventListener("change", function () { showPane(rval("tab")); });
$("dSel").addEventListener("change", function (e) { store.select(e.target.value); });

// ---------- design commands ----------
function full() {
  if (store.doc().designs.length < Core.MAX_DESIGNS) return false;
  bad(TOO_MANY);
  return true;
}
$("newBtn").addEventListener("click", function () { if (!full()) Base.open("newDlg"); });
// The sample card a first start shows, while it is untouched: the kind chosen after the
// terms takes its place instead of standing beside it.
var firstSample = null;
function setFirstSample(s) {
  firstSample = s;
}
once($("kinds"), function (e) {
  var b = e.target.closest("button[data-kind]");
  if (!b) return;
  var s = Core.sample(b.getAttribute("data-kind")), ds = store.doc().designs;
  if (firstSample && ds.length === 1 && Core.same(ds[0], firstSample)) store.list([s], s.id);
  else if (full() || tooLarge(4096)) return;
  else store.add(s);
  firstSample = null;
  Base.close("newDlg");
  setR("tab", "c");
  showPane("c");
  var t = $("fTitle");
  t.focus();
  t.select();
  return true;
}, 0);
// A design's name and a sheet's name are kept to 50 characters.
limitField($("renName"), 50);
limitField($("msName"), 50);
$("dRen").addEventListener("click", function () {
  var d = X();
  if (!d) return;
  var f = $("renName");
  f.value = d.name;
  Base.open("renDlg");
  setTimeout(function () { f.select(); }, 40);
});
$("renForm").addEventListener("submit", function (e) {
  e.preventDefault();
  Base.close("renDlg");
  if (!X()) return;
  store.set("name", $("renName").value);
});
once($("dDup"), function () {
  var d = X();
  if (!d || full() || tooLarge(Saver.size(d))) return;
  var c = Core.design(JSON.parse(JSON.stringify(d)));
  c.id = Core.uid();
  c.name = d.name + " (עותק)";
  store.add(c);
  return true;
});
$("dDel").addEventListener("click", function () {
  var d = X();
  if (!d) return;
  // Two designs of one name: the question says which, by its place in the list.
  var ds = store.doc().designs;
  var twins = ds.filter(function (x) { return x.name === d.name; }).length > 1;
  var which = twins ? " (מספר " + (ds.indexOf(d) + 1) + " ברשימה)" : "";
  Base.ask("למחוק את \"" + d.name + "\"" + which + "?", "העיצוב יימחק מהתוכנה.", "🗑 מחיקה", function () {
    var i = store.remove(d.id);
    // Deleting is not final: the toast takes it back, through the history while the
    // delete is its latest step, else by putting the design back where it stood.
    var step = store.depth().back, gone = Core.copy(d);
    deletedWith(gone.id, Base.toast("העיצוב \"" + d.name + "\" נמחק.", [{ label: "ביטול", run: function () {
      if (store.depth().back === step && !store.canRedo()) { store.undo(); return; }
      if (Core.byId(store.doc().designs, gone.id) || full()) return;
      store.add(Core.design(gone), i);
    } }]));
  }, null, true);
});

// ---------- logo ----------
$("lgPick").addEventListener("click", function () { var f = $("lgFile"); f.value = ""; f.click(); });
$("lgFile").addEventListener("change", function (e) {
  var file = e.target.files && e.target.files[0];
  if (!file) return;
  var url = URL.createObjectURL(file), img = new Image();
  function fail() { URL.revokeObjectURL(url); bad("לא הצלחנו לפתוח את התמונה."); }
  img.onerror = fail;
  img.onload = function () {
    var w = img.naturalWidth, h = img.naturalHeight;
    if (!w || !h) { fail(); return; }
    var f = Math.min(1, 700 / Math.max(w, h));
    var cv = document.createElement("canvas");
    cv.width = Math.max(1, Math.round(w * f));
    cv.height = Math.max(1, Math.round(h * f));
    var png;
    try {
      cv.getContext("2d").drawImage(img, 0, 0, cv.width, cv.height);
      png = cv.toDataURL("image/png");
    } catch (err) { fail(); return; }
    URL.revokeObjectURL(url);
    // Too large a picture would be dropped by the design's rules: keep the old logo then.
    if (png.length >= Core.LOGO_MAX) { bad("התמונה גדולה מדי ללוגו. אפשר לנסות תמונה פשוטה יותר."); return; }
    var d = X();
    if (!d || tooLarge(png.length - d.logo.length)) return;
    store.set("logo", png);
  };
  img.src = url;
});
$("lgDel").addEventListener("click", function () { store.set("logo", ""); });

export { bcNote, mapFields, tools, build, rowCount, keptRows, listCount, sync, put, FIELD_NAMES, listNote, mark, showPane, FIXED, MAP_OFFER, columnsOf, colName, mapOptions, mapValue, syncMap, QR_HINTS, syncQr, qrNote, mapOf, full, firstSample, setFirstSample , syncPrinter };
