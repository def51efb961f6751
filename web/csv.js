// Csv: delimited text files both ways - a file's bytes to text (UTF-8 with or without its
// mark, UTF-16 with its mark, else Windows-1255), the delimiter found from the text, rows by
// RFC 4180 (quoted cells with delimiters, quotes and line breaks inside); rows back to CSV.
// Plain values in and out, so the editor page and Node load the same file.
var Csv = (function () {
  "use strict";

  // ---------------------------------------------------------------- bytes to text

  // Text of a file and the encoding it was read in. A file without a mark that is not
  // valid UTF-8 is taken as Windows-1255, the Hebrew code page Excel writes on Windows.
  // `cut`: the bytes are the start of a longer file, so a character may be cut at their end.
  function decode(bytes, cut) {
    var u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (cut) u8 = u8.subarray(0, whole(u8));
    if (u8.length >= 3 && u8[0] === 0xef && u8[1] === 0xbb && u8[2] === 0xbf) {
      return { text: new TextDecoder("utf-8").decode(u8.subarray(3)), encoding: "utf-8" };
    }
    if (u8.length >= 2 && u8[0] === 0xff && u8[1] === 0xfe) {
      return { text: new TextDecoder("utf-16le").decode(u8.subarray(2)), encoding: "utf-16le" };
    }
    if (u8.length >= 2 && u8[0] === 0xfe && u8[1] === 0xff) {
      return { text: new TextDecoder("utf-16be").decode(u8.subarray(2)), encoding: "utf-16be" };
    }
    try {
      return { text: new TextDecoder("utf-8", { fatal: true }).decode(u8), encoding: "utf-8" };
    } catch (e) {
      return { text: new TextDecoder("windows-1255").decode(u8), encoding: "windows-1255" };
    }
  }

  // The length of the bytes without a UTF-8 sequence cut at their end (and, for UTF-16, an
  // odd byte), so that a file's first megabytes decode as the whole file would.
  function whole(u8) {
    var n = u8.length;
    if (n >= 2 && ((u8[0] === 0xff && u8[1] === 0xfe) || (u8[0] === 0xfe && u8[1] === 0xff))) return n & ~1;
    for (var back = 1; back <= 3 && back <= n; back++) {
      var b = u8[n - back];
      if ((b & 0xc0) !== 0x80) {
        var need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        return need > back ? n - back : n;
      }
    }
    return n;
  }

  // ---------------------------------------------------------------- reading

  var QUOTE = 34, CR = 13, LF = 10;

  // Reads records one at a time from text with the delimiter d (one character).
  // Quoted cells follow RFC 4180; what a strict reader would refuse is read the way
  // spreadsheet programs read it: a quote inside an unquoted cell is a plain character and
  // text after a closing quote joins the cell. A quote never closed ends the reading: that
  // record is not given, and unclosed() tells where its quote opened.
  function Reader(text, d) {
    this.s = text;
    this.d = d.charCodeAt(0);
    this.at = 0;
    this.open = -1;
  }
  // The next record as an array of cells, or null at the end of the text.
  Reader.prototype.next = function () {
    var s = this.s, n = s.length, d = this.d, at = this.at;
    if (at >= n) return null;
    var cells = [], cell = "";
    for (;;) {
      if (at < n && s.charCodeAt(at) === QUOTE) {
        at++;
        for (;;) {
          var q = s.indexOf('"', at);
          if (q < 0) { this.open = at - 1; this.at = n; return null; }
          cell += s.slice(at, q);
          if (s.charCodeAt(q + 1) === QUOTE) { cell += '"'; at = q + 2; continue; }
          at = q + 1;
          break;
        }
      }
      // Plain characters up to the delimiter or the end of the line.
      var start = at, c = 0;
      while (at < n) {
        c = s.charCodeAt(at);
        if (c === d || c === LF || c === CR) break;
        at++;
      }
      if (at > start) cell += s.slice(start, at);
      cells.push(cell);
      cell = "";
      if (at >= n) break;
      if (c === d) { at++; continue; }
      at += c === CR && s.charCodeAt(at + 1) === LF ? 2 : 1;
      break;
    }
    this.at = at;
    return cells;
  };
  // How far the reader is, in characters of the text.
  Reader.prototype.done = function () {
    return this.at;
  };
  // Where the quote that was never closed opened, or -1.
  Reader.prototype.unclosed = function () {
    return this.open;
  };

  function reader(text, d) {
    return new Reader(String(text), d || delimiter(text));
  }

  // Every record of a text (the delimiter found from it when none is given).
  function parse(text, d) {
    var r = reader(text, d), out = [], row;
    while ((row = r.next()) !== null) out.push(row);
    return out;
  }

  var CANDIDATES = ["\t", ";", ","];
  var SAMPLE_ROWS = 50, SAMPLE_CHARS = 65536;

  // The delimiter of a text: of tab, semicolon and comma, the one that splits the first
  // records into the same number of cells (more than one) most often. A tie goes to
  // `prefer` (what the file's name suggests), else to the earlier candidate; a text
  // none of them splits reads with `prefer`, or commas.
  function delimiter(text, prefer) {
    var s = String(text).slice(0, SAMPLE_CHARS), best = prefer || ",", bestScore = 0;
    for (var i = 0; i < CANDIDATES.length; i++) {
      var r = new Reader(s, CANDIDATES[i]), counts = {}, row, k = 0;
      while (k < SAMPLE_ROWS && (row = r.next()) !== null) {
        if (row.length === 1 && row[0] === "") continue;   // a blank line says nothing
        counts[row.length] = (counts[row.length] || 0) + 1;
        k++;
      }
      var score = 0;
      for (var len in counts) {
        if (+len > 1) score = Math.max(score, counts[len] * 1000 + +len);
      }
      if (score > bestScore || (score === bestScore && score > 0 && CANDIDATES[i] === prefer)) {
        bestScore = score;
        best = CANDIDATES[i];
      }
    }
    return best;
  }

  // ---------------------------------------------------------------- writing

  var NEEDS_QUOTES = /[",\t\r\n]|^\s|\s$/;
  // A cell that a spreadsheet would run as a formula (or that starts with a tab or a carriage
  // return) goes out after an apostrophe, which spreadsheets show as text; a cell that
  // already begins with apostrophes before such a character gets one more, so that reading
  // takes exactly one away.
  var FORMULA = /^'*[=+\-@\t\r]/, GUARDED = /^'+[=+\-@\t\r]/;
  function guard(t) {
    return FORMULA.test(t) ? "'" + t : t;
  }
  // The cells of a record read back: the apostrophe written before a formula-like cell goes.
  function unguard(cells) {
    for (var i = 0; i < cells.length; i++) if (GUARDED.test(cells[i])) cells[i] = cells[i].slice(1);
    return cells;
  }

  // CSV text of rows: comma-separated, CR LF after every record, a cell quoted when it holds
  // a comma, a quote, a tab or a line break or starts or ends with white space (quotes
  // doubled); a tab is quoted too, so that the delimiter is never in doubt when read back.
  function write(rows) {
    var out = "";
    for (var i = 0; i < rows.length; i++) {
      var row = rows[i], line = "";
      for (var j = 0; j < row.length; j++) {
        var t = guard(row[j] === null || row[j] === undefined ? "" : String(row[j]));
        if (j) line += ",";
        line += NEEDS_QUOTES.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
      }
      out += line + "\r\n";
    }
    return out;
  }

  return { decode: decode, reader: reader, parse: parse, delimiter: delimiter, write: write, unguard: unguard };
})();

export default Csv;
