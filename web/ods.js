// Ods: rows of an OpenDocument spreadsheet (.ods, as LibreOffice writes it) from the text of
// its content.xml part - the sheet names, and the rows of one sheet with every cell as the
// spreadsheet shows it (its displayed paragraphs, so dates and numbers keep their format).
// Reads the markup with a small scanner of its own: the part can hold many megabytes, and
// the same code runs in the page and in Node.
var Ods = (function () {
  "use strict";

  var ENTITY = /&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g;
  var NAMED = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
  function entity(all, e) {
    if (e.charAt(0) !== "#") return NAMED[e];
    var n = e.charAt(1) === "x" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
    try {
      return String.fromCodePoint(n);
    } catch (err) {
      return "";
    }
  }
  function unescape(s) {
    return s.indexOf("&") < 0 ? s : s.replace(ENTITY, entity);
  }

  function attr(attrs, name) {
    var at = attrs.indexOf(name + "=");
    if (at < 0) return null;
    var q = attrs.charAt(at + name.length + 1), end = attrs.indexOf(q, at + name.length + 2);
    return end < 0 ? null : unescape(attrs.slice(at + name.length + 2, end));
  }

  var TABLE = /<table:table[\s>]/g;

  // Names of the sheets, in the workbook's order.
  function sheets(xml) {
    var out = [], m;
    TABLE.lastIndex = 0;
    while ((m = TABLE.exec(xml)) !== null) {
      var end = xml.indexOf(">", m.index);
      out.push(attr(xml.slice(m.index, end), "table:name") || "");
    }
    return out;
  }

  // A row repeated or cells repeated more than this are blank filler (LibreOffice writes the
  // rest of the sheet as one repeated row); a repeated row with content is kept this often.
  var MAX_REPEAT = 1024, MAX_COLS = 16384;

  var TAG = /<(\/?)([A-Za-z][\w.-]*:[\w.-]+|[A-Za-z][\w.-]*)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/g;

  // Reads the rows of sheet number `index` (from 0), one at a time: next() gives an array
  // of cell texts, or null after the sheet's last row. Blank rows come as empty arrays.
  function Reader(xml, index) {
    this.xml = xml;
    this.queue = [];
    this.end = 0;
    this.at = 0;
    TABLE.lastIndex = 0;
    var m, i = 0;
    while ((m = TABLE.exec(xml)) !== null) {
      if (i++ === index) {
        this.at = xml.indexOf(">", m.index) + 1;
        var close = xml.indexOf("</table:table>", this.at);
        this.end = close < 0 ? xml.length : close;
        break;
      }
    }
  }

  Reader.prototype.next = function () {
    while (!this.queue.length) {
      if (!this.row()) return null;
    }
    return this.queue.shift();
  };

  // Scans one table row and queues it (as often as it repeats); false at the sheet's end.
  Reader.prototype.row = function () {
    var xml = this.xml, m, cells = null, cell = null, cellRepeat = 1, rowRepeat = 1, blanks = 0;
    var inPara = false, paras = 0, skip = 0;
    TAG.lastIndex = this.at;
    this.last = this.at;
    while ((m = TAG.exec(xml)) !== null && m.index < this.end) {
      var closing = m[1] === "/", name = m[2], attrs = m[3], empty = m[4] === "/";
      if (cell !== null && inPara && skip === 0 && m.index > this.last) {
        cell += unescape(xml.slice(this.last, m.index));
      }
      this.last = TAG.lastIndex;
      if (skip) {
        // Inside a comment or another part whose text is not the cell's.
        if (name === "office:annotation") skip += closing ? -1 : empty ? 0 : 1;
        continue;
      }
      if (name === "table:table-row") {
        if (!closing) {
          cells = [];
          blanks = 0;
          rowRepeat = +attr(attrs, "table:number-rows-repeated") || 1;
          if (empty) return this.put([], rowRepeat, m);
          continue;
        }
        return this.put(cells || [], rowRepeat, m);
      }
      if (cells === null) continue;
      if (name === "table:table-cell" || name === "table:covered-table-cell") {
        if (!closing) {
          cellRepeat = Math.min(+attr(attrs, "table:number-columns-repeated") || 1, MAX_COLS);
          cell = "";
          paras = 0;
          if (!empty) continue;
        }
        // A cell ends: blank ones wait until a filled one follows, so that the filler
        // written to the end of the row costs nothing.
        if (cell === "") blanks += cellRepeat;
        else {
          for (; blanks > 0 && cells.length < MAX_COLS; blanks--) cells.push("");
          for (var r = 0; r < cellRepeat && cells.length < MAX_COLS; r++) cells.push(cell);
        }
        cell = null;
        continue;
      }
      if (cell === null) continue;
      if (name === "office:annotation") {
        if (!closing && !empty) skip = 1;
        continue;
      }
      if (name === "text:p" || name === "text:h") {
        if (!closing) {
          if (paras++ > 0) cell += "\n";
          inPara = !empty;
        } else inPara = false;
      } else if (inPara && name === "text:s") {
        var c = +attr(attrs, "text:c") || 1;
        cell += " ".repeat(Math.min(c, 1000));
      } else if (inPara && name === "text:tab") {
        cell += "\t";
      } else if (inPara && name === "text:line-break") {
        cell += "\n";
      }
    }
    this.at = this.end;
    return false;
  };

  Reader.prototype.put = function (cells, repeat, m) {
    this.at = TAG.lastIndex;
    var n = cells.length ? Math.min(repeat, MAX_REPEAT) : 1;
    for (var i = 0; i < n; i++) this.queue.push(i ? cells.slice() : cells);
    return true;
  };

  function reader(xml, index) {
    return new Reader(String(xml), index || 0);
  }

  // Every row of a sheet (blank rows included as empty arrays).
  function rows(xml, index) {
    var r = reader(xml, index), out = [], row;
    while ((row = r.next()) !== null) out.push(row);
    return out;
  }

  return { sheets: sheets, reader: reader, rows: rows, unescape: unescape };
})();

export default Ods;
