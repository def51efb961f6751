// ListFile: reads a merge list from a file the user picked: a workbook
// (.xlsx, or .ods from LibreOffice: our own ZIP reader over the browser's
// deflate-raw, with size limits; the sheet chosen when there are several; cells
// as the sheet shows them) or a text file (.csv, .tsv, .txt: its encoding and
// delimiter found, quoted cells by RFC 4180), into rows of cells. It runs in
// the list worker (web/listworker.js), so that a large file never holds the
// window, and in Node; the page only hands files to the worker (web/listload.js).
import * as Limits from "./limits.js";
import ListLoad from "./listload.js";
import Csv from "./csv.js";
import Ods from "./ods.js";
import Xlsx from "./xlsx.js";
var ListFile = (function () {
  "use strict";

  var NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
  var NOT_ODS = "הקובץ לא נראה כמו גיליון ODS תקין.";
  var NO_SHEET = "לא נמצא גיליון בקובץ.";
  var ZIP_OVERLAP = "הקובץ פגום: חלקים שבתוכו חופפים זה לזה או כפולים. הוא לא נטען.";
  var ZIP_MANY = "בקובץ יש יותר מדי חלקים, ולכן הוא לא נטען.";
  var ZIP_METHOD = "הקובץ דחוס או מוצפן בשיטה שהתוכנה לא קוראת. אפשר לשמור אותו שוב באקסל כ־xlsx או כ־CSV.";
  var ZIP_LARGE = "הגיליון שבקובץ גדול מדי לקריאה. אפשר לשמור רק את הרשימה כקובץ CSV ולטעון אותו.";
  var OLD_XLS = "זה קובץ אקסל בפורמט הישן (xls) או קובץ מוגן בסיסמה. אפשר לפתוח אותו באקסל, לשמור כ־xlsx או כ־CSV, ולטעון שוב.";
  var NOT_TEXT = "זה לא קובץ טקסט או גיליון שהתוכנה קוראת. אפשר לשמור את הרשימה כ־xlsx או כ־CSV ולטעון שוב.";
  var ENTRY_MAX = Limits.LIST_PART_MAX, INFLATE_MAX = Limits.LIST_INFLATE_MAX, FILE_MAX = Limits.LIST_FILE_MAX;
  var ENTRIES_MAX = Limits.LIST_ENTRIES_MAX;
  var READ_FAIL = ListLoad.READ_FAIL, mine = ListLoad.mine, isWorkbook = ListLoad.isWorkbook;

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
      var m = t.match(Limits.LIST_DROPPED);   // characters the list itself removes take no room
      if (m) len -= m.length;
    }
    if (!any) return true;
    this.total++;
    if (this.full) return true;
    this.rows.push(cells);
    this.size += len + 1;
    // One row more than the list holds, as its first row may be the names row.
    if (this.size > Limits.LIST_MAX + 1 || this.rows.length > Limits.MAX_ROWS) this.full = true;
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

  // What the first bytes of a file say it is: "zip", "ole" (the container of Excel 97-2003
  // workbooks and of password-protected ones), "binary" (a picture, a PDF and the like) or
  // "" (possibly text).
  function kind(head) {
    var b = head;
    function at(sig) {
      for (var i = 0; i < sig.length; i++) if (b[i] !== sig[i]) return false;
      return b.length >= sig.length;
    }
    if (at([0x50, 0x4b, 0x03, 0x04]) || at([0x50, 0x4b, 0x05, 0x06])) return "zip";
    if (at([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1])) return "ole";
    var SIGS = [[0x25, 0x50, 0x44, 0x46], [0x89, 0x50, 0x4e, 0x47], [0xff, 0xd8, 0xff], [0x47, 0x49, 0x46, 0x38],
      [0x7b, 0x5c, 0x72, 0x74, 0x66], [0x1f, 0x8b], [0x52, 0x61, 0x72, 0x21], [0x37, 0x7a, 0xbc, 0xaf], [0x4d, 0x5a]];
    for (var k = 0; k < SIGS.length; k++) if (at(SIGS[k])) return "binary";
    return "";
  }

  // Text holds few control characters; a binary file read as text is full of them.
  function looksBinary(s) {
    var n = Math.min(s.length, 65536), odd = 0;
    for (var i = 0; i < n; i++) {
      var c = s.charCodeAt(i);
      if (c < 32 && c !== 9 && c !== 10 && c !== 13 && c !== 12) odd++;
      else if (c === 0xfffd) odd++;
    }
    return odd > 8 && odd * 100 > n;
  }

  // A quote opened in row `line` of the file and never closed: nothing is loaded, as the
  // rest of the file would have gone into that one cell.
  function unclosedText(line) {
    return "בשורה " + line + " של הקובץ נפתחו מירכאות (\") שלא נסגרו, ולכן הקובץ לא נטען. אפשר לתקן את השורה ולטעון שוב.";
  }

  // A text file of any size: the first ENTRY_MAX bytes are read; when the file is longer,
  // the result says so (partial) and the record cut at the end is left out.
  function readText(file, head) {
    var partial = file.size > ENTRY_MAX;
    return file.slice(0, ENTRY_MAX).arrayBuffer().then(function (buf) {
      var s = Csv.decode(new Uint8Array(buf), partial).text;
      if (looksBinary(s)) throw mine(NOT_TEXT);
      if (partial) s = s.slice(0, s.lastIndexOf("\n") + 1);
      // A tie between delimiters goes to the one the file's name stands for.
      var r = Csv.reader(s, Csv.delimiter(s, /\.(tsv|txt)$/i.test(file.name) ? "\t" : ","));
      // Cells a spreadsheet would take for formulas were written with an apostrophe before
      // them, which goes again here.
      return pieces(function () { var row = r.next(); return row && Csv.unguard(row); }, new Rows()).then(function (res) {
        var open = r.unclosed();
        if (open >= 0 && !partial) throw mine(unclosedText(lineOf(s, open)));
        if (partial) res.partial = true;
        return res;
      });
    });
  }
  // The line (from 1) of the text at which index `at` stands.
  function lineOf(s, at) {
    var line = 1, i = -1;
    while ((i = s.indexOf("\n", i + 1)) >= 0 && i < at) line++;
    return line;
  }

  // The input goes in by small pieces, each only once the output before it has been read,
  // so that a small entry that inflates to gigabytes is stopped at its limit instead of
  // filling the memory. `max`: what the entry may inflate to; budget.left: what all the
  // entries of the file may still inflate to. With `head`, an entry larger than one entry
  // may be is not refused: its first ENTRY_MAX bytes come back, and head.cut says so.
  function inflate(data, budget, max, head) {
    var limit = typeof max === "number" ? max : ENTRY_MAX;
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
        if (head && size > limit && limit >= ENTRY_MAX && budget.left >= 0) {
          stop = true;
          r.cancel().then(null, noop);
          w.abort().then(null, noop);
          chunks.push(x.value.subarray(0, x.value.length - (size - limit)));
          head.cut = true;
          return join(chunks, limit);
        }
        if (size > limit || budget.left < 0) {
          stop = true;
          r.cancel().then(null, noop);
          w.abort().then(null, noop);
          throw mine(size > limit && limit < ENTRY_MAX ? READ_FAIL : ZIP_LARGE);
        }
        chunks.push(x.value);
        return pump();
      });
    }
    return pump().then(null, function (e) {
      stop = true;
      throw e;
    });
  }
  function join(chunks, size) {
    if (chunks.length === 1) return chunks[0];
    var out = new Uint8Array(size), at = 0;
    for (var i = 0; i < chunks.length; i++) { out.set(chunks[i], at); at += chunks[i].length; }
    return out;
  }

  // A ZIP archive read from its central directory, all of it checked before anything is
  // inflated: every entry stored or deflated, not encrypted, its data inside the file and
  // before the directory, no two entries sharing bytes or a name, and not more entries
  // than any workbook has. Entries are then taken one at a time (get), never two inflating
  // at once, all within one budget.
  function Archive(u8, entries) {
    this.u8 = u8;
    this.entries = entries;
    this.budget = { left: INFLATE_MAX };
    this.queue = Promise.resolve();
    this.lower = {};
    for (var k in entries) this.lower[k.toLowerCase()] = k;
  }
  // The name of an entry as the archive spells it (names of a package are not case-sensitive).
  Archive.prototype.has = function (name) {
    return Object.prototype.hasOwnProperty.call(this.entries, name) ? name : this.lower[String(name).toLowerCase()] || null;
  };
  Archive.prototype.names = function () {
    return Object.keys(this.entries);
  };
  // Resolves the bytes of an entry (undefined when there is none).
  Archive.prototype.get = function (name) {
    var key = this.has(name), self = this;
    if (key === null) return Promise.resolve(undefined);
    var en = this.entries[key];
    var job = this.queue.then(function () {
      var data = self.u8.subarray(en.start, en.start + en.csize);
      if (en.method === 0) {
        self.budget.left -= en.csize;
        if (self.budget.left < 0 || en.csize > ENTRY_MAX) throw mine(ZIP_LARGE);
        return data;
      }
      return inflate(data, self.budget, Math.min(en.size, ENTRY_MAX));
    });
    this.queue = job.then(null, function () {});
    return job;
  };
  Archive.prototype.text = function (name) {
    return this.get(name).then(function (b) { return b === undefined ? undefined : new TextDecoder().decode(b); });
  };
  // Resolves {text, cut} of an entry that may be longer than one entry may be: then only its
  // first ENTRY_MAX bytes are read (cut), for the rows at the start of a very large sheet.
  Archive.prototype.head = function (name) {
    var key = this.has(name), self = this, head = { cut: false };
    if (key === null) return Promise.resolve({ text: undefined, cut: false });
    var en = this.entries[key];
    var job = this.queue.then(function () {
      var data = self.u8.subarray(en.start, en.start + en.csize);
      if (en.method !== 0) return inflate(data, self.budget, Math.min(en.size, ENTRY_MAX), head);
      head.cut = en.csize > ENTRY_MAX;
      data = data.subarray(0, ENTRY_MAX);
      self.budget.left -= data.length;
      if (self.budget.left < 0) throw mine(ZIP_LARGE);
      return data;
    }).then(function (b) {
      return { text: new TextDecoder().decode(b), cut: head.cut };
    });
    this.queue = job.then(null, function () {});
    return job;
  };

  // The archive of a file's bytes, or a refusal whose message says why.
  function archive(bytes) {
    var u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    var dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength), n = u8.length, e = -1;
    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    for (var i = n - 22; i >= 0 && i >= n - 22 - 65535; i--) {
      if (u8[i] === 0x50 && dv.getUint32(i, true) === 0x06054b50) { e = i; break; }
    }
    if (e < 0) throw mine(NOT_ZIP);
    var count = dv.getUint16(e + 10, true), cdSize = dv.getUint32(e + 12, true), cd = dv.getUint32(e + 16, true), p = cd;
    if (count > ENTRIES_MAX) throw mine(ZIP_MANY);
    if (dv.getUint16(e + 4, true) !== 0 || dv.getUint16(e + 8, true) !== count || p + cdSize > e) throw mine(READ_FAIL);
    var dec = new TextDecoder(), entries = {}, spans = [];
    for (var k = 0; k < count; k++) {
      if (p + 46 > e || dv.getUint32(p, true) !== 0x02014b50) throw mine(READ_FAIL);
      var flags = dv.getUint16(p + 8, true), method = dv.getUint16(p + 10, true);
      var csize = dv.getUint32(p + 20, true), size = dv.getUint32(p + 24, true);
      var nl = dv.getUint16(p + 28, true), xl = dv.getUint16(p + 30, true), cl = dv.getUint16(p + 32, true);
      var lho = dv.getUint32(p + 42, true);
      if (p + 46 + nl > e) throw mine(READ_FAIL);
      var name = dec.decode(u8.subarray(p + 46, p + 46 + nl));
      p += 46 + nl + xl + cl;
      if ((method !== 0 && method !== 8) || (flags & 1)) throw mine(ZIP_METHOD);
      if (lho + 30 > n || dv.getUint32(lho, true) !== 0x04034b50) throw mine(READ_FAIL);
      var start = lho + 30 + dv.getUint16(lho + 26, true) + dv.getUint16(lho + 28, true);
      if (start + csize > cd) throw mine(READ_FAIL);   // an entry's data lies before the directory
      if (method === 0 && csize !== size) throw mine(READ_FAIL);
      if (Object.prototype.hasOwnProperty.call(entries, name)) throw mine(ZIP_OVERLAP);
      entries[name] = { method: method, csize: csize, size: size, start: start };
      spans.push([lho, start + csize]);
    }
    if (p > e) throw mine(READ_FAIL);
    spans.sort(function (a, b) { return a[0] - b[0]; });
    for (var s = 1; s < spans.length; s++) if (spans[s][0] < spans[s - 1][1]) throw mine(ZIP_OVERLAP);
    return new Archive(u8, entries);
  }

  // The entries of a ZIP for which keep(name) is true, as {name: bytes}, read one at a time.
  function unzip(bytes, keep) {
    var arc;
    try {
      arc = archive(bytes);
    } catch (err) {
      return Promise.reject(err && err.mine ? err : mine(READ_FAIL));
    }
    var names = arc.names().filter(keep || function () { return true; }), table = {};
    return names.reduce(function (done, name) {
      return done.then(function () {
        return arc.get(name).then(function (b) { table[name] = b; });
      });
    }, Promise.resolve()).then(function () { return table; });
  }

  // Reads a workbook's parts as its package's relationships name them, then the chosen
  // sheet; choose(names) resolves the index of the sheet to read.
  function readXlsx(file, choose) {
    var arc, book, strings = [], styles;
    function has(n) { return arc.has(n); }
    has.all = function () { return arc.names(); };
    return bytesOf(file).then(function (b) {
      arc = archive(b);
      return arc.text("_rels/.rels");
    }).then(function (rootRels) {
      var part = Xlsx.officePart(rootRels, has);
      return (part ? arc.text(part) : Promise.resolve(undefined)).then(function (xml) {
        return (part ? arc.text(Xlsx.relsPart(part)) : Promise.resolve(undefined)).then(function (rels) {
          book = Xlsx.workbook(part || "xl/workbook.xml", xml, rels, has);
        });
      });
    }).then(function () {
      return book.styles ? arc.text(book.styles) : undefined;
    }).then(function (xml) {
      styles = Xlsx.styles(xml, book.date1904);
      return book.strings ? arc.text(book.strings) : undefined;
    }).then(function (xml) {
      if (xml !== undefined) strings = Xlsx.strings(xml);
      if (!book.sheets.length) throw mine(NO_SHEET);
      return pick(book.sheets, choose);
    }).then(function (sheet) {
      return arc.head(sheet.part);
    }).then(function (part) {
      var r = Xlsx.reader(part.text || "", strings, styles);
      // Once the list is full, the rows after it are only counted: no cells are built.
      return pieces(function (out) { return r.next(out.full); }, new Rows()).then(function (res) {
        return cutShort(res, part.cut);
      });
    });
  }

  // The rows of a part of which only the start was read: said so, and refused when that
  // start held no row at all (a part of nothing but filler is no list to replace one with).
  function cutShort(res, cut) {
    if (!cut) return res;
    if (!res.total) throw mine(ZIP_LARGE);
    res.partial = true;
    return res;
  }

  function bytesOf(file) {
    return file.size > FILE_MAX ? Promise.reject(mine(ZIP_LARGE)) : file.arrayBuffer();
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
    var arc;
    return bytesOf(file).then(function (b) {
      try {
        arc = archive(b);
      } catch (e) {
        throw e && e.message === NOT_ZIP ? mine(NOT_ODS) : e;
      }
      return arc.head("content.xml");
    }).then(function (part) {
      var xml = part.text;
      if (xml === undefined) throw mine(NOT_ODS);
      var names = Ods.sheets(xml);
      if (!names.length) throw mine(part.cut ? ZIP_LARGE : NO_SHEET);
      return pick(names.map(function (n, i) { return { name: n, index: i }; }), choose).then(function (sheet) {
        var r = Ods.reader(xml, sheet.index);
        return pieces(function () { return r.next(); }, new Rows()).then(function (res) {
          return cutShort(res, part.cut);
        });
      });
    });
  }

  // Rows as the text of the list box: a line a row, cells between tabs; a tab or a line
  // break inside a cell (CR LF as one) becomes a space.
  function listText(rows) {
    return rows.filter(function (cells) {
      return cells.some(function (x) { return x.trim() !== ""; });
    }).map(function (cells) {
      return cells.map(function (x) { return x.replace(/\r\n|[\t\n\r]/g, " ").trim(); }).join("\t");
    }).join("\n");
  }

  // Resolves {rows, total, partial?} of the file: the rows that can reach the list, how many
  // non-blank rows were read in all, and whether only the start of the file was read.
  // choose(names) picks one of several sheets. The file's first bytes decide how it is read,
  // whatever its name says. Fails with an error whose message is for the user.
  function read(file, choose) {
    var name = String(file.name).toLowerCase();
    return file.slice(0, 16).arrayBuffer().then(function (b) {
      var k = kind(new Uint8Array(b));
      if (k === "ole") throw mine(OLD_XLS);
      if (k === "binary") throw mine(NOT_TEXT);
      if (k === "zip") return /\.ods$/.test(name) ? readOds(file, choose) : readZip(file, choose);
      if (/\.ods$/.test(name)) throw mine(NOT_ODS);
      if (isWorkbook(name)) throw mine(NOT_ZIP);
      if (/\.xls$/.test(name)) throw mine(OLD_XLS);
      return readText(file);
    }).then(null, function (err) {
      throw err && err.mine ? err : mine(READ_FAIL);
    });
  }
  // A ZIP by another name than .ods: an OpenDocument spreadsheet when it says so, else a workbook.
  function readZip(file, choose) {
    return readXlsx(file, choose).then(null, function (err) {
      if (!err || err.message !== NO_SHEET) throw err;
      return readOds(file, choose).then(null, function () { throw err; });
    });
  }

  // Resolves the file as list text: {text, rows, total, partial} - the text of the rows that
  // can reach the list, their number, the number of non-blank rows read, and whether only
  // the start of the file was read (then total is the count of that start).
  function readList(file, choose) {
    return read(file, choose).then(function (r) {
      return { text: listText(r.rows), rows: r.rows.length, total: r.total, partial: !!r.partial };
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
    isWorkbook: isWorkbook,
    listText: listText,
    readText: readText,
    readXlsx: readXlsx,
    readOds: readOds,
    unzip: unzip,
    archive: archive,
    inflate: inflate,
    Rows: Rows,
    READ_FAIL: READ_FAIL,
    ENTRIES_MAX: ENTRIES_MAX,
    ENTRY_MAX: ENTRY_MAX,
    INFLATE_MAX: INFLATE_MAX,
    FILE_MAX: FILE_MAX
  };
})();

export default ListFile;
