// ListView: the merge list as a table in the list pane. Only the rows in view are drawn
// (a list of 50,000 rows is one tall empty box with some thirty rows in it), so showing,
// scrolling and changing a long list costs what the rows on screen cost. Each row shows
// its line number, its marks (a row shorter than the mapping, text that leaves its
// label) and its cells under the column names. A cell is edited in place: a double click,
// Enter or F2 opens it (a character typed on it starts it anew), Enter or Tab keeps what
// was typed, Escape leaves it as it was. Shift with a click or the arrows selects several
// rows (Ctrl+A all of them), which Delete takes out.
// The table keeps no list of its own: it asks for the rows whenever it draws.
import Core from "./core.js";
var ListView = (function () {
  "use strict";

  var ROW_H = 30; // px, one line of text per cell
  var MORE = 6; // rows drawn above and below the visible ones
  var esc = Core.esc;

  // o: {el, data() -> {rows, head, cols: [{name, field}], mark(line) -> "short"|"ov"|""},
  //     edit(line, col, value), add(afterLine, col, value), remove(lines), pick(index),
  //     paste(text, afterLine)}
  function create(o) {
    // sel: the row of the cursor; from: where a selection of several rows began (Shift).
    var el = o.el, sel = -1, from = -1, col = 0, editing = null, frame = 0, data = null, count = 0;
    function inRange(i) { return sel >= 0 && i >= Math.min(sel, from) && i <= Math.max(sel, from); }
    el.innerHTML = '<div class="lg-head" role="row"></div><div class="lg-body" role="rowgroup"><div class="lg-rows"></div></div>';
    var headEl = el.firstChild, body = el.lastChild, rowsEl = body.firstChild;

    function rowHTML(r, i) {
      var m = data.mark(r.line), on = inRange(i), cls = "lg-r" + (on ? " sel" : "") + (m ? " " + m : "");
      var mark = m === "short" ? '<i title="חסרות עמודות בשורה הזאת: יודפס בה הטקסט הקבוע של העיצוב">⚠</i>' :
        m === "ov" ? '<i title="הטקסט של השורה הזאת גולש מהמדבקה">✂</i>' : "";
      var h = '<div class="' + cls + '" role="row" aria-rowindex="' + (i + 2) + '" aria-selected="' + on +
        '" data-i="' + i + '"><span class="lg-n" role="rowheader">' + (i + 1) + mark + "</span>";
      for (var c = 0; c < data.cols.length; c++) {
        var t = c < r.length ? esc(r[c]) : "";
        // A cell wider than its column shows its whole text on hover.
        h += '<span class="lg-c' + (i === sel && c === col ? " cur" : "") + '" role="gridcell" data-c="' + c + '"' +
          (t.length > 10 ? ' title="' + t + '"' : "") + ">" + t + "</span>";
      }
      return h + "</div>";
    }

    // The rows in view drawn again, from the list as it is now.
    function draw() {
      frame = 0;
      if (editing) return;
      var rows = data.rows, top = el.scrollTop, high = el.clientHeight || 360;
      var first = Math.max(0, Math.floor(top / ROW_H) - MORE);
      var last = Math.min(rows.length, Math.ceil((top + high) / ROW_H) + MORE);
      var h = "";
      for (var i = first; i < last; i++) h += rowHTML(rows[i], i);
      rowsEl.style.transform = "translateY(" + first * ROW_H + "px)";
      rowsEl.innerHTML = h;
    }
    function soon() { if (!frame) frame = requestAnimationFrame(draw); }

    // The list changed (or its marks, or the mapping): the head, the height and the rows in view.
    function update() {
      data = o.data();
      var n = data.rows.length, width = "calc(var(--lg-num) + " + data.cols.length + " * var(--lg-col))";
      el.setAttribute("aria-rowcount", String(n + 1));
      el.setAttribute("aria-colcount", String(data.cols.length + 1));
      el.style.setProperty("--lg-cols", String(Math.max(1, data.cols.length)));
      var h = '<span class="lg-n" role="columnheader">#</span>';
      for (var c = 0; c < data.cols.length; c++) {
        var k = data.cols[c];
        h += '<span class="lg-c" role="columnheader"><b>' + esc(k.name) + "</b>" + (k.field ? "<small>← " + esc(k.field) + "</small>" : "") + "</span>";
      }
      if (headEl.innerHTML !== h) headEl.innerHTML = h;
      headEl.style.width = width;
      body.style.width = width;
      body.style.height = n * ROW_H + "px";
      // Rows in or out: the cursor stays at its place, a selection of several rows ends.
      if (n !== count) { if (sel >= 0) sel = Math.min(sel, from); from = sel; count = n; }
      if (sel >= n) sel = n - 1;
      if (from >= n || from < 0) from = sel;
      if (col >= data.cols.length) col = Math.max(0, data.cols.length - 1);
      if (editing && (editing.i >= n)) editing = null;
      if (!editing) draw();
    }

    function show(i) {
      var top = i * ROW_H, head = headEl.offsetHeight;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_H > el.scrollTop + el.clientHeight - head) el.scrollTop = top + ROW_H - el.clientHeight + head;
    }
    // Moves the cursor to row i (and cell c); `more` keeps where the selection began.
    function select(i, c, quiet, more) {
      var n = data.rows.length;
      if (!n) return;
      sel = Math.max(0, Math.min(n - 1, i));
      if (!more || from < 0) from = sel;
      if (typeof c === "number") col = Math.max(0, Math.min(data.cols.length - 1, c));
      show(sel);
      marks();
      if (!quiet) o.pick(sel);
    }
    // The selected row and cell marked in the rows drawn, without drawing them again (a
    // double click must find the cell its first click selected).
    function marks() {
      if (!rowsEl.querySelector('.lg-r[data-i="' + sel + '"]')) { draw(); return; }
      for (var r = rowsEl.firstChild; r; r = r.nextSibling) {
        var i = +r.getAttribute("data-i"), on = inRange(i);
        r.classList.toggle("sel", on);
        r.setAttribute("aria-selected", String(on));
        for (var c = r.firstChild.nextSibling; c; c = c.nextSibling) c.classList.toggle("cur", i === sel && +c.getAttribute("data-c") === col);
      }
    }

    // The line numbers of the selected rows, in order.
    function lines() {
      var out = [];
      if (sel < 0) return out;
      for (var i = Math.min(sel, from); i <= Math.max(sel, from) && i < data.rows.length; i++) out.push(data.rows[i].line);
      return out;
    }

    // ---- editing one cell in place
    function cellEl(i, c) {
      return rowsEl.querySelector('.lg-r[data-i="' + i + '"] .lg-c[data-c="' + c + '"]');
    }
    // The text box a cell is typed into, named by its column.
    function inputBox(name) {
      var box = document.createElement("input");
      box.type = "text";
      box.className = "lg-ed";
      box.setAttribute("aria-label", name);
      return box;
    }
    // Opens cell c of row i; `typed` replaces its text (a key pressed on the cell), else
    // the caret stands at the end of it.
    function edit(i, c, typed) {
      if (editing) finish(true);
      select(i, c, true);
      var cell = cellEl(sel, col);
      if (!cell) return;
      var r = data.rows[sel], box = inputBox(data.cols[col].name);
      box.value = col < r.length ? r[col] : "";
      editing = { i: sel, c: col, line: r.line, was: box.value, box: box };
      cell.textContent = "";
      cell.appendChild(box);
      if (typeof typed === "string") box.value = typed;
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
      keys(box);
    }
    // Keys of the cell being edited: Enter keeps it and goes down, Tab to the next cell,
    // Escape leaves the cell as it was.
    function keys(box) {
      box.addEventListener("keydown", function (e) {
        var k = e.key;
        if (k === "Enter") {
          e.preventDefault();
          var at = editing.i, fresh = editing.fresh;
          finish(true);
          select(fresh ? at : at + 1);
          el.focus();
        }
        else if (k === "Escape") { e.preventDefault(); e.stopPropagation(); finish(false); el.focus(); }
        else if (k === "Tab") {
          e.preventDefault();
          var next = editing.c + (e.shiftKey ? -1 : 1), row = editing.i;
          finish(true);
          if (next >= 0 && next < data.cols.length) edit(row, next);
          else el.focus();
        }
      });
      box.addEventListener("blur", function () { if (editing && editing.box === box) finish(true); });
    }
    function finish(keep) {
      var e = editing;
      if (!e) return;
      editing = null;
      if (e.fresh) {
        if (keep && e.box.value.trim()) o.add(e.line, e.c, e.box.value);
        else { body.style.height = data.rows.length * ROW_H + "px"; draw(); }
      } else if (keep && e.box.value !== e.was) o.edit(e.line, e.c, e.box.value);
      else draw();
    }
    // A new row after the selected one (else at the end), typed into its first cell; it
    // becomes a row of the list only when that cell is left with text in it.
    function add() {
      if (editing) finish(true);
      var n = data.rows.length, after = sel >= 0 && sel < n ? sel : n - 1;
      if (after >= 0) select(after, 0, true);
      var prev = after >= 0 ? rowsEl.querySelector('.lg-r[data-i="' + after + '"]') : null;
      var row = document.createElement("div");
      row.className = "lg-r sel new";
      row.setAttribute("role", "row");
      row.innerHTML = '<span class="lg-n" role="rowheader">+</span>' +
        data.cols.map(function (k, c) { return '<span class="lg-c" role="gridcell" data-c="' + c + '"></span>'; }).join("");
      if (prev) prev.classList.remove("sel");
      rowsEl.insertBefore(row, prev ? prev.nextSibling : rowsEl.firstChild);
      body.style.height = (n + 1) * ROW_H + "px";
      var box = inputBox(data.cols[0] ? data.cols[0].name : "");
      row.children[1].appendChild(box);
      editing = { fresh: true, i: after + 1, c: 0, line: after >= 0 ? data.rows[after].line : 0, was: "", box: box };
      keys(box);
      row.scrollIntoView({ block: "nearest" });
      box.focus();
    }

    el.addEventListener("scroll", function () {
      if (editing) {
        // The rows stay as drawn while a cell is edited; scrolled away from it, the cell is kept.
        var at = editing.i * ROW_H;
        if (at + ROW_H >= el.scrollTop && at <= el.scrollTop + el.clientHeight) return;
        finish(true);
        el.focus();
      }
      soon();
    });
    el.addEventListener("click", function (e) {
      var row = e.target.closest(".lg-r"), cell = e.target.closest(".lg-c");
      if (!row || e.target.closest(".lg-ed")) return;
      var i = +row.getAttribute("data-i"), c = cell ? +cell.getAttribute("data-c") : col;
      // The second click of a double click opens the cell.
      if (e.detail >= 2 && cell && i === sel && !e.shiftKey) edit(i, c);
      else select(i, c, false, e.shiftKey);
    });
    el.addEventListener("keydown", function (e) {
      if (editing || e.target !== el) return;
      var page = Math.max(1, Math.floor(el.clientHeight / ROW_H) - 1), k = e.key, n = data.rows.length;
      // Right to left: the next column is to the left.
      var moves = { ArrowDown: [1, 0], ArrowUp: [-1, 0], PageDown: [page, 0], PageUp: [-page, 0], ArrowLeft: [0, 1], ArrowRight: [0, -1] };
      if (moves[k]) { e.preventDefault(); select(Math.max(sel, 0) + moves[k][0], col + moves[k][1], false, e.shiftKey && !moves[k][1]); return; }
      if (k === "Home" && e.ctrlKey) { e.preventDefault(); select(0, undefined, false, e.shiftKey); return; }
      if (k === "End" && e.ctrlKey) { e.preventDefault(); select(n - 1, undefined, false, e.shiftKey); return; }
      if (e.code === "KeyA" && (e.ctrlKey || e.metaKey) && n) { e.preventDefault(); from = 0; select(n - 1, undefined, true, true); return; }
      if ((k === "Enter" || k === "F2") && sel >= 0) { e.preventDefault(); edit(sel, col); return; }
      if (k === "Delete" && sel >= 0) { e.preventDefault(); o.remove(lines()); return; }
      // A character typed on the selected cell starts it anew, as in a spreadsheet.
      if (k.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && sel >= 0) { e.preventDefault(); edit(sel, col, k); }
    });
    el.addEventListener("paste", function (e) {
      if (editing) return;
      var t = e.clipboardData && e.clipboardData.getData("text/plain");
      if (!t) return;
      e.preventDefault();
      o.paste(t, sel >= 0 && data.rows[sel] ? data.rows[sel].line : Infinity);
    });

    return {
      update: update,
      // The row of the cursor (index into the rows, -1: none), the line numbers of the
      // rows selected, and selecting one from outside.
      selected: function () { return sel; },
      lines: lines,
      select: function (i) { if (data && data.rows.length) select(i, undefined, true); },
      edit: function (i, c) { edit(i, c || 0); },
      add: add,
      ROW_H: ROW_H,
    };
  }

  return { create: create, ROW_H: ROW_H };
})();

export default ListView;
