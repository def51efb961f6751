// The editor's shared ground: the messages and small helpers every part of the window uses,
// the output folder's name, and the data document the window shows.
import Base from "./base.js";
import Config from "./config.js";
import Core from "./core.js";
import History from "./history.js";
import { create } from "./docstore.js";

// The output folder as the computer names it: "מסמכים\Pelmora" on Windows, the last two
// parts of its path elsewhere (Documents/Pelmora); the host says where it is at start.
var folderName = "מסמכים\\" + Config.title;
// Every message and text of the window names the folder the same way (data-folder marks
// the texts of the page's markup that name it).
function setFolder(name) {
  folderName = name;
  var all = document.querySelectorAll("[data-folder]");
  for (var i = 0; i < all.length; i++) all[i].textContent = name;
}
function folderOf(path) {
  if (typeof path !== "string" || !path) return folderName;
  if (/^[A-Za-z]:\\|^\\\\/.test(path)) return "מסמכים\\" + Config.title;
  var parts = path.split("/").filter(Boolean);
  return parts.length >= 2 ? parts.slice(-2).join("/") : path;
}
// This computer's printer offset, mm: the host keeps it in the preferences and every job
// carries it; a design's own offset comes on top.
var printer = { dx: 0, dy: 0 };
function setPrinter(p) {
  var ok = function (n) { return typeof n === "number" && isFinite(n) && Math.abs(n) <= 10; };
  printer = p && ok(p.dx) && ok(p.dy) ? { dx: p.dx, dy: p.dy } : { dx: 0, dy: 0 };
}
// A length in mm as the fields show it, to a tenth: -0.8, 1.3, 0.
function tenths(n) {
  var t = String(Math.round(n * 10) / 10);
  return t === "-0" ? "0" : t;
}
// The offset a job of design d prints with, as the messages say it.
function offsetText(d) {
  var dx = printer.dx + (d ? d.dx : 0), dy = printer.dy + (d ? d.dy : 0);
  return tenths(dx) === "0" && tenths(dy) === "0" ? "בלי הזזת כיול." :
    "עם הזזת כיול של " + tenths(dx) + " מ״מ שמאלה ו-" + tenths(dy) + " מ״מ למטה.";
}
function pdfDone(d) {
  return "קובץ ה-PDF נשמר בתיקייה \"" + folderName + "\" ונפתח. מדפיסים ב\"גודל ממשי\" (100%). " +
    "הקובץ נשמר " + offsetText(d);
}
function backupDone() { return "קובץ הגיבוי נשמר בתיקייה \"" + folderName + "\"."; }
var ABOUT = "Pelmora: בוחרים מה מכינים (כרטיס ביקור, מדבקת מוצר, מדבקת משלוח, תווית לגמ״ח, תווית לצנצנת או מדבקות שם), כותבים, בוחרים עיצוב ודף מדבקות, ומדפיסים. אפשר גם רשימה מאקסל, כך שכל מדבקה תקבל שם או כתובת אחרים.";
var ICON_FIELD = 4;
var PRINT_DONE = "נפתח חלון ההדפסה. בהגדרות ההדפסה בוחרים \"גודל ממשי\" (100%), בלי התאמה לדף.";
var FOLDER_BTN = "📁 לתיקייה";
var TOO_MANY = "אפשר לשמור עד " + Core.MAX_DESIGNS + " עיצובים. מוחקים עיצוב ישן ואז מוסיפים.";
var TOO_LARGE = "העבודה גדולה מדי לשמירה. מוחקים עיצובים או לוגו גדול, ואז ממשיכים.";
var MM = 96 / 25.4, SHEET_SCALE = 0.42;

var $ = Base.$, esc = Core.esc;
// Members typed into a field: a burst of typing in one of them is one undo step.
var TYPED = { title: 1, sub: 1, lines: 1, phone: 1, extra: 1, icon: 1, list: 1, size: 1, qr: 1 };
// The window's data document: every part reads it here and changes it through this store
// alone (web/docstore.js says how), which tells the history, the other windows, the stash,
// the saver and the view.
var store = create({
  doc: Core.blank(),
  design: Core.design,
  empty: function () { return Core.sample("card"); },
  typed: TYPED,
  history: History.make()
});


// ---------- small helpers ----------
// How many labels print, in words that agree with the number: "תודפס מדבקה אחת",
// "יודפסו 2 מדבקות בדף אחד", "יודפסו 25 מדבקות ב-3 דפים".
function printed(count, pages) {
  if (count === 0) return "🖨️ לא תודפס אף מדבקה";
  if (count === 1) return "🖨️ תודפס <b>מדבקה אחת</b>";
  return "🖨️ יודפסו <b>" + big(count) + "</b> מדבקות " +
    (pages === 1 ? "ב<b>דף אחד</b>" : "ב-<b>" + big(pages) + " דפים</b>");
}
function big(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
function plural(n, one, many) { return n === 1 ? one : n + " " + many; }
function rval(name) {
  var r = document.querySelector("input[type=radio][name=\"" + name + "\"]:checked");
  return r ? r.value : "";
}
function setR(name, value) {
  var all = document.querySelectorAll("input[type=radio][name=\"" + name + "\"]");
  for (var i = 0; i < all.length; i++) if (all[i].value === String(value)) all[i].checked = true;
}
function fieldNum(el) { var n = parseFloat(el.value); return isFinite(n) ? n : 0; }
function bad(text) { Base.toast(text, null, true); }
function sheetRow(key) { return Core.sheetOf(key); }
function sheetName(key) {
  var r = sheetRow(key);
  return r ? (Array.isArray(r) ? r[0] : r.name) : "";
}
function kind(key) { return Core.KINDS[key] || {}; }
function pairs(table) {
  // Tables keyed by name, in their own order: [key, value] pairs.
  if (Array.isArray(table)) return table.map(function (x) { return Array.isArray(x) ? x : [x.key, x]; });
  return Object.keys(table).map(function (k) { return [k, table[k]]; });
}
function caption(v) { return typeof v === "string" ? v : (v && (v.name || v.caption || v.label)) || ""; }

// The design the window shows.
function X() {
  return store.current();
}

// ---------- commands that act once ----------
// A second press while the first is under way (a double click, an impatient click on a
// slow print) is ignored, and so is one within `hold` ms after the command acted (its
// handler returned a promise, or true): the second click of a double click comes after
// a copy is made or a quick request has returned. A press that was refused (nothing to
// print) holds nothing.
var HOLD_MS = 700;
function once(el, fn, hold) {
  var busy = false, wait = hold === undefined ? HOLD_MS : hold;
  el.addEventListener("click", function (e) {
    if (busy) return;
    busy = true;
    function done() { if (wait) setTimeout(function () { busy = false; }, wait); else busy = false; }
    var r;
    try { r = fn(e); } catch (err) { busy = false; throw err; }
    if (r && typeof r.then === "function") r.then(done, done);
    else if (r === true) done();
    else busy = false;
  });
}

export { folderName, setFolder, folderOf, printer, setPrinter, tenths, offsetText, pdfDone, backupDone, ABOUT, ICON_FIELD, PRINT_DONE, FOLDER_BTN, TOO_MANY, TOO_LARGE, MM, SHEET_SCALE, $, esc, store, printed, big, plural, rval, setR, fieldNum, bad, sheetRow, sheetName, kind, pairs, caption, X, HOLD_MS, once };
