// The editor's session: saving, the program closed under an open window, the unsaved
// changes kept in the browser, undo and the other windows (each told of every change by the
// document's store, web/docstore.js), and the window's start.
import Base from "./base.js";
import Core from "./core.js";
import Saver from "./saver.js";
import Share from "./share.js";
import Stash from "./stash.js";
import { $, ABOUT, TOO_LARGE, bad, folderOf, setFolder, setPrinter, store } from "./edit.js";
import { build, setFirstSample, syncPrinter } from "./panel.js";
import { newestDaily } from "./backups.js";
import { counted } from "./words.js";
import { setMine } from "./mysheets.js";

// ---------- saving ----------
var saver = Saver.create({
  doc: store.doc,
  failed: function (text, e) {
    if (e && (e.gone || e.status === 403)) hostGone(e);
    else bad(text);
  },
  // What a save carries is, once it went through, what the window knows to be saved.
  mark: function () { return stash.mark(); },
  saved: function (m) { stash.base(m); }
});

// ---------- the program closed under an open window ----------
// A restart, or a sleep after which the host ended: saves find no host, or a new one that
// does not know this window's token. The window says so once, keeps what is typed, and
// looks for the program every few seconds; once it answers, the window takes the new
// run's token from its page and saves everything at once.
var GONE = "התוכנה נסגרה בינתיים (אולי המחשב נכנס למצב שינה). מה שכתבתם שמור בחלון הזה, ויישמר כשהתוכנה תיפתח שוב.";
var STILL_GONE = "התוכנה עדיין סגורה. פותחים את Pelmora, והחלון הזה יתחבר אליה לבד.";
var AGAIN = "🔄 לפתוח שוב";
// The same, when what is typed could not be kept beyond the window (too large for its storage).
var GONE_OPEN = "התוכנה נסגרה בינתיים (אולי המחשב נכנס למצב שינה). מה שכתבתם שמור רק בחלון הפתוח, ויישמר כשהתוכנה תיפתח שוב: לא סוגרים את החלון עד אז.";
var goneT = 0, goneSaid = "", impostor = false;
function sayGone() {
  var t = impostor ? Base.IMPOSTOR : stash.ok() ? GONE : GONE_OPEN;
  if (t === goneSaid) return;
  goneSaid = t;
  Base.toast(t, [{ label: AGAIN, run: function () { reconnect(false); } }], true);
}
function hostGone(e) {
  if (e && e.impostor && !impostor) {
    impostor = true;
    goneSaid = "";
    sayGone();
  }
  if (goneT) return;
  goneSaid = "";
  sayGone();
  goneT = setInterval(function () { reconnect(true); }, 3000);
}
// The program is asked to prove it is the user's own, and only then told anything: an
// answer that cannot prove it gets nothing, and the window never loads a page from it.
function reconnect(quiet) {
  return Base.prove().then(function () {
    // What is saved now (another window of the new run may have saved already).
    return Base.api("/api/state");
  }).then(function (st) {
    if (goneT) { clearInterval(goneT); goneT = 0; }
    impostor = false;
    if (st && !st.data && st.dataProblem) { damagedBack(st.dataProblem); return; }
    return stash.others().then(function (others) {
      if (st && st.data) rejoin(Core.normalize(st.data), others);
      store.save(true);
      Base.toast("✓ התוכנה חזרה, והעבודה נשמרה.");
    });
  }).then(null, function (e) {
    if (e && e.impostor) {
      hostGone(e);
      if (!quiet) Base.toast(Base.IMPOSTOR, [{ label: AGAIN, run: function () { reconnect(false); } }], true);
    } else if (!quiet) Base.toast(STILL_GONE, [{ label: AGAIN, run: function () { reconnect(false); } }], true);
  });
}
// Back with a saved document that could not be read: nothing is saved on its own; this
// window's work may take its place if the user says so.
function damagedBack(problem) {
  saver.stop();
  Base.ask(DAMAGED_TITLE, (DAMAGED_WHY[problem.reason] || DAMAGED_WHY.damaged) + DAMAGED_KEPT +
    " אפשר לשמור במקומו את העבודה שבחלון הזה.", "💾 לשמור את מה שבחלון", function () {
    saver.start();
    store.save(true);
    Base.toast("✓ התוכנה חזרה, והעבודה נשמרה.");
  });
}

// ---------- unsaved changes that outlive the window ----------
// Every change is kept in the window's storage until a save of it went through; a window
// that starts, or finds the program again, merges what other windows kept (and what it
// kept itself) into the saved document: a change goes in where the saved document still
// holds what it replaced; where another version was saved since, the user chooses.
// The kept changes merged into the saved document `disk`: the other windows' stashes
// (oldest first), then this window's own. What of the result this window does not hold
// goes beneath its own steps, as another window's changes do. Returns the merge
// ({doc, applied, conflicts}).
function rejoin(disk, others) {
  var list = [];
  others.forEach(function (r) { list = list.concat(r.changes); });
  var m = Stash.merge(disk, list.concat(stash.own()), Core.design);
  store.merge(m.doc);
  // The merged changes are this window's to save now; the stashes they came from go.
  stash.base(Share.shadowOf(disk));
  stash.hold(m.conflicts);
  stash.drop(others);
  if (m.conflicts.length) askConflicts(m.conflicts);
  return m;
}
function askConflicts(list) {
  var names = [];
  list.forEach(function (c) {
    var d = Core.byId(store.doc().designs, c.op === "add" ? c.d.id : c.id);
    var n = d ? d.name : c.op === "add" ? c.d.name : c.n || "";
    if (n && names.indexOf(n) < 0) names.push(n);
  });
  Base.ask("שני נוסחים לאותה עבודה",
    "מה שנכתב כשהתוכנה הייתה סגורה לא נשמר עדיין, ובינתיים נשמר נוסח אחר באותם מקומות" +
    (names.length ? " (" + names.map(function (n) { return "\"" + n + "\""; }).join(", ") + ")" : "") + ". איזה נוסח לשמור?", "📄 הנוסח השמור", function () { stash.hold([]); },
    { label: "✍️ מה שנכתב כשהתוכנה הייתה סגורה", run: function () {
      var want = Stash.force(store.doc(), list, Core.design);
      stash.hold([]);
      store.list(want.designs);
    } });
}

// ---------- undo, and the program's other windows ----------
// Every change of the document becomes a step of the history (typing in one field is one
// step while it goes on) and reaches the other windows, member by member.
// Another window's changes go into the document through the store: beneath this window's
// own steps (undo takes back what was done here, never the other window's typing), saved
// like our own.
var share = Share.create({ doc: store.doc, apply: store.take, received: store.received });
// The window's unsaved changes, kept in its storage (the section above says how).
var stash = Stash.create({
  doc: store.doc,
  id: share.id,
  // Kept sealed under the key only the user's own program's pages hold.
  seal: Base.sealing ? Base.seal : null,
  unseal: Base.sealing ? Base.unseal : null,
  // Said only while the program is closed: otherwise the next save keeps it.
  failed: function () { if (goneT) sayGone(); }
});
window.addEventListener("pagehide", function () { stash.flush(); });
document.addEventListener("visibilitychange", function () {
  if (document.visibilityState === "hidden") stash.flush();
});
store.attach({ share: share, stash: stash, saver: saver });
// The undo buttons as the history stands after each change.
function steps() {
  $("undoBtn").disabled = !store.canUndo();
  $("redoBtn").disabled = !store.canRedo();
}
store.subscribe(steps);
// Undo and redo put the document of that step in place, saved and shared like any change.
// A design deleted in this window and the message that says so (a toast's number): an undo
// that brings the design back takes the message away.
var deleted = null;
function deletedWith(id, toastNumber) {
  deleted = { id: id, toast: toastNumber };
}
store.subscribe(function (e) {
  if ((e.op === "undo" || e.op === "redo") && deleted && Core.byId(store.doc().designs, deleted.id)) {
    Base.hideToast(deleted.toast);
    deleted = null;
  }
});
function undo() { return store.undo(); }
function redo() { return store.redo(); }
$("undoBtn").addEventListener("click", undo);
$("redoBtn").addEventListener("click", redo);
document.addEventListener("keydown", function (e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  // By the key's place, so that a Hebrew keyboard layout works the same.
  var z = e.code === "KeyZ", y = e.code === "KeyY";
  if (!z && !y) return;
  // A dialog's own field, and a cell of the list being edited, keep the browser's undo.
  if (document.querySelector(".overlay:not([hidden])")) return;
  if (e.target && e.target.classList && e.target.classList.contains("lg-ed")) return;
  e.preventDefault();
  if (z && !e.shiftKey) undo();
  else redo();
});
// Whether `extra` more bytes would make the document too large to save; says so if they would.
function tooLarge(extra) {
  if (Saver.fits(store.doc(), extra)) return false;
  bad(TOO_LARGE);
  return true;
}

// ---------- about ----------
$("aboutBtn").addEventListener("click", function () { Base.showAbout(false); });
$("updTop").addEventListener("click", function () { Base.showAbout(false); $("updBtn").click(); });

// ---------- start ----------
// The saved work could not be read: nothing is saved on its own (it would
// replace that work); the user chooses the newest daily backup that reads,
// or to start empty. The host moves the damaged file aside at that save.
var DAMAGED_TITLE = "לא הצלחנו לפתוח את העבודה השמורה";
var DAMAGED_WHY = { unreadable: "אין הרשאה לקרוא את קובץ העבודה.", damaged: "קובץ העבודה פגום." };
var DAMAGED_KEPT = " הקובץ יישמר בצד בתיקיית התוכנה ולא יימחק.";
function damaged(problem) {
  store.load(Core.blank());
  var why = (DAMAGED_WHY[problem.reason] || DAMAGED_WHY.damaged) + DAMAGED_KEPT;
  var fresh = function () {
    saver.start();
    store.load(Core.blank());
    store.save(true);
  };
  var freshAlt = { label: "להתחיל מחדש", run: fresh };
  newestDaily().then(function (b) {
    if (!b) {
      Base.ask(DAMAGED_TITLE, why + " אין גיבוי יומי שאפשר לפתוח.", "להתחיל מחדש", fresh);
      return;
    }
    Base.ask(DAMAGED_TITLE, why + " אפשר לחזור לגיבוי היומי האחרון (" + b.title + ", " + counted(b.doc.designs.length, "design") + ") או להתחיל מחדש.",
      "📥 חזרה לגיבוי", function () {
        saver.start();
        store.load(b.doc);
        store.save(true);
        Base.toast("✓ הגיבוי שוחזר.");
      }, freshAlt);
  }, function () {
    Base.ask(DAMAGED_TITLE, why, "להתחיל מחדש", fresh);
  });
}


// The window's start: the panel built and the sample shown, then the saved work asked of the
// host.
function start() {
  build();
  // The document as the window starts with it: the first step of the history, and what
  // the other windows are told changes against.
  store.load(Core.blank());
  Base.start(ABOUT, { firstRunDone: function () { Base.open("newDlg"); } }).then(function (st) {
    // The user's own sheets, for the picker of every design.
    setMine(st && st.prefs && st.prefs.sheets);
    if (st && !st.data && st.dataProblem) {
      if (st.docs) setFolder(folderOf(st.docs));
      damaged(st.dataProblem);
      return;
    }
    if (st && st.docs) setFolder(folderOf(st.docs));
    if (st && st.prefs) {
      setPrinter(st.prefs.printer);
      syncPrinter();
    }
    saver.start();
    if (st && st.data) {
      store.load(Core.normalize(st.data));
      stash.base(Share.shadowOf(store.doc()));
      // What other windows kept comes in as soon as the browser has read it, beneath
      // anything typed here meanwhile.
      return stash.others().then(function (others) {
        if (!others.length) return;
        var m = rejoin({ v: 1, designs: stash.known(), cur: store.doc().cur }, others);
        // The design typed in last shows, as it did in the window that typed it.
        var last = others[others.length - 1].cur;
        if (m.applied && Core.byId(store.doc().designs, last) && last !== store.doc().cur) store.select(last);
        if (m.applied) store.save();
      });
    }
    store.load(Core.blank());
    setFirstSample(Core.copy(store.current()));
    stash.base([]);
    store.save();
  }, function (e) {
    saver.start();
    bad(e && e.message);
  });
}

export { deletedWith, saver, GONE, STILL_GONE, AGAIN, GONE_OPEN, goneT, goneSaid, sayGone, hostGone, reconnect, damagedBack, rejoin, askConflicts, share, stash, steps, undo, redo, tooLarge, DAMAGED_TITLE, DAMAGED_WHY, DAMAGED_KEPT, damaged, start };
