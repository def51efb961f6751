// The editor's list pane: the merge list as a table or as a text box, read from a file,
// made as a numbered list, and saved back out.
import Base from "./base.js";
import Core from "./core.js";
import ListEdit from "./listedit.js";
import ListLoad from "./listload.js";
import ListOut from "./listout.js";
import ListView from "./listview.js";
import Saver from "./saver.js";
import { $, FOLDER_BTN, TOO_LARGE, X, bad, big, esc, fieldNum, folderName, plural, rval, setR, store } from "./edit.js";
import { colName, columnsOf, keptRows, listCount, rowCount } from "./panel.js";
import { moveRow, overLines, shortLines } from "./preview.js";
import { folder } from "./output.js";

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
  if (t.length > before.length && !Saver.fits(store.doc(), 3 * (t.length - before.length))) {
    var trial = Core.design(Object.assign({}, d, { list: t }));
    if (!Saver.fits(store.doc(), Saver.size(trial.list) - Saver.size(before))) {
      bad(TOO_LARGE);
      showList(d);
      return null;
    }
  }
  store.set("list", t);
  if (t && !d.useList) { store.set("useList", true, "list"); $("lUse").checked = true; }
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
  store.seal();
  var r = takeList(t, quiet);
  store.seal();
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
    if (res && res.kept >= res.total) offerHead(X(), "✓ נוספו " + plural(rows.length, "שורה אחת", "שורות") + ".");
  }
});
// Rows taken out of the list by their line numbers (one step, however many).
function removeRows(lines) {
  var d = X();
  if (d && lines.length) newList(ListEdit.removeLines(d.list, lines));
}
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
  if (!big) putList(d.list);
  else if (box.value !== "") box.value = "";
  if (v === "grid") grid.update();
}
// The text box shows the list with its numbers isolated (Core.isolated); while the user
// types in it, a box that holds the list already is left as it is, caret and all.
function putList(list) {
  var box = $("lList"), now = Core.unisolated(box.value);
  if (box === document.activeElement && Core.clean(now, now.length + 1) === Core.clean(list, list.length + 1)) return;
  var shown = Core.isolated(list);
  if (box.value !== shown) box.value = shown;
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
  takeList(Core.unisolated($("lList").value), false);
  // A typed or pasted list gets the names row offered as a file does: once typing rests.
  if (headT) clearTimeout(headT);
  headT = setTimeout(function () { headT = 0; offerHead(X(), ""); }, pasted ? 0 : HEAD_WAIT);
  pasted = false;
});
var headT = 0, pasted = false, HEAD_WAIT = 1500;
// The offer to keep a first row of column names out of the labels, made once for a list's
// first row (a file, a paste or typing), together with the message msg when there is one.
var headOffered = "";
function offerHead(d, msg) {
  if (!d) return;
  var nl = d.list.indexOf("\n"), key = d.id + "\u0000" + (nl < 0 ? d.list : d.list.slice(0, nl));
  if (d.head || !d.useList || headOffered === key || !Core.headGuess(d)) {
    if (msg) Base.toast(msg);
    return;
  }
  headOffered = key;
  Base.toast((msg ? msg + " " : "") + "השורה הראשונה נראית כמו כותרות של עמודות.", [{ label: "👆 זו שורת כותרות", run: function () {
    store.set("head", true);
  } }]);
}
// A paste that makes the list too long for the box goes to the list and the table
// directly, without ever being laid out in the box.
$("lList").addEventListener("paste", function (e) {
  var t = e.clipboardData && e.clipboardData.getData("text/plain"), box = e.target;
  if (!t) return;
  pasted = true;
  var next = Core.unisolated(box.value.slice(0, box.selectionStart) + t.replace(/\r\n?/g, "\n") + box.value.slice(box.selectionEnd));
  if (next.length <= TEXT_MAX) return;
  e.preventDefault();
  pasted = false;
  newList(next, false);
  offerHead(X(), "");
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
$("lHead").addEventListener("change", function (e) { store.set("head", e.target.checked); });
$("lEach").addEventListener("change", function (e) { store.set("each", Math.round(fieldNum(e.target))); });

// The mapping of columns to fields: a column, the columns from one on (further lines),
// or the design's own text. Without a choice the list keeps its plain order.
// ---------- merge list from a file ----------
// The rows read into the list box, then one message: how many came in (of how many),
// and an offer to keep a first row of column names out of the labels.
function loadRows(read) {
  var r = newList(read.text, true), d = X();
  if (!r || !d) return;
  var kept = keptRows(d);
  var total = Math.max(read.total, r.total);
  if (total > kept || read.partial) { bad(cutText(kept, total, read.partial)); return; }
  headOffered = "";   // a file is offered every time it is read
  offerHead(d, "✓ נטענו " + plural(rowCount(d), "שורה אחת", "שורות") + ".");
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
  var xl = ListLoad.isWorkbook(file.name);
  if (xl) Base.busy("קוראים את קובץ האקסל...");
  ListLoad.load(file, chooseSheet).then(function (read) {
    Base.busy("");
    if (read) loadRows(read);
  }).then(null, function (err) {
    Base.busy("");
    if (err && err.mine && !err.message) return;   // the user closed the sheet choice
    bad(err && err.mine ? err.message : ListLoad.READ_FAIL);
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
function listSaved() { return "הרשימה נשמרה בתיקייה \"" + folderName + "\" ונפתחה."; }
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
    Base.toast(listSaved(), [{ label: FOLDER_BTN, run: folder }]);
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

export { offerHead, cutText, takeList, newList, TEXT_MAX, listView, viewOf, grid, removeRows, gridData, fieldNames, showList, loadRows, chooseSheet, listSaved, saveList };
