// The editor's backups: the daily copies and backup files, saved and restored.
import Base from "./base.js";
import Core from "./core.js";
import Saver from "./saver.js";
import { $, D, FOLDER_BTN, TOO_LARGE, backupDone, bad, once, setDoc } from "./edit.js";
import { changed, save } from "./session.js";
import { sync } from "./panel.js";
import { preview } from "./preview.js";
import { folder } from "./output.js";

// ---------- backup ----------
// The daily backups, newest first, each with its number of designs; a
// backup that does not read as a document is left out. Resolves the list.
function dailyBackups() {
  return Base.api("/api/backups").then(function (days) {
    var out = [];
    var next = function (i) {
      if (i >= days.length) return out;
      return Base.api("/api/backupread", { day: days[i].day }).then(function (doc) {
        var n = Core.normalize(doc);
        if (doc && typeof doc === "object" && n.designs.length) out.push({ day: days[i].day, doc: n });
      }, function () { /* unreadable: not offered */ }).then(function () { return next(i + 1); });
    };
    return next(0);
  });
}

function restore(n) {
  Base.ask("לחזור לגיבוי?", "יש בו " + n.designs.length + " עיצובים. מה שיש עכשיו יוחלף.", "📥 שחזור", function () {
    setDoc(n);
    changed();
    save(true);
    Base.close("bkDlg");
    sync();
    preview();
    Base.toast("✓ הגיבוי שוחזר.");
  });
}

$("bkBtn").addEventListener("click", function () {
  Base.open("bkDlg");
  var list = $("bkDays");
  list.textContent = "";
  $("bkNone").hidden = true;
  dailyBackups().then(function (days) {
    $("bkNone").hidden = days.length > 0;
    days.forEach(function (b) {
      var li = document.createElement("li");
      var btn = document.createElement("button");
      btn.type = "button";
      btn.className = "btn";
      btn.textContent = "📥 " + b.day + " · " + b.doc.designs.length + " עיצובים";
      btn.addEventListener("click", function () { restore(b.doc); });
      li.appendChild(btn);
      list.appendChild(li);
    });
  }, function (e) { bad(e.message); });
});
once($("bkSave"), function () {
  return Base.api("/api/backupfile", { name: "גיבוי מדבקות", data: D }).then(function () {
    Base.toast(backupDone(), [{ label: FOLDER_BTN, run: folder }]);
  }, function (e) { bad(e.message); });
});
$("bkOpen").addEventListener("click", function () { var f = $("bkFile"); f.value = ""; f.click(); });
$("bkFile").addEventListener("change", function (e) {
  var file = e.target.files && e.target.files[0];
  if (!file) return;
  file.text().then(function (s) {
    var v;
    try { v = JSON.parse(s); } catch (err) { bad("הקובץ לא נראה כמו קובץ גיבוי."); return; }
    var n = Core.normalize(v);
    if (!n.designs.length) { bad("אין עיצובים בקובץ."); return; }
    if (!Saver.fits(n)) { bad(TOO_LARGE); return; }
    restore(n);
  }, function () { bad("הקובץ לא נראה כמו קובץ גיבוי."); });
});

export { dailyBackups, restore };
