// ListFile: reads a merge list from a file the user picked: a workbook
// (.xlsx, or .ods from LibreOffice: our own ZIP reader over the browser's
// deflate-raw, with size limits; the sheet chosen when there are several; cells
// as the sheet shows them) or a text file (.csv, .tsv, .txt: its encoding and
// delimiter found, quoted cells by RFC 4180), into rows of cells. The page has
// the reading done in a worker made from this file and the modules it needs,
// so that a large file never holds the window; the same code reads in the page
// when no worker can be made, and in Node.
var ListFile = (function () {
  "use strict";

  var READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
  var NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
  var ENTRY_MAX = 64 * 1024 * 1024, INFLATE_MAX = 160 * 1024 * 1024, FILE_MAX = 256 * 1024 * 1024;
  var BOOK_PARTS = { "xl/sharedStrings.xml": 1, "xl/workbook.xml": 1, "xl/_rels/workbook.xml.rels": 1, "xl/styles.xml": 1 };
  function workbookPart(name) { return BOOK_PARTS[name] === 1 || Xlsx.SHEET_PART.test(name); }
  function odsPart(name) { return name === "content.xml"; }
  var NOT_ODS = "הקובץ לא נראה כמו גיליון ODS תקין.";
  var NO_SHEET = "לא נמצא גיליון בקובץ.";
  function mine(text) { var e = new Error(text); e.mine = true; return e; }

  // Rows of a file, kept only while they can still reach the list: blank rows
  // are left out and keeping stops once the rows hold more than the list keeps;
  // the rows after that are still counted, so the user hears how many there were.
  function Rows() {
    this.rows = [];
    this.size = 0;
    this.total = 0;
    this.full = false;
  }
  Rows.prototype.add = function (cells) {
    var len = cells.length - 1, any = false;
    for (var i = 0; i < cells.length; i++) {
      var t = cells[i].trim();
      if (!t) continue;
      any = true;
      if (this.full) break;
      len += t.length;
      var m = t.match(Core.LIST_DROPPED);   // characters the list itself removes take no room
      if (m) len -= m.length;
    }
    if (!any) return true;
    this.total++;
    if (this.full) return true;
    this.rows.push(cells);
    this.size += len + 1;
    // One row more than the list holds, as its first row may be the names row.
    if (this.size > Core.LIST_MAX + 1 || this.rows.length > Core.MAX_ROWS) this.full = true;
    return true;
  };
  Rows.prototype.result = function () {
    return { rows: this.rows, total: this.total };
  };

  // Records read a piece at a time with a pause between pieces, so that a huge
  // file keeps the window responsive while it is read.
  function pieces(next, out) {
    return new Promise(function (resolve, reject) {
      (function piece() {
        try {
          for (var k = 0; k < 20000; k++) {
            var row = next(out);
            if (row === null) { resolve(out.result()); return; }
            out.add(row);
          }
          setTimeout(piece, 0);
        } catch (e) { reject(e); }
      })();
    });
  }

  function readText(file) {
    return file.slice(0, ENTRY_MAX).arrayBuffer().then(function (buf) {
      var s = Csv.decode(new Uint8Array(buf)).text;
      // A tie between delimiters goes to the one the file's name stands for.
      var r = Csv.reader(s, Csv.delimiter(s, /\.(tsv|txt)$/i.test(file.name) ? "\t" : ","));
      return pieces(function () { return r.next(); }, new Rows());
    });
  }

  // The input goes in by small pieces, each only once the output before it has
  // been read, so that a small entry that inflates to gigabytes is stopped at
  // the limit instead of filling the memory.
  function inflate(data, budget) {
    var ds = new DecompressionStream("deflate-raw");
    var w = ds.writable.getWriter(), r = ds.readable.getReader();
    var chunks = [], size = 0, stop = false, STEP = 16384;
    function noop() {}
    function feed(at) {
      if (stop) return;
      if (at >= data.length) { w.close().then(null, noop); return; }
      w.ready.then(function () {
        if (stop) return;
        w.write(data.subarray(at, at + STEP)).then(null, noop);
        feed(at + STEP);
      }, noop);
    }
    feed(0);
    function pump() {
      return r.read().then(function (x) {
        if (x.done) return join(chunks, size);
        size += x.value.length;
        budget.left -= x.value.length;
        if (size > ENTRY_MAX || budget.left < 0) {
          stop = true;
          r.cancel().then(null, noop);
          w.abort().then(null, noop);
          throw mine(READ_FAIL);
        }
        chunks.push(x.value);
        return pump();
      });
    }
    return pump();
  }
  function join(chunks, size) {
    if (chunks.length === 1) return chunks[0];
    var out = new Uint8Array(size), at = 0;
    for (var i = 0; i < chunks.length; i++) { out.set(chunks[i], at); at += chunks[i].length; }
    return out;
  }

  function unzip(bytes, keep) {
    var wanted = keep || workbookPart;
    try {
      var u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      var dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength), n = u8.length, e = -1;
      for (var i = n - 22; i >= 0; i--) {
        if (u8[i] === 0x50 && dv.getUint32(i, true) === 0x06054b50) { e = i; break; }
      }
      if (e < 0) return Promise.reject(mine(NOT_ZIP));
      var count = dv.getUint16(e + 10, true), p = dv.getUint32(e + 16, true);
      var dec = new TextDecoder(), names = [], jobs = [], budget = { left: INFLATE_MAX };
      for (var k = 0; k < count; k++) {
        var method = dv.getUint16(p + 10, true), csize = dv.getUint32(p + 20, true);
        var nl = dv.getUint16(p + 28, true), xl = dv.getUint16(p + 30, true), cl = dv.getUint16(p + 32, true);
        var lho = dv.getUint32(p + 42, true);
        if (p + 46 + nl > n) throw mine(READ_FAIL);
        var name = dec.decode(u8.subarray(p + 46, p + 46 + nl));
        p += 46 + nl + xl + cl;
        if (!wanted(name)) continue;
        var start = lho + 30 + dv.getUint16(lho + 26, true) + dv.getUint16(lho + 28, true);
        if (start + csize > n) throw mine(READ_FAIL);
        var data = u8.subarray(start, start + csize);
        names.push(name);
        jobs.push(method === 0 ? data : inflate(data, budget));
      }
    } catch (err) {
      return Promise.reject(err && err.mine ? err : mine(READ_FAIL));
    }
    return Promise.all(jobs).then(function (parts) {
      var table = {};
      for (var j = 0; j < names.length; j++) table[names[j]] = parts[j];
      return table;
    });
  }

  function text(bytes) { return bytes ? new TextDecoder().decode(bytes) : ""; }
  // Reads the workbook's sheets; choose(names) resolves the index of the sheet to read.
  function readXlsx(file, choose) {
    var t = {}, strings = [], styles;
    return (file.size > FILE_MAX ? Promise.reject(mine(READ_FAIL)) : file.arrayBuffer()).then(function (b) {
      return unzip(b);
    }).then(function (table) {
      // The sheets stay bytes until one is chosen: only that one is decoded.
      for (var k in table) t[k] = Xlsx.SHEET_PART.test(k) ? table[k] : text(table[k]);
      styles = Xlsx.styles(t);
      if (t["xl/sharedStrings.xml"] !== undefined) strings = Xlsx.strings(t["xl/sharedStrings.xml"]);
      var sheets = Xlsx.sheets(t);
      if (!sheets.length) throw mine(NO_SHEET);
      return pick(sheets, choose);
    }).then(function (sheet) {
      var r = Xlsx.reader(text(t[sheet.part]), strings, styles);
      // Once the list is full, the rows after it are only counted: no cells are built.
      return pieces(function (out) { return r.next(out.full); }, new Rows());
    });
  }

  // The sheet to read: the only one, else the one the user chooses (the first by default).
  function pick(sheets, choose) {
    if (sheets.length === 1 || !choose) return Promise.resolve(sheets[0]);
    return Promise.resolve(choose(sheets.map(function (s) { return s.name; }))).then(function (i) {
      if (i < 0) throw mine("");   // none chosen: nothing is read, and nothing to say
      return sheets[i] || sheets[0];
    });
  }

  // An OpenDocument spreadsheet: its content part, the sheet chosen, the rows as shown.
  function readOds(file, choose) {
    return (file.size > FILE_MAX ? Promise.reject(mine(READ_FAIL)) : file.arrayBuffer()).then(function (b) {
      return unzip(b, odsPart).then(null, function (e) {
        throw e && e.message === NOT_ZIP ? mine(NOT_ODS) : e;
      });
    }).then(function (t) {
      if (!t["content.xml"]) throw mine(NOT_ODS);
      var xml = text(t["content.xml"]), names = Ods.sheets(xml);
      if (!names.length) throw mine(NO_SHEET);
      return pick(names.map(function (n, i) { return { name: n, index: i }; }), choose).then(function (sheet) {
        var r = Ods.reader(xml, sheet.index);
        return pieces(function () { return r.next(); }, new Rows());
      });
    });
  }

  // Rows as the text of the list box: a line a row, cells between tabs.
  function listText(rows) {
    return rows.filter(function (cells) {
      return cells.some(function (x) { return x.trim() !== ""; });
    }).map(function (cells) {
      return cells.map(function (x) { return x.replace(/[\t\n\r]/g, " ").trim(); }).join("\t");
    }).join("\n");
  }

  function isWorkbook(name) { return /\.(xlsx|ods)$/.test(String(name).toLowerCase()); }

  // Resolves {rows, total} of the file: the rows that can reach the list, and how many
  // non-blank rows the file has in all. choose(names) picks one of several sheets.
  // Fails with an error whose message is for the user.
  function read(file, choose) {
    var name = String(file.name).toLowerCase();
    var reader = /\.xlsx$/.test(name) ? readXlsx : /\.ods$/.test(name) ? readOds : readText;
    return reader(file, choose).then(null, function (err) {
      throw err && err.mine ? err : mine(READ_FAIL);
    });
  }

  // Resolves the file as list text: {text, rows, total} - the text of the rows that can
  // reach the list, their number, and the number of non-blank rows in the file.
  function readList(file, choose) {
    return read(file, choose).then(function (r) {
      return { text: listText(r.rows), rows: r.rows.length, total: r.total };
    });
  }

  // ---- the worker that reads for the page
  // The page holds the text of the modules the reading needs in a script element that
  // does not run (#listWorker); the worker is made from it, after the few figures of
  // Core it uses. One worker per file, ended when the file is read.
  function workerSource() {
    var el = typeof document !== "undefined" && document.getElementById("listWorker");
    if (!el || typeof Worker === "undefined" || typeof Blob === "undefined") return null;
    return "var Core = { LIST_MAX: " + Core.LIST_MAX + ", MAX_ROWS: " + Core.MAX_ROWS + ", LIST_DROPPED: new RegExp(" +
      JSON.stringify(Core.LIST_DROPPED.source) + ", " + JSON.stringify(Core.LIST_DROPPED.flags) + ") };\n" + el.textContent;
  }
  function startWorker() {
    var src = workerSource();
    if (!src) return null;
    try {
      var url = URL.createObjectURL(new Blob([src], { type: "text/javascript" }));
      var w = new Worker(url);
      URL.revokeObjectURL(url);
      return w;
    } catch (e) {
      return null;
    }
  }
  // Reads the file in a worker when one can be made, else here; resolves as readList.
  function load(file, choose) {
    var w = startWorker();
    if (!w) return readList(file, choose);
    return new Promise(function (resolve, reject) {
      var asked = false;
      w.onmessage = function (e) {
        var m = e.data || {};
        if (m.names) {
          asked = true;
          Promise.resolve(choose ? choose(m.names) : 0).then(function (i) {
            w.postMessage({ sheet: i });
          }, function () { w.postMessage({ sheet: -1 }); });
          return;
        }
        w.terminate();
        if (typeof m.error === "string") reject(mine(m.error));
        else resolve({ text: String(m.text || ""), rows: m.rows || 0, total: m.total || 0 });
      };
      // A worker that cannot run at all: the page reads the file itself.
      w.onerror = function (ev) {
        if (ev && ev.preventDefault) ev.preventDefault();
        w.terminate();
        if (asked) reject(mine(READ_FAIL));
        else readList(file, choose).then(resolve, reject);
      };
      w.postMessage({ file: file });
    });
  }
  // In the worker: reads each file it is sent, asking the page to choose among sheets.
  function serve(scope) {
    var chosen = null;
    scope.onmessage = function (e) {
      var m = e.data || {};
      if (m.file) {
        readList(m.file, function (names) {
          return new Promise(function (resolve) {
            chosen = resolve;
            scope.postMessage({ names: names });
          });
        }).then(function (r) {
          scope.postMessage(r);
        }, function (err) {
          scope.postMessage({ error: err && err.mine ? err.message : READ_FAIL });
        });
      } else if (chosen && typeof m.sheet === "number") {
        var done = chosen;
        chosen = null;
        done(m.sheet);
      }
    };
  }
  if (typeof window === "undefined" && typeof importScripts === "function" && typeof self !== "undefined") serve(self);

  return {
    read: read,
    readList: readList,
    load: load,
    isWorkbook: isWorkbook,
    listText: listText,
    readText: readText,
    readXlsx: readXlsx,
    readOds: readOds,
    unzip: unzip,
    inflate: inflate,
    Rows: Rows,
    READ_FAIL: READ_FAIL,
    ENTRY_MAX: ENTRY_MAX,
    INFLATE_MAX: INFLATE_MAX,
    FILE_MAX: FILE_MAX
  };
})();
