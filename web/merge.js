// Merging: the rows of a design's merge list, their columns mapped to the label's lines, and
// the items a print run makes of them.
import { MAX_LABELS, MAX_ROWS } from "./limits.js";
import { MAP_FIELDS, NOT_BLANK, design } from "./model.js";
import { clean, isArr, isObj, num, text, whole } from "./safe.js";
import { geom } from "./sheets.js";
import * as Fields from "./fields.js";
import { FIELD_TEXTS, filled, templated } from "./template.js";

var CELL_MAX = 120;
// What clean() changes in a cell besides its blanks at either end (tabs split the cells).
var DIRTY = /[\u0000-\u0008\u000B-\u001F\u200E\u200F\u202A-\u202E]| {2}/;
var SEP = /\s*[,;]\s*/;

// The cells of one line of a list, as typed: between tabs when it has one (a paste from
// a spreadsheet), else between commas or semicolons.
function splitRow(ln) {
  return ln.indexOf("\t") >= 0 ? ln.split("\t") : ln.split(SEP);
}

// Every row of a list text, each with the number of its line (from 1). The last text read
// is remembered: the editor asks for the rows of the same list many times per change.
var memo = { list: null, rows: null };
function rowsOf(list) {
  if (list === memo.list) return memo.rows;
  var out = [], lines = list.split("\n");
  for (var i = 0; i < lines.length; i++) {
    var ln = lines[i];
    if (ln.indexOf("\r") >= 0) ln = ln.replace(/\r/g, "");
    if (!NOT_BLANK.test(ln)) continue;
    var cells = splitRow(ln), plain = !DIRTY.test(ln);
    // A line without control characters or runs of blanks only needs its cells trimmed.
    for (var j = 0; j < cells.length; j++) {
      var c = plain ? cells[j].trim() : cells[j];
      cells[j] = plain && c.length <= CELL_MAX ? c : clean(c, CELL_MAX);
    }
    cells.line = i + 1;
    out.push(cells);
  }
  memo.list = list;
  memo.rows = out;
  return out;
}

// The columns a design's list offers to fields: its names row and its widest row. Every
// change asks again for the same list: remembered for the last list and names setting.
var colsMemo = { rows: null, head: false, cols: null };
function fieldCols(d) {
  var all = rowsOf(d.list);
  if (colsMemo.rows === all && colsMemo.head === d.head) return colsMemo.cols;
  var head = d.head && all.length ? all[0] : null;
  colsMemo.rows = all;
  colsMemo.head = d.head;
  colsMemo.cols = Fields.columns(head, head ? all.slice(1) : all);
  return colsMemo.cols;
}

// The columns when a design's texts take fields from its list, else null (the texts then
// follow the column-per-line mapping as they always have).
function templateCols(d) {
  if (!d.useList) return null;
  var cols = fieldCols(d);
  return templated(d, cols) ? cols : null;
}

// The numbers (from 1, among the rows that make labels) of the rows at these list lines:
// what the table, the row pager and every message count by.
function rowNumbers(d, lines) {
  if (!isArr(lines)) return [];
  var rows = labelRows(design(d)), at = new Map();
  for (var i = 0; i < rows.length; i++) at.set(rows[i].line, i + 1);
  return lines.map(function (l) { return at.get(l) || l; });
}

// What the editor tells about a design's fields: the names written as fields that match no
// column of its list, and the rows (from 1) that leave some field empty.
function fieldInfo(d) {
  var n = design(d), out = { unmatched: [], empty: [] };
  if (!n.useList || !rowsOf(n.list).length) return out;
  var cols = fieldCols(n), texts = FIELD_TEXTS.map(function (k) { return n[k]; });
  out.unmatched = Fields.unmatched(texts, cols);
  out.empty = Fields.emptyRows(texts, cols, labelRows(n)).map(function (i) { return i + 1; });
  return out;
}

// The rows that make labels: without the names row, at most MAX_ROWS.
function labelRows(d) {
  var all = rowsOf(d.list), from = d.head && all.length ? 1 : 0;
  return from === 0 && all.length <= MAX_ROWS ? all : all.slice(from, from + MAX_ROWS);
}

function listRows(d) {
  return labelRows(design(isObj(d) ? d : {})).map(plainRow);
}
function plainRow(r) {
  return r.slice();
}

// The list as its pane shows it: the names row (or null) and the rows that make labels,
// each with the number of its line. These are the rows Core itself reads the list into,
// shared and not copied (a list of 50,000 rows is shown on every change): read only.
function listView(d) {
  var n = design(isObj(d) ? d : {}), all = rowsOf(n.list);
  return { head: n.head && all.length ? all[0] : null, rows: labelRows(n) };
}

// The names row of a list whose first row holds the column names, else null.
function listHead(d) {
  var n = design(d);
  if (!n.head) return null;
  var all = rowsOf(n.list);
  return all.length ? all[0].slice() : null;
}

// Number of non-blank lines of a text, the rows it would give before any limit.
function countRows(s) {
  var t = text(s), n = 0;
  for (var at = 0; at <= t.length;) {
    var nl = t.indexOf("\n", at), end = nl < 0 ? t.length : nl;
    if (end > at && NOT_BLANK.test(t.slice(at, end))) n++;
    if (nl < 0) break;
    at = nl + 1;
  }
  return n;
}

// A numbered list: one row per number from `from` to `to`, each the prefix and the number.
function numbered(from, to, prefix) {
  var a = whole(num(from, 0, 1e9, 1)), b = whole(num(to, 0, 1e9, a));
  var p = clean(prefix, CELL_MAX - 11), out = [];
  if (p) p += " ";
  for (var i = a; i <= b && out.length < MAX_ROWS; i++) out.push(p + i);
  return out.join("\n");
}

// Items of a normalised design d with geometry g: list rows, or nulls for copies.
function itemsOf(d, g) {
  if (d.useList) {
    var rows = labelRows(d), each = d.each;
    if (each === 1) return rows;
    var out = [];
    for (var i = 0; i < rows.length && out.length < MAX_LABELS; i++)
      for (var k = 0; k < each && out.length < MAX_LABELS; k++) out.push(rows[i]);
    return out;
  }
  var per = g.cols * g.rows;
  var n = d.copies !== 0 ? whole(d.copies) : Math.max(1, per - whole(d.skip));
  var a = new Array(n);
  for (var j = 0; j < n; j++) a[j] = null;
  return a;
}

// For each item of a design, in print order, the list line its row comes from, or 0
// for the design's own texts: what the editor names when a label's text overflows.
function itemLines(d) {
  var n = design(d);
  return itemsOf(n, geom(n)).map(function (r) {
    return r === null ? 0 : r.line || 0;
  });
}

function items(d) {
  var n = design(d);
  return itemsOf(n, geom(n)).map(function (r) {
    return r === null ? null : plainRow(r);
  });
}

// The title, second line and further lines of a label for a row, and whether the
// design's own text filled a field because the row lacks the columns mapped to it.
function fieldsOf(d, row) {
  var n = row.length, m = d.map;
  if (m === null) {
    return {
      title: n > 0 ? text(row[0]) : "",
      sub: n > 1 ? text(row[1]) : d.sub,
      lines: n > 2 ? row.slice(2).map(text).join("\n") : d.lines,
      short: (n < 2 && d.sub !== "") || (n < 3 && d.lines !== ""),
    };
  }
  var r = { short: false };
  for (var i = 0; i < MAP_FIELDS.length; i++) {
    var f = MAP_FIELDS[i], cols = m[f], parts = [], any = false;
    for (var j = 0; j < cols.length; j++) {
      if (cols[j] >= n) continue;
      any = true;
      var t = text(row[cols[j]]);
      if (t !== "") parts.push(t);
    }
    if (any) r[f] = parts.join(f === "lines" ? "\n" : " ");
    else {
      r[f] = d[f];
      if (cols.length && d[f] !== "") r.short = true;
    }
  }
  return r;
}

// A row as its label's texts read it. Without a mapping of columns to fields, the column
// that holds the QR code is not printed as text: the columns after it take its place.
function textRow(d, row) {
  return d.qrCol > 0 && d.map === null ? row.slice(0, d.qrCol - 1).concat(row.slice(d.qrCol)) : row;
}

// Line numbers of the list rows whose labels take some of the design's own text because
// the row is shorter than the mapping, in list order.
function shortRows(d) {
  var n = design(d);
  var rows = labelRows(n), out = [];
  if (templateCols(n)) return out;
  for (var i = 0; i < rows.length; i++) if (fieldsOf(n, textRow(n, rows[i])).short) out.push(rows[i].line || i + 1);
  return out;
}

// Words that name a column of an address or name list.
var HEAD_WORDS = /^(שם|שם פרטי|שם משפחה|משפחה|כתובת|רחוב|מספר בית|עיר|יישוב|ישוב|מיקוד|טלפון|נייד|פלאפון|מייל|דוא"?ל|דואר אלקטרוני|אימייל|כיתה|מספר|מס'?|פריט|תאריך|הערות?|תיאור|כמות|name|first name|last name|full name|address|street|city|town|zip|zip code|postcode|postal code|phone|mobile|tel|email|e-mail|class|number|no\.?|item|date|notes?|description|qty)$/i;
var DIGIT = /\d/;

// Whether the first row of a list looks like the names of its columns, so that the editor
// can offer to keep it out of the labels: no digit in it, none of its cells repeated
// below it, and either a usual column name or a column whose later cells hold digits.
function headGuess(d) {
  var n = design(d), rows = rowsOf(n.list);
  if (rows.length < 2) return false;
  var first = rows[0], named = false, any = false;
  var below = rows.slice(1, 21);
  for (var c = 0; c < first.length; c++) {
    var t = first[c];
    if (t === "") continue;
    any = true;
    if (DIGIT.test(t)) return false;
    for (var r = 0; r < Math.min(5, below.length); r++) if (below[r][c] === t) return false;
    if (HEAD_WORDS.test(t.replace(/[:׳"]+$/g, "").trim())) named = true;
    var digits = 0;
    for (r = 0; r < below.length; r++) if (DIGIT.test(below[r][c] || "")) digits++;
    if (digits * 2 >= below.length) named = true;
  }
  return any && named;
}

// The texts of every label row (each once): title, second line and further lines.
function labelTexts(d) {
  var n = design(d), cols = templateCols(n);
  return labelRows(n).map(function (r) {
    var f = cols ? filled(n, cols, r) : fieldsOf(n, textRow(n, r));
    return { title: f.title, sub: f.sub, lines: f.lines };
  });
}

export { rowNumbers, fieldInfo, fieldCols, templateCols, CELL_MAX, DIRTY, SEP, splitRow, memo, rowsOf, labelRows, listRows, plainRow, listView, listHead, countRows, numbered, itemsOf, itemLines, items, fieldsOf, textRow, shortRows, HEAD_WORDS, DIGIT, headGuess, labelTexts };
