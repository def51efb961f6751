// The editor window: the panel, the preview, the design commands, output and backups.
(function () {
  "use strict";

  // The output folder as the computer names it: "מסמכים\Pelmora" on Windows, the last two
  // parts of its path elsewhere (Documents/Pelmora); the host says where it is at start.
  var folderName = "מסמכים\\__TITLE__";
  function folderOf(path) {
    if (typeof path !== "string" || !path) return folderName;
    if (/^[A-Za-z]:\\|^\\\\/.test(path)) return "מסמכים\\__TITLE__";
    var parts = path.split("/").filter(Boolean);
    return parts.length >= 2 ? parts.slice(-2).join("/") : path;
  }
  function pdfDone() {
    return "קובץ ה-PDF נשמר בתיקייה \"" + folderName + "\" ונפתח. מדפיסים ב\"גודל ממשי\" (100%).";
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
  var D = Core.blank();
  var pvT = 0;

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

  // ---------- small helpers ----------
  // How many labels print, in words that agree with the number: "תודפס מדבקה אחת",
  // "יודפסו 2 מדבקות בדף אחד", "יודפסו 25 מדבקות ב-3 דפים".
  function printed(count, pages) {
    if (count === 0) return "🖨️ לא תודפס אף מדבקה";
    if (count === 1) return "🖨️ תודפס <b>מדבקה אחת</b>";
    return "🖨️ יודפסו <b>" + big(count) + "</b> מדבקות " +
      (pages === 1 ? "ב<b>דף אחד</b>" : "ב-<b>" + big(pages) + " דפים</b>");
  }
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
  function sheetRow(key) { return Core.SHEETS[key]; }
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

  function X() {
    if (!D.designs.length) return null;
    return Core.byId(D.designs, D.cur) || D.designs[0];
  }

  // ---------- saving ----------
  var saver = Saver.create({
    doc: function () { return D; },
    failed: function (text, e) {
      if (e && (e.gone || e.status === 403)) hostGone();
      else bad(text);
    },
    // What a save carries is, once it went through, what the window knows to be saved.
    mark: function () { return stash.mark(); },
    saved: function (m) { stash.base(m); }
  });
  function save(now) { saver.save(now); }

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
  var goneT = 0, goneSaid = "";
  function sayGone() {
    var t = stash.ok() ? GONE : GONE_OPEN;
    if (t === goneSaid) return;
    goneSaid = t;
    Base.toast(t, [{ label: AGAIN, run: function () { reconnect(false); } }], true);
  }
  function hostGone() {
    if (goneT) return;
    goneSaid = "";
    sayGone();
    goneT = setInterval(function () { reconnect(true); }, 3000);
  }
  function reconnect(quiet) {
    return fetch("/", { cache: "no-store" }).then(function (r) { return r.text(); }).then(function (html) {
      var m = /var TOKEN = "([0-9a-f]+)"/.exec(html);
      if (!m) throw new Error("no token");
      TOKEN = m[1];
      // What is saved now (another window of the new run may have saved already).
      return Base.api("/api/state");
    }).then(function (st) {
      if (goneT) { clearInterval(goneT); goneT = 0; }
      if (st && !st.data && st.dataProblem) { damagedBack(st.dataProblem); return; }
      return stash.others().then(function (others) {
        if (st && st.data) rejoin(Core.normalize(st.data), others);
        save(true);
        Base.toast("✓ התוכנה חזרה, והעבודה נשמרה.");
      });
    }).then(null, function () {
      if (!quiet) Base.toast(STILL_GONE, [{ label: AGAIN, run: function () { reconnect(false); } }], true);
    });
  }
  // Back with a saved document that could not be read: nothing is saved on its own; this
  // window's work may take its place if the user says so.
  function damagedBack(problem) {
    saver.stop();
    Base.ask(DAMAGED_TITLE, (DAMAGED_WHY[problem.reason] || DAMAGED_WHY.damaged) + DAMAGED_KEPT +
      " אפשר לשמור במקומו את העבודה שבחלון הזה.", "💾 לשמור את מה שבחלון", function () {
      saver.start();
      save(true);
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
    var come = Share.diff(Share.shadowOf(D), m.doc);
    come.forEach(function (c) { Share.applyTo(D.designs, c, Core.design); });
    if (!X()) D.cur = D.designs.length ? D.designs[0].id : "";
    hist.rebase(come, Core.design);
    share.reset();
    // The merged changes are this window's to save now; the stashes they came from go.
    stash.base(Share.shadowOf(disk));
    stash.hold(m.conflicts);
    stash.drop(others);
    if (m.conflicts.length) askConflicts(m.conflicts);
    sync();
    preview();
    steps();
    return m;
  }
  function askConflicts(list) {
    var names = [];
    list.forEach(function (c) {
      var d = Core.byId(D.designs, c.op === "add" ? c.d.id : c.id);
      var n = d ? d.name : c.op === "add" ? c.d.name : c.n || "";
      if (n && names.indexOf(n) < 0) names.push(n);
    });
    Base.ask("שני נוסחים לאותה עבודה",
      "מה שנכתב כשהתוכנה הייתה סגורה לא נשמר עדיין, ובינתיים נשמר נוסח אחר באותם מקומות" +
      (names.length ? " (" + names.map(function (n) { return "\"" + n + "\""; }).join(", ") + ")" : "") + ". איזה נוסח לשמור?", "📄 הנוסח השמור", function () { stash.hold([]); },
      { label: "✍️ מה שנכתב כשהתוכנה הייתה סגורה", run: function () {
        var want = Stash.force(D, list, Core.design);
        Share.diff(Share.shadowOf(D), want).forEach(function (c) { Share.applyTo(D.designs, c, Core.design); });
        stash.hold([]);
        changed();
        save(true);
        sync();
        preview();
      } });
  }

  // ---------- undo, and the program's other windows ----------
  // Every change of the document becomes a step of the history (typing in one field is one
  // step while it goes on) and reaches the other windows, member by member.
  var hist = History.make();
  var share = Share.create({
    doc: function () { return D; },
    design: Core.design,
    received: function (changes) {
      // Another window changed the document: beneath this window's own steps (undo takes
      // back what was done here, never the other window's typing), saved like our own.
      hist.rebase(changes, Core.design);
      stash.received(changes);
      save();
      sync();
      preview();
      steps();
    }
  });
  // The window's unsaved changes, kept in its storage (the section above says how).
  var stash = Stash.create({
    doc: function () { return D; },
    id: share.id,
    // Said only while the program is closed: otherwise the next save keeps it.
    failed: function () { if (goneT) sayGone(); }
  });
  window.addEventListener("pagehide", function () { stash.flush(); });
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") stash.flush();
  });
  function changed(burst) {
    hist.change(D, burst || null);
    share.changed();
    stash.changed();
    steps();
  }
  function steps() {
    $("undoBtn").disabled = !hist.canUndo();
    $("redoBtn").disabled = !hist.canRedo();
  }
  // Undo and redo put the document of that step in place, saved and shared like any change.
  function back(doc) {
    if (!doc) return false;
    D = doc;
    if (!X()) D.cur = D.designs.length ? D.designs[0].id : "";
    share.changed();
    stash.changed();
    save();
    sync();
    preview();
    steps();
    return true;
  }
  function undo() { return back(hist.undo()); }
  function redo() { return back(hist.redo()); }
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
  // Members typed into a field: a burst of typing in one of them is one step.
  var TYPED = { title: 1, sub: 1, lines: 1, phone: 1, extra: 1, icon: 1, list: 1, size: 1, qr: 1 };
  // Whether `extra` more bytes would make the document too large to save; says so if they would.
  function tooLarge(extra) {
    if (Saver.fits(D, extra)) return false;
    bad(TOO_LARGE);
    return true;
  }

  // ---------- changing the design ----------
  // burst: the typing this change belongs to, when it is not the member's own.
  function set(k, v, burst) {
    var d = X();
    if (!d) return;
    d[k] = v;
    var n = Core.design(d);
    for (var key in n) if (Object.prototype.hasOwnProperty.call(n, key)) d[key] = n[key];
    changed(burst || (TYPED[k] ? k : null));
    save();
    preview();
  }

  // ---------- building the panel ----------
  function build() {
    $("pSheet").innerHTML = pairs(Core.SHEETS).map(function (p) {
      return "<option value=\"" + esc(p[0]) + "\">" + esc(sheetName(p[0])) + "</option>";
    }).join("");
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
    $("dSel").innerHTML = D.designs.map(function (x) {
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
    $("pSheet").value = d.sheet;
    $("pCustom").hidden = d.sheet !== "custom";
    var c = d.custom;
    $("cCols").value = c.cols; $("cRows").value = c.rows; $("cW").value = c.w; $("cH").value = c.h;
    $("cTop").value = c.top; $("cSide").value = c.side; $("cGx").value = c.gx; $("cGy").value = c.gy;
    $("cRound").checked = !!c.round;
    $("pCopies").value = d.copies;
    $("pSkip").value = d.skip;
    $("pSkip").max = Core.skipMax(Core.geom(d));   // the first page always keeps a label
    $("pCut").checked = d.cut;
    $("pDx").value = d.dx;
    $("pDy").value = d.dy;
    $("lUse").checked = d.useList;
    showList(d);
    $("lCount").textContent = listCount(d);
    $("lHead").checked = d.head;
    $("lEach").value = d.each;
    syncMap(d);
    syncQr(d);
  }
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
    var rows = Core.listView(d).rows, from = [], fixed = [];
    ["title", "sub", "lines"].forEach(function (f, i) {
      var mapped = d.map ? d.map[f].length > 0 : rows.some(function (r) { return r.length > i + (d.qrCol > 0 && d.qrCol <= i + 1 ? 1 : 0); });
      (mapped ? from : fixed).push(FIELD_NAMES[f]);
    });
    fixed.push("הטלפון", "הכתובת", "הלוגו או הסמל");
    if (!(d.qrCol > 0)) fixed.push("קוד ה-QR");
    note.textContent = "📋 הרשימה פועלת: " + (from.length ? from.join(", ") + " באים מהרשימה, לכל מדבקה משלה. " : "") +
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
      $(p[0]).addEventListener("input", function (e) {
        // The symbol field holds a few symbols, counted as a reader sees them: an emoji
        // made of several code points (👩‍🍳, 🏳️‍🌈) is one.
        if (p[0] === "fIcon" && Core.chars(e.target.value) > ICON_FIELD) e.target.value = Core.cutChars(e.target.value, ICON_FIELD);
        set(p[1], e.target.value);
      });
    });
  $("sTheme").addEventListener("click", function (e) {
    var b = e.target.closest("button[data-k]");
    if (b) { set("theme", b.getAttribute("data-k")); sync(); }
  });
  $("sLayout").addEventListener("click", function (e) {
    var b = e.target.closest("button[data-k]");
    if (b) { set("layout", b.getAttribute("data-k")); sync(); }
  });
  $("sFont").addEventListener("change", function () { set("font", rval("font")); });
  $("sBorder").addEventListener("change", function () { set("border", rval("border")); });
  $("sAuto").addEventListener("change", function (e) { set("autoSize", e.target.checked); });
  $("sSize").addEventListener("input", function (e) {
    $("sSizeV").textContent = e.target.value + "%";
    set("size", Number(e.target.value));
  });
  $("pSheet").addEventListener("change", function (e) { set("sheet", e.target.value); sync(); });
  [["cCols", "cols", true], ["cRows", "rows", true], ["cW", "w"], ["cH", "h"],
   ["cTop", "top"], ["cSide", "side"], ["cGx", "gx"], ["cGy", "gy"]].forEach(function (p) {
    $(p[0]).addEventListener("change", function (e) {
      var d = X();
      if (!d) return;
      var n = fieldNum(e.target);
      d.custom[p[1]] = p[2] ? Math.round(n) : n;   // column and row counts are whole
      set("custom", d.custom);
      sync();
    });
  });
  $("cRound").addEventListener("change", function (e) {
    var d = X();
    if (!d) return;
    d.custom.round = e.target.checked;
    set("custom", d.custom);
  });
  [["pCopies", "copies", true], ["pSkip", "skip", true], ["pDx", "dx"], ["pDy", "dy"]].forEach(function (p) {
    $(p[0]).addEventListener("change", function (e) {
      var n = fieldNum(e.target);
      set(p[1], p[2] ? Math.round(n) : n);   // copies and skipped slots are whole
      sync();
    });
  });
  $("pCut").addEventListener("change", function (e) { set("cut", e.target.checked); });
  $("lUse").addEventListener("change", function (e) { set("useList", e.target.checked); });
  // Numbers as the list's messages write them: 50,000.
  function big(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
  // Rows the list box holds against the rows the design keeps, when some did not fit, naming
  // the limit that cut them; `partial`: only the start of a very large file was read.
  function cutText(kept, total, partial) {
    var limit = kept >= Core.MAX_ROWS ? "ברשימה נכנסות עד " + big(Core.MAX_ROWS) + " שורות" :
      "ברשימה נכנסים עד " + big(Core.LIST_MAX) + " תווים";
    if (partial) {
      return "נטענו " + big(kept) + " שורות. הקובץ גדול מאוד, ונקראו רק " + big(total) + " השורות שבתחילתו; " + limit +
        ", והשורות שבסוף לא נכנסו.";
    }
    return "נטענו " + big(kept) + " מתוך " + big(total) + " שורות. " + limit + ", והשורות שבסוף לא נכנסו.";
  }
  // A text into the design's list, from the text box, a paste, a file or the numbering.
  // Returns {kept, total} (rows), or null when the document would grow past what can be
  // saved, in which case nothing changes.
  function takeList(t, quiet) {
    var d = X();
    if (!d) return null;
    var before = d.list;
    if (t.length > before.length && !Saver.fits(D, 3 * (t.length - before.length))) {
      var trial = Core.design(Object.assign({}, d, { list: t }));
      if (!Saver.fits(D, Saver.size(trial.list) - Saver.size(before))) {
        bad(TOO_LARGE);
        showList(d);
        return null;
      }
    }
    set("list", t);
    if (t && !d.useList) { set("useList", true, "list"); $("lUse").checked = true; }
    var kept = keptRows(d);
    var total = d.list === t ? kept : Core.countRows(t);
    // Whole rows at the end that did not fit are not shown either; the user is told.
    if (total > kept && !quiet) bad(cutText(kept, total));
    if (d.list.length > TEXT_MAX) listView = "grid";
    showList(d);
    $("lCount").textContent = t ? listCount(d) : "";
    return { kept: kept, total: total };
  }
  // A whole new list (a paste, a file, the numbering) is a step of its own in the history,
  // as is each change made in the table.
  function newList(t, quiet) {
    hist.seal();
    var r = takeList(t, quiet);
    hist.seal();
    return r;
  }

  // ---------- the list pane: a table, or the text box ----------
  // The text box lays out every line it holds at once, which takes seconds for a long list:
  // a list longer than TEXT_MAX is shown and edited in the table only. A shorter one is
  // shown the way the user chose; an empty one in the text box, to type or paste into.
  var TEXT_MAX = 100000;
  var listView = "";   // "grid" or "text" once chosen (or forced by a long list)
  function viewOf(d) {
    if (!d.list) return "text";
    if (d.list.length > TEXT_MAX) return "grid";
    return listView || "grid";
  }
  var grid = ListView.create({
    el: $("lGrid"),
    data: gridData,
    pick: function (i) { moveRow(i); },
    edit: function (line, col, value) {
      var d = X();
      if (d) newList(ListEdit.setCell(d.list, line, col, value));
    },
    remove: removeRows,
    add: function (after, col, value) {
      var d = X();
      if (!d) return;
      newList(ListEdit.insertRows(d.list, after, [ListEdit.cellsTo(col, value)]).text);
    },
    paste: function (text, line) {
      var d = X();
      if (!d) return;
      var rows = text.replace(/\r\n?/g, "\n").split("\n").filter(function (l) { return /\S/.test(l); }).map(Core.splitRow);
      if (!rows.length) return;
      var r = ListEdit.insertRows(d.list, line, rows);
      var res = newList(r.text);
      if (res && res.kept >= res.total) Base.toast("✓ נוספו " + plural(rows.length, "שורה אחת", "שורות") + ".");
    }
  });
  // Rows taken out of the list by their line numbers (one step, however many).
  function removeRows(lines) {
    var d = X();
    if (d && lines.length) newList(ListEdit.removeLines(d.list, lines));
  }
  var shortLines = {}, overLines = {};
  function gridData() {
    var d = X() || Core.design({}), v = Core.listView(d), cols = columnsOf(d), names = fieldNames(d, cols.n), out = [];
    for (var c = 0; c < cols.n; c++) out.push({ name: colName(c, cols), field: names[c] });
    return {
      rows: v.rows,
      cols: out,
      mark: function (line) { return overLines[line] ? "ov" : shortLines[line] ? "short" : ""; }
    };
  }
  // What each column gives on the label, as the mapping (or the plain order) says.
  function fieldNames(d, n) {
    var out = [], m = d.map, qr = d.qrCol > 0 ? d.qrCol - 1 : -1;
    var names = { title: "כותרת", sub: "שורה שנייה", lines: "עוד שורות" };
    for (var c = 0; c < n; c++) out.push("");
    if (m) {
      ["title", "sub", "lines"].forEach(function (f) { m[f].forEach(function (k) { if (k < n && !out[k]) out[k] = names[f]; }); });
    } else {
      for (var k = 0, at = 0; k < n; k++) {
        if (k === qr) continue;
        out[k] = at === 0 ? names.title : at === 1 ? names.sub : names.lines;
        at++;
      }
    }
    if (qr >= 0 && qr < n) out[qr] = out[qr] ? out[qr] + ", קוד QR" : "קוד QR";
    return out;
  }
  // The pane shows the design's list: in the table, or in the text box.
  function showList(d) {
    var v = viewOf(d), box = $("lList"), g = $("lGrid");
    var big = d.list.length > TEXT_MAX;
    $("lBar").hidden = !d.list;
    setR("lview", v);
    $("lTextOpt").classList.toggle("off", big);
    $("lTextOpt").title = big ? "רשימה ארוכה נערכת בטבלה" : "";
    $("lTextOpt").querySelector("input").disabled = big;
    $("lDel").disabled = v !== "grid";
    box.hidden = v !== "text";
    g.hidden = v !== "grid";
    $("lGridHint").hidden = v !== "grid";
    // The box holds the list while it is short enough to be shown in it, and nothing else.
    if (!big) put("lList", d.list);
    else if (box.value !== "") box.value = "";
    if (v === "grid") grid.update();
  }
  $("lView").addEventListener("change", function () {
    var d = X();
    listView = rval("lview");
    if (d) showList(d);
    (listView === "grid" ? $("lGrid") : $("lList")).focus();
  });
  $("lList").addEventListener("input", function () {
    // Typing in the box keeps the box, also once the list has rows.
    if (!listView) listView = "text";
    takeList($("lList").value, false);
  });
  // A paste that makes the list too long for the box goes to the list and the table
  // directly, without ever being laid out in the box.
  $("lList").addEventListener("paste", function (e) {
    var t = e.clipboardData && e.clipboardData.getData("text/plain"), box = e.target;
    if (!t) return;
    var next = box.value.slice(0, box.selectionStart) + t.replace(/\r\n?/g, "\n") + box.value.slice(box.selectionEnd);
    if (next.length <= TEXT_MAX) return;
    e.preventDefault();
    newList(next, false);
  });
  // A new row is typed in the table, after the selected row (else at the end); it joins
  // the list once its first cell is left with text in it.
  $("lAdd").addEventListener("click", function () {
    var d = X();
    if (!d) return;
    if (viewOf(d) !== "grid") { listView = "grid"; showList(d); }
    grid.add();
  });
  $("lDel").addEventListener("click", function () {
    removeRows(grid.lines());
    $("lGrid").focus();
  });
  $("lClear").addEventListener("click", function () {
    var d = X();
    if (!d || !d.list) return;
    Base.ask("לנקות את הרשימה?", "כל " + plural(rowCount(d), "השורה", "השורות") + " יימחקו מהעיצוב. אפשר לבטל עם ↶.", "🧹 ניקוי", function () {
      newList("", true);
      listView = "";
      showList(X());
      $("lList").focus();
    });
  });
  $("lHead").addEventListener("change", function (e) { set("head", e.target.checked); sync(); });
  $("lEach").addEventListener("change", function (e) { set("each", Math.round(fieldNum(e.target))); sync(); });

  // The mapping of columns to fields: a column, the columns from one on (further lines),
  // or the design's own text. Without a choice the list keeps its plain order.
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
  function syncMap(d) {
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
  $("qKind").addEventListener("change", function (e) { set("qrKind", e.target.value); sync(); });
  $("qPos").addEventListener("change", function (e) { set("qrPos", e.target.value); sync(); });
  $("qText").addEventListener("input", function (e) { set("qr", e.target.value); var d = X(); if (d) qrNote(d); });
  $("qSize").addEventListener("change", function (e) { set("qrSize", fieldNum(e.target)); sync(); });
  $("lQr").addEventListener("change", function (e) { set("qrCol", Number(e.target.value)); sync(); });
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
      set("map", { title: mapOf($("mTitle").value, n), sub: mapOf($("mSub").value, n), lines: mapOf($("mLines").value, n) });
      sync();
    });
  });
  $("tabs").addEventListener("change", function () { showPane(rval("tab")); });
  $("dSel").addEventListener("change", function (e) {
    D.cur = e.target.value;
    save();
    sync();
    preview();
  });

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

  // ---------- design commands ----------
  function full() {
    if (D.designs.length < Core.MAX_DESIGNS) return false;
    bad(TOO_MANY);
    return true;
  }
  $("newBtn").addEventListener("click", function () { if (!full()) Base.open("newDlg"); });
  // The sample card a first start shows, while it is untouched: the kind chosen after the
  // terms takes its place instead of standing beside it.
  var firstSample = null;
  once($("kinds"), function (e) {
    var b = e.target.closest("button[data-kind]");
    if (!b) return;
    var s = Core.sample(b.getAttribute("data-kind"));
    if (firstSample && D.designs.length === 1 && Core.same(D.designs[0], firstSample)) D.designs = [];
    else if (full() || tooLarge(4096)) return;
    firstSample = null;
    D.designs.push(s);
    D.cur = s.id;
    changed();
    save(true);
    Base.close("newDlg");
    sync();
    preview();
    setR("tab", "c");
    showPane("c");
    var t = $("fTitle");
    t.focus();
    t.select();
    return true;
  }, 0);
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
    set("name", $("renName").value);
    sync();
  });
  once($("dDup"), function () {
    var d = X();
    if (!d || full() || tooLarge(Saver.size(d))) return;
    var c = Core.design(JSON.parse(JSON.stringify(d)));
    c.id = Core.uid();
    c.name = d.name + " (עותק)";
    D.designs.push(c);
    D.cur = c.id;
    changed();
    save(true);
    sync();
    preview();
    return true;
  });
  $("dDel").addEventListener("click", function () {
    var d = X();
    if (!d) return;
    // Two designs of one name: the question says which, by its place in the list.
    var twins = D.designs.filter(function (x) { return x.name === d.name; }).length > 1;
    var which = twins ? " (מספר " + (D.designs.indexOf(d) + 1) + " ברשימה)" : "";
    Base.ask("למחוק את \"" + d.name + "\"" + which + "?", "העיצוב יימחק מהתוכנה.", "🗑 מחיקה", function () {
      var i = D.designs.indexOf(d);
      if (i >= 0) D.designs.splice(i, 1);
      if (!D.designs.length) D.designs.push(Core.sample("card"));
      D.cur = D.designs[0].id;
      changed();
      save(true);
      sync();
      preview();
      // Deleting is not final: the toast takes it back, through the history while the
      // delete is its latest step, else by putting the design back where it stood.
      var step = hist.depth().back, gone = Core.copy(d);
      Base.toast("העיצוב \"" + d.name + "\" נמחק.", [{ label: "ביטול", run: function () {
        if (hist.depth().back === step && !hist.canRedo()) { undo(); return; }
        if (Core.byId(D.designs, gone.id) || full()) return;
        D.designs.splice(Math.min(i, D.designs.length), 0, Core.design(gone));
        D.cur = gone.id;
        changed();
        save(true);
        sync();
        preview();
      } }]);
    });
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
      set("logo", png);
      sync();
    };
    img.src = url;
  });
  $("lgDel").addEventListener("click", function () { set("logo", ""); sync(); });

  // ---------- merge list from a file ----------
  // The rows read into the list box, then one message: how many came in (of how many),
  // and an offer to keep a first row of column names out of the labels.
  function loadRows(read) {
    var r = newList(read.text, true), d = X();
    if (!r || !d) return;
    var kept = keptRows(d);
    var total = Math.max(read.total, r.total);
    if (total > kept || read.partial) { bad(cutText(kept, total, read.partial)); return; }
    var msg = "✓ נטענו " + plural(rowCount(d), "שורה אחת", "שורות") + ".";
    if (!d.head && Core.headGuess(d)) {
      Base.toast(msg + " השורה הראשונה נראית כמו כותרות של עמודות.", [{ label: "👆 זו שורת כותרות", run: function () {
        set("head", true);
        sync();
      } }]);
    } else Base.toast(msg);
  }
  // Several sheets: the user says which one (the first is offered); closing reads none.
  function chooseSheet(names) {
    Base.busy("");
    return new Promise(function (resolve) {
      var sel = $("shSel"), ok = $("shOk"), dlg = $("sheetDlg");
      sel.innerHTML = names.map(function (n, i) { return "<option value=\"" + i + "\">" + esc(n || "גיליון " + (i + 1)) + "</option>"; }).join("");
      sel.value = "0";
      function done(i) {
        ok.removeEventListener("click", pick);
        dlg.removeEventListener("click", away);
        Base.close("sheetDlg");
        if (i >= 0) Base.busy("קוראים את הגיליון...");
        resolve(i);
      }
      function pick() { done(+sel.value); }
      function away(e) { if (e.target.closest("[data-close]")) done(-1); }
      ok.addEventListener("click", pick);
      dlg.addEventListener("click", away);
      Base.open("sheetDlg");
    });
  }
  $("lImp").addEventListener("click", function () { var f = $("lFile"); f.value = ""; f.click(); });
  $("lFile").addEventListener("change", function (e) {
    var file = e.target.files && e.target.files[0];
    if (!file) return;
    var xl = ListFile.isWorkbook(file.name);
    if (xl) Base.busy("קוראים את קובץ האקסל...");
    ListFile.load(file, chooseSheet).then(function (read) {
      Base.busy("");
      if (read) loadRows(read);
    }).then(null, function (err) {
      Base.busy("");
      if (err && err.mine && !err.message) return;   // the user closed the sheet choice
      bad(err && err.mine ? err.message : ListFile.READ_FAIL);
    });
  });

  // ---------- numbered lists and saving the list out ----------
  $("lNum").addEventListener("click", function () { Base.open("numDlg"); });
  $("nMake").addEventListener("click", function () {
    var t = Core.numbered(fieldNum($("nFrom")), fieldNum($("nTo")), $("nPre").value);
    var r = newList(t, false);
    Base.close("numDlg");
    if (r) Base.toast("✓ נוצרה רשימה של " + plural(r.kept, "שורה אחת", "שורות") + ".");
  });
  var LIST_SAVED = "הרשימה נשמרה בתיקייה \"מסמכים\\__TITLE__\" ונפתחה.";
  $("lSave").addEventListener("click", function () {
    var d = X();
    if (!d) return;
    if (!rowCount(d)) { bad("הרשימה ריקה."); return; }
    Base.open("outDlg");
  });
  function saveList(route, body) {
    Base.close("outDlg");
    Base.busy("שומרים את הרשימה...");
    Base.api(route, body).then(function () {
      Base.busy("");
      Base.toast(LIST_SAVED, [{ label: FOLDER_BTN, run: folder }]);
    }, function (e) {
      Base.busy("");
      bad(e.message);
    });
  }
  $("outCsv").addEventListener("click", function () {
    var d = X();
    if (d) saveList("/api/csv", { name: d.name, text: ListOut.csv(d) });
  });
  $("outDocx").addEventListener("click", function () {
    var d = X();
    if (d) saveList("/api/docx", ListOut.docx(d));
  });

  // ---------- preview ----------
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

    var k = Core.kitParts({ design: d, page: pageAt });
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
      "📄 <b>" + esc(sheetName(d.sheet)) + "</b>",
      "🏷️ " + esc(plural(per, "מדבקה אחת", "מדבקות")) + " בדף · " + esc(g.w) + "×" + esc(g.h) + " מ״מ",
      printed(all.count, all.pages)
    ];
    if (d.skip) {
      lines.push("⏭ מדלגים על " + esc(d.skip) + " מדבקות ראשונות" +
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
        var shown = short.slice(0, 8).join(", ") + (short.length > 8 ? " ועוד " + big(short.length - 8) : "");
        lines.push("<span class=\"warn\">⚠️ " + (short.length === 1 ? "בשורה " : "בשורות ") + esc(shown) +
          " חסרות עמודות, ויודפס בהן הטקסט הקבוע של העיצוב.</span>");
      }
    }
    if (!d.useList) marks([], []);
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
  $("sf").addEventListener("load", function () {
    var fd = $("sf").contentDocument;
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
  function rowsText(rows) {
    return (rows.length === 1 ? "בשורה " : "בשורות ") + rows.slice(0, 8).join(", ") +
      (rows.length > 8 ? " ועוד " + big(rows.length - 8) : "");
  }
  // What overflows, in words, or "" when every text fits.
  function overflowText(d, report) {
    var r = report || Fit.report(d);
    if (!r.count) return "";
    var what = r.own ? "הטקסט של העיצוב" : "";
    if (r.rows.length) what += (what ? ", וגם " : "הטקסט ") + rowsText(r.rows) + " של הרשימה";
    return what + " לא נכנס במדבקה ויחתך בהדפסה." +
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
  // Printing labels whose text does not fit asks first.
  function askOverflow(d, go) {
    var t = "";
    try { t = overflowText(d); } catch (e) { t = ""; }
    if (!t) return go();
    Base.ask("הטקסט לא נכנס", t + " להדפיס בכל זאת?", "🖨️ להדפיס בכל זאת", go);
  }

  // ---------- output ----------
  function check() {
    var d = X();
    if (!d) return false;
    if (!Core.fits(Core.geom(d))) { bad("המידות גדולות מדף A4."); return false; }
    if (d.useList && !rowCount(d)) { bad("הרשימה ריקה. מוסיפים שורות, או מבטלים את הרשימה."); return false; }
    return true;
  }
  function folder() { Base.api("/api/folder", {}).then(null, function () {}); }
  function printJob(data) {
    return Base.api("/api/print", { data: data, parts: [] }).then(function () {
      Base.toast(PRINT_DONE);
    }, function (e) { bad(e.message); });
  }
  once($("printBtn"), function () {
    if (!check()) return;
    var d = X();
    return askOverflow(d, function () { return printJob({ design: d }); });
  });
  // The calibration sheet needs a sheet that fits the page, not a list.
  once($("pCalib"), function () {
    var d = X();
    if (!d) return;
    if (!Core.fits(Core.geom(d))) { bad("המידות גדולות מדף A4."); return; }
    return printJob({ design: d, calib: true });
  });
  once($("pdfBtn"), function () {
    if (!check()) return;
    return askOverflow(X(), pdf);
  }, 0);
  function pdf() {
    var d = X();
    if (!d) return;
    Base.busy("מכינים PDF...");
    return Base.api("/api/pdf", { name: d.name, data: { design: d }, parts: [] }).then(function () {
      Base.busy("");
      Base.toast(pdfDone(), [{ label: FOLDER_BTN, run: folder }]);
    }, function (e) {
      Base.busy("");
      bad(e.message);
    });
  }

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
      D = n;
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

  // ---------- about ----------
  $("aboutBtn").addEventListener("click", function () { Base.showAbout(false); });
  $("updTop").addEventListener("click", function () { Base.showAbout(false); $("updBtn").click(); });

  // ---------- start ----------
  // The document as the window starts with it: the first step of the history, and what
  // the other windows are told changes against.
  function show() {
    if (!D.designs.length) {
      var s = Core.sample("card");
      D.designs.push(s);
      D.cur = s.id;
    }
    hist.reset(D);
    share.reset();
    steps();
    sync();
    preview();
  }
  build();
  show();
  // The saved work could not be read: nothing is saved on its own (it would
  // replace that work); the user chooses the newest daily backup that reads,
  // or to start empty. The host moves the damaged file aside at that save.
  var DAMAGED_TITLE = "לא הצלחנו לפתוח את העבודה השמורה";
  var DAMAGED_WHY = { unreadable: "אין הרשאה לקרוא את קובץ העבודה.", damaged: "קובץ העבודה פגום." };
  var DAMAGED_KEPT = " הקובץ יישמר בצד בתיקיית התוכנה ולא יימחק.";
  function damaged(problem) {
    D = Core.blank();
    show();
    var why = (DAMAGED_WHY[problem.reason] || DAMAGED_WHY.damaged) + DAMAGED_KEPT;
    var fresh = function () {
      saver.start();
      D = Core.blank();
      show();
      save(true);
    };
    var freshAlt = { label: "להתחיל מחדש", run: fresh };
    dailyBackups().then(function (days) {
      if (!days.length) {
        Base.ask(DAMAGED_TITLE, why + " אין גיבוי יומי שאפשר לפתוח.", "להתחיל מחדש", fresh);
        return;
      }
      var b = days[0];
      Base.ask(DAMAGED_TITLE, why + " אפשר לחזור לגיבוי היומי מ-" + b.day + " (" + b.doc.designs.length + " עיצובים) או להתחיל מחדש.",
        "📥 חזרה לגיבוי", function () {
          saver.start();
          D = b.doc;
          show();
          save(true);
          Base.toast("✓ הגיבוי שוחזר.");
        }, freshAlt);
    }, function () {
      Base.ask(DAMAGED_TITLE, why, "להתחיל מחדש", fresh);
    });
  }

  Base.start(ABOUT, { firstRunDone: function () { Base.open("newDlg"); } }).then(function (st) {
    if (st && !st.data && st.dataProblem) {
      if (st.docs) folderName = folderOf(st.docs);
      damaged(st.dataProblem);
      return;
    }
    if (st && st.docs) folderName = folderOf(st.docs);
    saver.start();
    if (st && st.data) {
      D = Core.normalize(st.data);
      show();
      stash.base(Share.shadowOf(D));
      // What other windows kept comes in as soon as the browser has read it, beneath
      // anything typed here meanwhile.
      return stash.others().then(function (others) {
        if (!others.length) return;
        var m = rejoin({ v: 1, designs: stash.known(), cur: D.cur }, others);
        // The design typed in last shows, as it did in the window that typed it.
        var last = others[others.length - 1].cur;
        if (m.applied && Core.byId(D.designs, last) && last !== D.cur) {
          D.cur = last;
          sync();
          preview();
        }
        if (m.applied) save();
      });
    }
    D = Core.blank();
    var s = Core.sample("card");
    D.designs.push(s);
    D.cur = s.id;
    firstSample = Core.copy(s);
    stash.base([]);
    save();
    show();
  }, function (e) {
    saver.start();
    bad(e && e.message);
  });
})();
