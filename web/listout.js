// ListOut: a design's merge list saved back out - as CSV text (every column, the names row
// first when there is one) for the host's CSV route, and as the Word model of a table (one
// row per list row, the fields the labels take from the list as columns, a header row) for
// the host's Word route. Needs Core and Csv; touches no page element.
import Core from "./core.js";
import Csv from "./csv.js";
var ListOut = (function () {
  "use strict";

  var FIELD_NAMES = { title: "כותרת", sub: "שורה שנייה", lines: "עוד שורות" };
  var FIELDS = ["title", "sub", "lines"];

  // The rows of the list as CSV text, names row first.
  function csv(d) {
    var head = Core.listHead(d), rows = Core.listRows(d);
    return Csv.write(head ? [head].concat(rows) : rows);
  }

  // Which fields come from the list: the mapped ones, or without a mapping those that
  // some row is long enough to fill.
  function listFields(n, rows) {
    if (n.map) return FIELDS.filter(function (f) { return n.map[f].length > 0; });
    var most = 0;
    for (var i = 0; i < rows.length; i++) most = Math.max(most, rows[i].length - (n.qrCol > 0 ? 1 : 0));
    return FIELDS.slice(0, Math.max(1, Math.min(3, most)));
  }

  // The header of a field: the names of its columns when the list has a names row.
  function fieldHead(n, f, head) {
    if (!head) return FIELD_NAMES[f];
    var cols = n.map ? n.map[f] : f === "title" ? [0] : f === "sub" ? [1] : [];
    if (!n.map && f === "lines") for (var c = 2; c < head.length; c++) cols.push(c);
    var names = cols.map(function (c) { return head[c] || ""; }).filter(function (t) { return t !== ""; });
    return names.length ? names.join(" · ") : FIELD_NAMES[f];
  }

  function cell(t, bold) {
    var run = { text: t };
    if (bold) run.b = true;
    return { paras: [[run]] };
  }

  // The body of the Word route: {name, doc} with a title line and the table.
  function docx(d) {
    var n = Core.design(d), rows = Core.listRows(n), head = Core.listHead(n);
    var fields = listFields(n, rows), texts = Core.labelTexts(n);
    var table = [fields.map(function (f) { return cell(fieldHead(n, f, head), true); })];
    for (var i = 0; i < texts.length; i++) {
      var t = texts[i];
      table.push(fields.map(function (f) { return cell(t[f]); }));
    }
    return {
      name: n.name,
      doc: {
        title: n.name,
        credit: Core.CREDIT,
        blocks: [
          { t: "h1", runs: [{ text: n.name }] },
          { t: "p", runs: [{ text: texts.length === 1 ? "שורה אחת" : texts.length + " שורות" }] },
          { t: "table", head: true, rows: table },
        ],
      },
    };
  }

  return { csv: csv, docx: docx };
})();

export default ListOut;
