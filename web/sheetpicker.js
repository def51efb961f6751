// The sheet picker of the editor's page pane: the ready sheets, the user's own and the one
// of the makers' catalogue a design is on; the search by maker, code or measure; the
// design's own measures kept under a name, or read from a gLabels template file.
import Base from "./base.js";
import Core from "./core.js";
import { search } from "./sheetsearch.js";
import { sheetsFromFile } from "./sheetfile.js";
import { drop, keep, measuresOf, mine, mineOf, recordOf } from "./mysheets.js";
import { counted } from "./words.js";
import { X, bad, store } from "./edit.js";
import { sync } from "./panel.js";

// Base and Core are whole before any part of the window runs; the window's shared ground
// (edit.js) may not be yet while this part's listeners are set.
var $ = Base.$, esc = Core.esc;

// Sheets shown for a search; the rest are counted.
var FOUND_MAX = 12;
// The largest template file read (gLabels' own files are a few hundred kB).
var FILE_MAX = 4 * 1024 * 1024;
var MINE = "mine:";

function option(key, name) {
  return "<option value=\"" + esc(key) + "\">" + esc(name) + "</option>";
}

// The picker's choices for a design: the ready sheets, the user's own, the catalogue's
// sheet the design is on, and the design's own measures last.
function choices(d) {
  var h = "";
  Object.keys(Core.SHEETS).forEach(function (k) { if (k !== "custom") h += option(k, Core.SHEETS[k].name); });
  if (mine().length) {
    h += "<optgroup label=\"הגיליונות שלי\">" + mine().map(function (s, i) { return option(MINE + i, s.name); }).join("") + "</optgroup>";
  }
  var cat = Object.prototype.hasOwnProperty.call(Core.CATALOG, d.sheet) ? Core.CATALOG[d.sheet] : null;
  if (cat) h += "<optgroup label=\"מהקטלוג\">" + option(d.sheet, cat.name) + "</optgroup>";
  return h + option("custom", Core.SHEETS.custom.name);
}

var shown = "";
function syncSheet(d) {
  var sel = $("pSheet"), h = choices(d);
  if (h !== shown) { sel.innerHTML = h; shown = h; }
  var i = mineOf(d);
  sel.value = i >= 0 ? MINE + i : d.sheet;
  $("pCustom").hidden = d.sheet !== "custom";
  $("cDrop").hidden = i < 0;
}

// Puts the design on a sheet: a key of the ready sheets or the catalogue, or one of the
// user's own ("mine:" and its place), whose measures become the design's own sheet.
function choose(key) {
  var d = X();
  if (!d) return;
  if (key.indexOf(MINE) === 0) {
    var s = mine()[Number(key.slice(MINE.length))];
    if (!s) return;
    store.setAll({ custom: measuresOf(s), sheet: "custom" });
  } else {
    store.set("sheet", key);
  }
}
$("pSheet").addEventListener("change", function (e) { choose(e.target.value); });

// ---------- the search ----------
// The codes of a found sheet worth showing (markup): those the search names first.
function codesShown(s, q) {
  var ws = q.toLowerCase().split(/\s+/).filter(Boolean);
  var hit = function (c) { return ws.some(function (w) { return c.toLowerCase().indexOf(w) >= 0; }); };
  var codes = s.codes.filter(hit).concat(s.codes.filter(function (c) { return !hit(c); }));
  // The codes are Latin: kept apart from the Hebrew around them, in their own order.
  return "<bdi>" + esc(codes.slice(0, 4).join(", ")) + "</bdi>" + (codes.length > 4 ? " ועוד " + (codes.length - 4) : "");
}
function showFound() {
  var q = $("pFind").value, list = $("pFound"), note = $("pFoundNote");
  var found = search(q, Core.findable(mine()));
  list.textContent = "";
  list.hidden = !found.length;
  note.hidden = !q.trim();
  if (!q.trim()) return;
  note.textContent = found.length ? (found.length === 1 ? "נמצא גיליון אחד" : "נמצאו " + counted(found.length, "sheet")) +
    (found.length > FOUND_MAX ? ". מוצגים " + FOUND_MAX + " הראשונים; מוסיפים מילה לחיפוש." : ".") :
    "לא נמצא גיליון כזה. אפשר לחפש לפי מידה אחת, או לבחור \"" + Core.SHEETS.custom.name + "\" ולהקליד את המידות.";
  var d = X(), at = d ? mineOf(d) : -1;
  found.slice(0, FOUND_MAX).forEach(function (s) {
    var li = document.createElement("li"), b = document.createElement("button");
    b.type = "button";
    b.className = "found";
    b.setAttribute("data-key", s.key);
    var on = d && (s.key === d.sheet || s.key === MINE + at);
    b.setAttribute("aria-pressed", on ? "true" : "false");
    b.innerHTML = "<b>" + esc(s.name) + "</b>" + (s.codes.length ? "<small>" + codesShown(s, q) + "</small>" : "");
    li.appendChild(b);
    list.appendChild(li);
  });
}
$("pFind").addEventListener("input", showFound);
$("pFound").addEventListener("click", function (e) {
  var b = e.target.closest("button[data-key]");
  if (!b) return;
  choose(b.getAttribute("data-key"));
  showFound();
});

// ---------- the user's own sheets ----------
$("cSave").addEventListener("click", function () {
  var d = X(), i = d ? mineOf(d) : -1;
  $("msName").value = i >= 0 ? mine()[i].name : "";
  Base.open("msDlg");
});
$("msForm").addEventListener("submit", function (e) {
  e.preventDefault();
  var d = X(), name = Core.clean($("msName").value, 50);
  if (!d) return;
  if (!name) { $("msName").focus(); return; }
  keep(recordOf(d.custom, name)).then(function () {
    Base.close("msDlg");
    sync();
    Base.toast("✓ הגיליון \"" + name + "\" נשמר, ואפשר לבחור אותו בכל עיצוב.");
  }, function (err) { bad(err.message); });
});
$("cDrop").addEventListener("click", function () {
  var d = X(), i = d ? mineOf(d) : -1;
  if (i < 0) return;
  var name = mine()[i].name;
  Base.ask("להסיר את \"" + name + "\" מהגיליונות שלי?", "העיצובים שעליו שומרים את המידות שלו.", "🗑 הסרה", function () {
    drop(name).then(function () { sync(); }, function (err) { bad(err.message); });
  }, null, true);
});

// A template file of gLabels: each sheet in it that can be printed is kept under its maker
// and code, and the design goes on the first one.
$("cOpen").addEventListener("click", function () { var f = $("cFile"); f.value = ""; f.click(); });
$("cFile").addEventListener("change", function (e) {
  var file = e.target.files && e.target.files[0];
  if (!file) return;
  if (file.size > FILE_MAX) { bad("הקובץ גדול מדי לקובץ גיליונות של gLabels."); return; }
  file.text().then(function (text) {
    var read = sheetsFromFile(text, file.name);
    if (read.error) { bad(read.error); return; }
    var kept = null;
    var next = function (i) {
      if (i >= read.sheets.length) return Promise.resolve();
      return keep(read.sheets[i]).then(function () { kept = read.sheets[i]; return next(i + 1); });
    };
    return next(0).then(function () {
      var d = X();
      if (d) store.setAll({ custom: measuresOf(read.sheets[0]), sheet: "custom" });
      else sync();
      var n = read.sheets.length;
      Base.toast(n === 1 ? "✓ הגיליון \"" + read.sheets[0].name + "\" נוסף לגיליונות שלי." :
        "✓ נוספו " + counted(n, "sheet") + " לגיליונות שלי, והעיצוב על \"" + read.sheets[0].name + "\".");
    }, function (err) {
      if (kept) sync();
      bad(err.message);
    });
  }, function () { bad("לא הצלחנו לקרוא את הקובץ."); });
});

export { syncSheet, choose, showFound };
