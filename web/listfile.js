// ListFile: reads a merge list from a file the user picked: a workbook
// (.xlsx, or .ods from LibreOffice: our own ZIP reader over the browser's
// deflate-raw, with size limits; the sheet chosen when there are several; cells
// as the sheet shows them) or a text file (.csv, .tsv, .txt: its encoding and
// delimiter found, quoted cells by RFC 4180), into rows of cells.
var ListFile = (function () {
  "use strict";

  var READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
  var NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
  var ENTRY_MAX = 64 * 1024 * 1024, INFLATE_MAX = 160 * 1024 * 1024, FILE_MAX = 256 * 1024 * 1024;
  var SHEET_PART = /^xl\/worksheets\/sheet\d+\.xml$/;
  var BOOK_PARTS = { "xl/sharedStrings.xml": 1, "xl/workbook.xml": 1, "xl/_rels/workbook.xml.rels": 1, "xl/styles.xml": 1 };
  function workbookPart(name) { return BOOK_PARTS[name] === 1 || SHEET_PART.test(name); }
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
            var row = next();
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

  function parseXml(text) { return new DOMParser().parseFromString(text, "application/xml"); }
  function child(el, tag) {
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.tagName === tag) return c;
    return null;
  }

  // Calls each(el) for every element named tag in the XML text, in document
  // order, until each gives false. A large text is parsed a piece of whole
  // elements at a time (inside a copy of the root's start tag, which declares
  // the namespaces), with a pause between pieces, so that a huge part neither
  // freezes the window nor fills the memory; as with the whole text, reading
  // ends where the parser meets an error.
  var XML_PIECE = 1 << 20;
  function eachElement(bytes, tag, each) {
    var text = new TextDecoder().decode(bytes);
    if (text.length <= XML_PIECE) {
      var all = parseXml(text).getElementsByTagName(tag);
      for (var i = 0; i < all.length; i++) if (each(all[i]) === false) break;
      return Promise.resolve();
    }
    var root = /<([^?!\/\s>][^\s>\/]*)([^>]*)>/.exec(text);
    var attrs = root ? root[2].replace(/\/$/, "") : "";
    var close = "</" + tag + ">", first = new RegExp("<" + tag + "[\\s>/]").exec(text);
    var at = first ? first.index : 0, end = text.lastIndexOf(close);
    if (!first || end < at) return Promise.resolve();
    end += close.length;
    return new Promise(function (resolve, reject) {
      (function piece() {
        try {
          var next = at + XML_PIECE >= end ? -1 : text.indexOf(close, at + XML_PIECE);
          var stop = next < 0 ? end : next + close.length;
          var doc = parseXml("<w" + attrs + ">" + text.slice(at, stop) + "</w>");
          var els = doc.getElementsByTagName(tag);
          for (var i = 0; i < els.length; i++) if (each(els[i]) === false) { resolve(); return; }
          if (stop >= end || doc.getElementsByTagName("parsererror").length) { resolve(); return; }
          at = stop;
          setTimeout(piece, 0);
        } catch (e) { reject(e); }
      })();
    });
  }

  function text(bytes) { return bytes ? new TextDecoder().decode(bytes) : ""; }
  function attrOf(el, name) {
    var v = el.getAttribute(name);
    if (v !== null) return v;
    // A prefixed attribute (r:id) under whatever prefix the file declares.
    for (var i = 0; i < el.attributes.length; i++) {
      var a = el.attributes[i];
      if (a.localName === name.slice(name.indexOf(":") + 1) && a.name.indexOf(":") > 0) return a.value;
    }
    return null;
  }

  // The workbook's sheets in its own order, each with its part, from the workbook
  // and its relationships; without them, the sheet parts sorted by name.
  function sheetsOf(t) {
    var out = [];
    if (t["xl/workbook.xml"] && t["xl/_rels/workbook.xml.rels"]) {
      var rels = {}, relDoc = parseXml(text(t["xl/_rels/workbook.xml.rels"])).getElementsByTagName("Relationship");
      for (var i = 0; i < relDoc.length; i++) {
        var target = relDoc[i].getAttribute("Target") || "";
        rels[relDoc[i].getAttribute("Id")] = target.charAt(0) === "/" ? target.slice(1) : "xl/" + target;
      }
      var sheets = parseXml(text(t["xl/workbook.xml"])).getElementsByTagName("sheet");
      for (var j = 0; j < sheets.length; j++) {
        var part = rels[attrOf(sheets[j], "r:id")];
        if (part && t[part]) out.push({ name: sheets[j].getAttribute("name") || "", part: part });
      }
    }
    if (!out.length) {
      // Without the workbook's list the sheets have no names to choose by: the first part is read.
      var parts = Object.keys(t).filter(function (k) { return SHEET_PART.test(k); }).sort();
      if (parts.length) out = [{ name: "", part: parts[0] }];
    }
    return out;
  }

  // The number format code of every cell style, and whether dates count from 1904.
  function stylesOf(t) {
    var codes = [], custom = {}, date1904 = false;
    if (t["xl/workbook.xml"]) {
      var pr = parseXml(text(t["xl/workbook.xml"])).getElementsByTagName("workbookPr")[0];
      var v = pr && pr.getAttribute("date1904");
      date1904 = v === "1" || v === "true";
    }
    if (t["xl/styles.xml"]) {
      var doc = parseXml(text(t["xl/styles.xml"]));
      var fmts = doc.getElementsByTagName("numFmt");
      for (var i = 0; i < fmts.length; i++) custom[fmts[i].getAttribute("numFmtId")] = fmts[i].getAttribute("formatCode") || "";
      var xfs = doc.getElementsByTagName("cellXfs")[0];
      if (xfs) {
        for (var x = xfs.firstElementChild; x; x = x.nextElementSibling) {
          if (x.tagName !== "xf") continue;
          var id = x.getAttribute("numFmtId") || "0";
          codes.push(Object.prototype.hasOwnProperty.call(custom, id) ? custom[id] : CellFormat.builtin(+id));
        }
      }
    }
    return { codes: codes, date1904: date1904 };
  }

  // Reads the workbook's sheets; choose(names) resolves the index of the sheet to read.
  function readXlsx(file, choose) {
    var t, strings = [], out = new Rows(), styles;
    return (file.size > FILE_MAX ? Promise.reject(mine(READ_FAIL)) : file.arrayBuffer()).then(function (b) {
      return unzip(b);
    }).then(function (table) {
      t = table;
      styles = stylesOf(t);
      if (!t["xl/sharedStrings.xml"]) return;
      return eachElement(t["xl/sharedStrings.xml"], "si", function (si) {
        var ts = si.getElementsByTagName("t"), s = "";
        for (var j = 0; j < ts.length; j++) s += ts[j].textContent;
        strings.push(s);
      });
    }).then(function () {
      var sheets = sheetsOf(t);
      if (!sheets.length) throw mine(NO_SHEET);
      return pick(sheets, choose);
    }).then(function (sheet) {
      return eachElement(t[sheet.part], "row", function (row) {
        // Once the list is full, the rows after it are only counted: no cells are built.
        if (out.full) {
          if (/\S/.test(row.textContent)) out.total++;
          return;
        }
        var cells = [], any = false;
        for (var c = row.firstElementChild; c; c = c.nextElementSibling) {
          if (c.tagName !== "c") continue;
          var ref = c.getAttribute("r") || "", col = 0;
          for (var q = 0; q < ref.length; q++) {
            var ch = ref.charCodeAt(q);
            if (ch < 65 || ch > 90) break;
            col = col * 26 + ch - 64;
            if (col > MAX_COLS) { col = MAX_COLS; break; }   // past the last column a sheet has
          }
          col = Math.max(0, col - 1);
          var type = c.getAttribute("t"), v = child(c, "v"), val;
          if (type === "s" && v) val = strings[parseInt(v.textContent, 10)] || "";
          else if (type === "inlineStr") { var it = c.getElementsByTagName("t")[0]; val = it ? it.textContent : ""; }
          else {
            val = v ? v.textContent : "";
            // A number as the sheet shows it, by its cell style's format.
            var st = c.getAttribute("s");
            if (val !== "" && (type === null || type === "n") && st !== null && styles.codes[+st] !== undefined)
              val = CellFormat.format(val, styles.codes[+st], styles.date1904);
          }
          while (cells.length < col) cells.push("");
          cells[col] = val;
          if (!any && val.trim()) any = true;
        }
        if (any) out.add(cells);
      });
    }).then(function () {
      return out.result();
    });
  }
  var MAX_COLS = 16384;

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

  return {
    read: read,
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
