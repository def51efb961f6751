// The editor's backups: the daily copies and backup files, saved and restored. Each backup
// is shown with when it was written and its designs by name: one design comes back beside
// the current ones (never in place of any), or the whole document after the question.
import Base from "./base.js";
import Core from "./core.js";
import Saver from "./saver.js";
import { $, FOLDER_BTN, TOO_LARGE, TOO_MANY, backupDone, bad, esc, folderName, kind, once, store } from "./edit.js";
import { tooLarge } from "./session.js";
import { folder } from "./output.js";
import { counted, when } from "./words.js";

var NOT_BACKUP = "הקובץ לא נראה כמו קובץ גיבוי.";
var NO_DESIGNS = "אין עיצובים בקובץ.";
var RESTORED = "✓ הגיבוי שוחזר.";

// When a backup was written, as the user says it; a daily backup without a time has its day.
function writtenAt(b) {
  if (b.time > 0) return when(b.time);
  var m = /^(\d{4})-(\d\d)-(\d\d)$/.exec(b.day || "");
  return m ? m[3] + "/" + m[2] + "/" + m[1] : "";
}

// A design of a backup's listing ({name, kind} as stored) as the editor names it.
function shownName(x) {
  var d = Core.design({ name: x && x.name, kind: x && x.kind });
  return kind(d.kind).emoji + " " + d.name;
}

// The backups the dialog offers, newest first: the daily ones and the backup files in the
// output folder, each { what: {day} or {file}, title, designs }; those that hold no design
// are left out. A listing the host cannot give counts as empty.
function listed() {
  var none = function () { return []; };
  return Promise.all([Base.api("/api/backups").catch(none), Base.api("/api/backupfiles").catch(none)]).then(function (r) {
    var days = (Array.isArray(r[0]) ? r[0] : []).filter(function (b) { return b.designs && b.designs.length; })
      .map(function (b) { return { what: { day: b.day }, title: "📅 " + writtenAt(b), time: b.time, designs: b.designs }; });
    var files = (Array.isArray(r[1]) ? r[1] : []).filter(function (b) { return b.designs && b.designs.length; })
      .map(function (b) { return { what: { file: b.file }, title: "💾 " + b.file + " · " + writtenAt(b), time: b.time, designs: b.designs }; });
    return { days: days, files: files };
  });
}

// The document of a listed backup, read when first needed; null when it no longer reads.
function docOf(entry) {
  if (entry.doc) return Promise.resolve(entry.doc);
  return Base.api("/api/backupread", entry.what).then(function (v) {
    var n = Core.normalize(v);
    if (!n.designs.length || !Saver.fits(n)) return null;
    entry.doc = n;
    return n;
  }, function () { return null; });
}

// The newest daily backup that reads as a document with designs: { title, doc } or null.
function newestDaily() {
  return listed().then(function (l) {
    var next = function (i) {
      if (i >= l.days.length) return null;
      return docOf(l.days[i]).then(function (doc) { return doc ? { title: writtenAt(l.days[i]), doc: doc } : next(i + 1); });
    };
    return next(0);
  });
}

// ---------- restoring ----------
// One design of a backup, added after the current ones and shown; a design of the same id
// that is here already stays, and the one from the backup comes as a copy beside it.
function addOne(d) {
  if (store.doc().designs.length >= Core.MAX_DESIGNS) { bad(TOO_MANY); return; }
  if (tooLarge(Saver.size(d))) return;
  var c = Core.design(JSON.parse(JSON.stringify(d)));
  if (Core.byId(store.doc().designs, c.id)) c.id = Core.uid();
  store.add(c);
  Base.close("bkDlg");
  Base.toast("✓ העיצוב \"" + c.name + "\" נוסף מהגיבוי, ליד העיצובים שהיו.");
}

// The whole document of a backup in place of the current one, once the user says so.
function restoreAll(n) {
  var now = store.doc().designs.length;
  Base.ask("לשחזר את כל הגיבוי?", "מה שיש עכשיו (" + counted(now, "design") + ") יוחלף במה שבגיבוי (" +
    counted(n.designs.length, "design") + "). אפשר לבטל את השחזור עם ↶.", "📥 שחזור הכול", function () {
    store.restore(n);
    Base.close("bkDlg");
    Base.toast(RESTORED);
  }, null, true);
}

// One backup in the dialog: when, how many designs, each by name with its own button, and
// the whole backup.
function entryItem(entry) {
  var li = document.createElement("li");
  var box = document.createElement("details");
  var sum = document.createElement("summary");
  sum.innerHTML = "<b>" + esc(entry.title) + "</b> · " + esc(counted(entry.designs.length, "design"));
  box.appendChild(sum);
  var ul = document.createElement("ul");
  ul.className = "bk-designs";
  entry.designs.forEach(function (x, i) {
    var row = document.createElement("li"), name = document.createElement("span"), b = document.createElement("button");
    name.textContent = shownName(x);
    b.type = "button";
    b.className = "btn btn--sm";
    b.textContent = "➕ הוספה";
    b.setAttribute("aria-label", "הוספת \"" + Core.design({ name: x.name, kind: x.kind }).name + "\" מהגיבוי");
    b.addEventListener("click", function () {
      docOf(entry).then(function (doc) {
        if (!doc || !doc.designs[i]) { bad(NOT_BACKUP); return; }
        addOne(doc.designs[i]);
      });
    });
    row.appendChild(name);
    row.appendChild(b);
    ul.appendChild(row);
  });
  box.appendChild(ul);
  var all = document.createElement("button");
  all.type = "button";
  all.className = "btn";
  all.textContent = "📥 שחזור כל הגיבוי";
  all.addEventListener("click", function () {
    docOf(entry).then(function (doc) {
      if (!doc) { bad(NOT_BACKUP); return; }
      restoreAll(doc);
    });
  });
  box.appendChild(all);
  li.appendChild(box);
  return li;
}

function fill(listId, entries) {
  var list = $(listId);
  list.textContent = "";
  entries.forEach(function (e) { list.appendChild(entryItem(e)); });
  list.hidden = !entries.length;
}

$("bkBtn").addEventListener("click", function () {
  Base.open("bkDlg");
  $("bkFilesTitle").textContent = "קבצי הגיבוי בתיקייה \"" + folderName + "\"";
  ["bkDays", "bkFiles"].forEach(function (id) { $(id).textContent = ""; });
  $("bkNone").hidden = true;
  $("bkNoFiles").hidden = true;
  listed().then(function (l) {
    fill("bkDays", l.days);
    fill("bkFiles", l.files);
    $("bkNone").hidden = l.days.length > 0;
    $("bkNoFiles").hidden = l.files.length > 0;
  });
});
once($("bkSave"), function () {
  return Base.api("/api/backupfile", { name: "גיבוי מדבקות", data: store.doc() }).then(function () {
    Base.toast(backupDone(), [{ label: FOLDER_BTN, run: folder }]);
    if (!$("bkDlg").hidden) $("bkBtn").click();
  }, function (e) { bad(e.message); });
});
// A backup file from anywhere (another computer's, say): shown first, like the listed ones.
$("bkOpen").addEventListener("click", function () { var f = $("bkFile"); f.value = ""; f.click(); });
$("bkFile").addEventListener("change", function (e) {
  var file = e.target.files && e.target.files[0];
  if (!file) return;
  file.text().then(function (s) {
    var v;
    try { v = JSON.parse(s); } catch (err) { bad(NOT_BACKUP); return; }
    var n = Core.normalize(v);
    if (!n.designs.length) { bad(NO_DESIGNS); return; }
    if (!Saver.fits(n)) { bad(TOO_LARGE); return; }
    var entry = { doc: n, title: "📂 " + file.name + " · " + when(file.lastModified), designs: n.designs };
    $("bkOpened").textContent = "";
    $("bkOpened").appendChild(entryItem(entry));
    $("bkOpened").hidden = false;
    var box = $("bkOpened").querySelector("details");
    box.open = true;
    box.querySelector("summary").focus();
  }, function () { bad(NOT_BACKUP); });
});

export { listed, newestDaily, restoreAll, addOne, writtenAt };
