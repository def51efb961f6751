// ListEdit: changes of a merge list's text by its lines, as the list pane makes them: one
// cell of a row, rows taken out, rows put in. Lines are numbered from 1, as Core numbers
// the rows it reads; plain strings in and out, so a change costs one pass over the text.
import Core from "./core.js";
var ListEdit = (function () {
  "use strict";

  // Where line `line` (from 1) starts and ends (before its line feed), or null past the end.
  function span(text, line) {
    var at = 0;
    for (var k = 1; k < line; k++) {
      var nl = text.indexOf("\n", at);
      if (nl < 0) return null;
      at = nl + 1;
    }
    var end = text.indexOf("\n", at);
    return { start: at, end: end < 0 ? text.length : end };
  }

  // A cell's text as it can stand between tabs.
  function flat(v) {
    return String(v === null || v === undefined ? "" : v).replace(/[\t\r\n]+/g, " ");
  }

  // The text with cell `col` (from 0) of line `line` set to `value`. The row is written
  // back between tabs (its other cells unchanged); empty cells added only to reach `col`
  // are not kept. A line past the end becomes a new row at the end.
  function setCell(text, line, col, value) {
    var s = span(text, line);
    if (!s) return insertRows(text, Infinity, [cellsTo(col, value)]).text;
    var cells = Core.splitRow(text.slice(s.start, s.end).replace(/\r/g, ""));
    var had = cells.length === 1 && cells[0].trim() === "" ? 0 : cells.length;
    while (cells.length <= col) cells.push("");
    cells[col] = flat(value);
    while (cells.length > Math.max(had, 1) && cells[cells.length - 1].trim() === "") cells.pop();
    return text.slice(0, s.start) + cells.join("\t") + text.slice(s.end);
  }
  // A row with `value` in cell `col` (from 0) and empty cells before it.
  function cellsTo(col, value) {
    var cells = [];
    while (cells.length < col) cells.push("");
    cells.push(value);
    return cells;
  }

  // The text without the given lines (numbers from 1, in any order).
  function removeLines(text, lines) {
    var drop = {};
    for (var i = 0; i < lines.length; i++) drop[lines[i]] = true;
    return text.split("\n").filter(function (x, k) { return !drop[k + 1]; }).join("\n");
  }

  // The text with rows (arrays of cells) put in after line `after` (0: before the first;
  // past the end: at the end). Returns {text, first}: the new text and the line number of
  // the first row put in.
  function insertRows(text, after, rows) {
    var add = rows.map(function (r) { return r.map(flat).join("\t"); });
    if (!text) return { text: add.join("\n"), first: 1 };
    var parts = text.split("\n");
    // A final line feed ends the last row; rows put in at the end go before it.
    var end = parts[parts.length - 1] === "" ? parts.length - 1 : parts.length;
    var at = Math.max(0, Math.min(after, end));
    return { text: parts.slice(0, at).concat(add, parts.slice(at)).join("\n"), first: at + 1 };
  }

  return { span: span, setCell: setCell, cellsTo: cellsTo, removeLines: removeLines, insertRows: insertRows };
})();

export default ListEdit;
