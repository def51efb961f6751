// The editor's preview: the enlarged label and the page, drawn a moment after each change,
// and the marks of text that does not fit.
import Base from "./base.js";
import Core from "./core.js";
import Fit from "./fit.js";
import { $, MM, SHEET_SCALE, X, big, esc, fieldNum, plural, printed, printer, store } from "./edit.js";
import { sheetCaption } from "./mysheets.js";
import { rowCount } from "./panel.js";
import { grid } from "./listpane.js";

// The faces the labels are set in, loaded all at once at start: the preview is drawn
// again once they are here, and the frames that lay out pages for the preview and for
// the overflow report then find them in the browser's memory as they are written.
var fontStyle = document.createElement("style");
fontStyle.textContent = Core.FONTCSS;
document.head.appendChild(fontStyle);
(function () {
  var loads = [];
  Core.FACES.forEach(function (f) {
    // A Hebrew letter and a Latin one: both files of the face.
    var font = parseInt(f[1], 10) + " 16px '" + f[0] + "'";
    loads.push(document.fonts.load(font, "\u05d0a").then(null, function () {}));
  });
  Promise.all(loads).then(function () {
    if (X()) preview();
  });
})();
// The faces of the barcodes the enlarged label draws, each put in once (the page's frame
// takes those of its page with its rules).
var codeStyle = document.createElement("style"), codeFamilies = {};
document.head.appendChild(codeStyle);
function codeFaces(faces) {
  for (var i = 0; i < faces.length; i++) {
    if (codeFamilies[faces[i][0]]) continue;
    codeFamilies[faces[i][0]] = true;
    codeStyle.appendChild(document.createTextNode(faces[i][1]));
  }
}
// ---------- preview ----------
var pvT = 0;
// Drawn again after every change of the document.
store.subscribe(preview);
function preview() {
  if (pvT) clearTimeout(pvT);
  pvT = setTimeout(draw, 80);
}
var lastDoc = "";
// The preview's sizes for the window: a narrow window keeps the enlarged label short, in
// view above the panel while typing; a large one gives the label and the page more room.
function room() {
  var W = window.innerWidth, H = window.innerHeight;
  document.documentElement.style.setProperty("--top-h", $("top").offsetHeight + "px");
  if (W <= 1100) return { label: Math.max(110, Math.min(300, H * 0.27)), box: 0, sheet: SHEET_SCALE };
  if (W >= 1600 && H >= 1000) {
    // The label larger, and the page as large as the height left under it allows.
    var left = H - $("top").offsetHeight - (380 + 50) - 90;
    return { label: 380, box: 240, sheet: Math.max(SHEET_SCALE, Math.min(0.6, left / (297 * MM))) };
  }
  return { label: 300, box: 240, sheet: SHEET_SCALE };
}
function draw() {
  pvT = 0;
  var d = X();
  if (!d) return;
  var g = Core.geom(d);
  var w = g.w * MM, h = g.h * MM, one = $("one"), wrap = $("lbwrap");
  var fit = room();
  var sc = Math.min((one.clientWidth - 44) / w, fit.label / h, 4);
  // The enlarged label shows the list row in view; the page preview the page in view.
  var rows = d.useList ? rowCount(d) : 0;
  // Another design starts at its first row and page; an undone step of the same one
  // (a new object of the same design) stays where the user was.
  if (d.id !== shownDesign) { rowAt = 0; pageAt = 0; shownDesign = d.id; }
  rowAt = Math.max(0, Math.min(rowAt, rows - 1));
  wrap.innerHTML = "<style>" + Core.LCSS + OVER_MARK + "</style>" + Core.oneLabel(d, rowAt);
  codeFaces(Core.takeFaces());
  // The enlarged label is sized and marked as the kit does it; the page once it is loaded.
  try { Fit.run(wrap); } catch (e) { /* the preview stays as composed */ }
  wrap.style.width = w + "px";
  wrap.style.height = h + "px";
  wrap.style.transform = "scale(" + sc.toFixed(3) + ")";
  one.style.height = Math.max(fit.box, h * sc + 50) + "px";
  $("rowNav").hidden = rows < 1;
  if (rows) {
    $("rowAt").max = rows;
    if (document.activeElement !== $("rowAt")) $("rowAt").value = rowAt + 1;
    $("rowOf").textContent = "מתוך " + big(rows);
    $("rowPrev").disabled = rowAt <= 0;
    $("rowNext").disabled = rowAt >= rows - 1;
    // The row's text measured as laid out: the mark where it leaves the label.
    var over = !!wrap.querySelector(".lb.ov");
    $("rowOver").hidden = !over;
  }

  var k = Core.kitParts({ design: d, page: pageAt, printer: printer });
  pageAt = Math.min(pageAt, k.total - 1);
  $("pageOf").textContent = "דף " + big(pageAt + 1) + " מתוך " + big(k.total);
  $("pagePrev").disabled = pageAt <= 0;
  $("pageNext").disabled = pageAt >= k.total - 1;
  var sheet = $("sheet"), sf = $("sf");
  sheet.style.width = 210 * MM * fit.sheet + "px";
  sheet.style.height = 297 * MM * fit.sheet + "px";
  sf.style.width = 210 * MM + "px";
  sf.style.height = 297 * MM + "px";
  sf.style.transform = "scale(" + fit.sheet + ")";
  var doc = "<!doctype html><html lang=\"he\" dir=\"rtl\"><head><meta charset=\"utf-8\"><style>" + k.css +
    OVER_MARK + "</style></head><body>" + k.body + "</body></html>";
  if (doc !== lastDoc) { sf.srcdoc = doc; lastDoc = doc; }

  var all = Core.kitCount({ design: d }), per = g.cols * g.rows;
  var lines = [
    "📄 <b>" + esc(sheetCaption(d)) + "</b>",
    "🏷️ " + esc(plural(per, "מדבקה אחת", "מדבקות")) + " בדף · " + esc(g.w) + "×" + esc(g.h) + " מ״מ",
    printed(all.count, all.pages)
  ];
  if (d.skip) {
    lines.push("⏭ " + (d.skip === 1 ? "מדלגים על המדבקה הראשונה" : "מדלגים על " + esc(d.skip) + " המדבקות הראשונות") +
      (d.skip >= Core.skipMax(g) ? " (הכי הרבה בדף הזה: " + esc(Core.skipMax(g)) + ")" : ""));
  }
  if (!Core.fits(g)) lines.push("<span class=\"warn\">⚠️ המידות גדולות מדף A4. בודקים את המידות.</span>");
  if (d.useList && !rowCount(d)) lines.push("<span class=\"warn\">⚠️ הרשימה ריקה.</span>");
  if (d.useList) {
    if (d.each > 1) lines.push("🔁 " + esc(d.each) + " מכל שורה");
    if (all.count < rowCount(d) * d.each)
      lines.push("<span class=\"warn\">⚠️ בהדפסה אחת עד " + big(Core.MAX_LABELS) + " מדבקות: השורות שבסוף לא יודפסו.</span>");
    var short = Core.shortRows(d);
    marks(short, null);
    if (short.length) {
      var nums = Core.rowNumbers(d, short);
      var shown = nums.slice(0, 8).join(", ") + (nums.length > 8 ? " ועוד " + big(nums.length - 8) : "");
      lines.push("<span class=\"warn\">⚠️ " + (short.length === 1 ? "בשורה " : "בשורות ") + esc(shown) +
        " חסרות עמודות, ויודפס בהן הטקסט הקבוע של העיצוב.</span>");
    }
  }
  if (!d.useList) marks([], []);
  templateLines(d).forEach(function (t) { lines.push("<span class=\"warn\">⚠️ " + esc(t) + "</span>"); });
  $("info").innerHTML = lines.map(function (l) { return "<div>" + l + "</div>"; }).join("");
  // Measuring every label of the job takes a layout of all its pages: after a pause.
  if (ovT) clearTimeout(ovT);
  ovT = setTimeout(showOverflow, OVER_DELAY);
}
window.addEventListener("resize", preview);
var rowAt = 0, pageAt = 0, shownDesign = null;
function moveRow(n) {
  rowAt = n;
  draw();
  if (!$("lGrid").hidden && grid.selected() !== rowAt) grid.select(rowAt);
}
$("rowPrev").addEventListener("click", function () { moveRow(rowAt - 1); });
$("rowNext").addEventListener("click", function () { moveRow(rowAt + 1); });
$("rowAt").addEventListener("change", function (e) { moveRow(Math.round(fieldNum(e.target)) - 1); });
$("pagePrev").addEventListener("click", function () { pageAt = Math.max(0, pageAt - 1); draw(); });
$("pageNext").addEventListener("click", function () { pageAt++; draw(); });
// The page is measured in its faces: a frame written anew may still be loading them.
// The page preview is a document of its own, which takes the focus when clicked or reached
// with Tab. Its keys reach the window's shortcuts (they would stay in the frame), and the
// frame shows that it has the focus (the browser does not match it to :focus then).
function frameFocus(frame) {
  var w = frame.contentWindow;
  if (!w) return;
  w.document.addEventListener("keydown", function (e) {
    var copy = new KeyboardEvent("keydown", e);
    document.dispatchEvent(copy);
    if (copy.defaultPrevented) e.preventDefault();
  });
  var box = frame.parentNode;
  w.addEventListener("focus", function () { box.classList.add("focused"); });
  w.addEventListener("blur", function () { box.classList.remove("focused"); });
  box.classList.toggle("focused", w.document.hasFocus());
}

$("sf").addEventListener("load", function () {
  var fd = $("sf").contentDocument;
  frameFocus($("sf"));
  function fit() {
    if ($("sf").contentDocument !== fd) return;
    try { Fit.run(fd); } catch (e) { /* the preview stays as composed */ }
  }
  fit();
  if (fd && Fit.loading(fd)) fd.fonts.ready.then(fit);
});

// ---------- text that does not fit ----------
// Labels whose text leaves its box carry a mark in the preview (never on paper).
var OVER_MARK = ".lb.ov{outline:.6mm dashed #e11d48!important;outline-offset:-.6mm!important}";
var OVER_DELAY = 250, ovT = 0;
var shortLines = {}, overLines = {};
function rowsText(rows) {
  return (rows.length === 1 ? "בשורה " : "בשורות ") + rows.slice(0, 8).join(", ") +
    (rows.length > 8 ? " ועוד " + big(rows.length - 8) : "");
}
// What overflows, in words, or "" when every text fits.
function overflowText(d, report) {
  var r = report || Fit.report(d);
  if (!r.count) return "";
  var what = r.own ? "הטקסט של העיצוב" : "";
  if (r.rows.length) what += (what ? ", וגם " : "הטקסט ") + rowsText(Core.rowNumbers(d, r.rows)) + " של הרשימה";
  return what + " לא נכנס למדבקה וייחתך בהדפסה." +
    (d.autoSize ? " מקצרים את הטקסט או מקטינים את הגודל." : " אפשר לקצר, להקטין את הגודל או לבחור \"גודל אוטומטי\".");
}
function showOverflow() {
  ovT = 0;
  var d = X(), old = $("ovWarn");
  if (old) old.remove();
  if (!d) return;
  var t = "", r = null;
  try { r = Fit.report(d); t = overflowText(d, r); } catch (e) { t = ""; }
  marks(null, d.useList && r ? r.rows : []);
  if (!t) return;
  // One more information line, in the warnings' colour.
  var el = document.createElement("div");
  el.id = "ovWarn";
  el.className = "warn";
  el.textContent = "⚠️ " + t;
  $("info").appendChild(el);
}
// The rows the table marks: short ones, and those whose text leaves the label (null:
// as they were). The table draws again only when a mark changed.
function marks(short, over) {
  var changed = false;
  [[short, "s"], [over, "o"]].forEach(function (p) {
    if (!p[0]) return;
    var now = {};
    for (var i = 0; i < p[0].length; i++) now[p[0][i]] = true;
    var old = p[1] === "s" ? shortLines : overLines, ko = Object.keys(old), kn = Object.keys(now);
    if (ko.length !== kn.length || kn.some(function (k) { return !old[k]; })) {
      changed = true;
      if (p[1] === "s") shortLines = now; else overLines = now;
    }
  });
  if (changed && !$("lGrid").hidden) grid.update();
}
// What the design's fields and barcode leave to be told: fields that match no column of
// the list, rows that leave a field empty, codes that print without their bars.
function templateLines(d) {
  var out = [], f = Core.fieldInfo(d), b = d.bcKind !== "none" ? Core.bcInfo(d) : null;
  f.unmatched.slice(0, 5).forEach(function (n) { out.push("השדה «" + n + "» לא נמצא ברשימה, ויודפס כמו שהוא כתוב."); });
  if (f.unmatched.length > 5) out.push("ועוד " + big(f.unmatched.length - 5) + " שדות לא נמצאו ברשימה.");
  if (f.empty.length) out.push(rowsText(f.empty) + " יש שדה ריק: מה שלידו יורד, ושורה שכל השדות בה ריקים לא מודפסת.");
  if (b && b.error) out.push("הברקוד לא יודפס: " + b.error + ".");
  if (b && b.rows.length) out.push(rowsText(b.rows) + " הברקוד לא תקין (" + b.rowError + "), והמדבקות יודפסו בלעדיו.");
  if (b && b.small) out.push("המדבקה קטנה מדי לברקוד (צריך לפחות " + b.need + " מ״מ ברוחב), והוא לא יודפס.");
  return out;
}
// Printing labels whose text does not fit, or whose fields or barcode leave something
// out, asks first.
function askOverflow(d, go) {
  var t = "", more = [];
  try { t = overflowText(d); } catch (e) { t = ""; }
  try { more = templateLines(d); } catch (e) { more = []; }
  if (!t && !more.length) return go();
  Base.ask(t ? "הטקסט לא נכנס" : "לפני ההדפסה", (t ? t + " " : "") + more.join(" ") + " להדפיס בכל זאת?", "🖨️ להדפיס בכל זאת", go);
}

export { templateLines, fontStyle, pvT, preview, lastDoc, room, draw, rowAt, pageAt, shownDesign, moveRow, OVER_MARK, OVER_DELAY, ovT, shortLines, overLines, rowsText, overflowText, showOverflow, marks, askOverflow };
