// ListFile: reads a merge list from a file the user picked: a workbook
// (.xlsx: our own ZIP reader over the browser's deflate-raw, with size
// limits) or a text file (.csv, .tsv, .txt), into rows of cells.
var ListFile = (function () {
  "use strict";

  var READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
  var NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
  var ENTRY_MAX = 64 * 1024 * 1024, INFLATE_MAX = 160 * 1024 * 1024, FILE_MAX = 256 * 1024 * 1024;
  var SHEET_PART = /^xl\/worksheets\/sheet\d+\.xml$/;
  function mine(text) { var e = new Error(text); e.mine = true; return e; }

  // Rows of a file, kept only while they can still reach the list: blank rows
  // are left out and reading stops once the rows hold more than the list keeps.
  function Rows() {
    this.rows = [];
    this.size = 0;
  }
  Rows.prototype.add = function (cells) {
    var len = cells.length - 1, any = false;
    for (var i = 0; i < cells.length; i++) {
      var t = cells[i].trim();
      if (!t) continue;
      any = true;
      len += t.length;
      var m = t.match(Core.LIST_DROPPED);   // characters the list itself removes take no room
      if (m) len -= m.length;
    }
    if (!any) return true;
    this.rows.push(cells);
    this.size += len + 1;
    return this.size <= Core.LIST_MAX + 1;
  };

  function readText(file) {
    return file.slice(0, ENTRY_MAX).arrayBuffer().then(function (buf) {
      var s = new TextDecoder("utf-8", { ignoreBOM: true }).decode(buf);
      if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
      var out = new Rows(), at = 0;
      return new Promise(function (resolve) {
        (function piece() {
          // So many lines at a time, then a pause: a huge file of short or
          // blank lines keeps the window responsive while it is read.
          for (var k = 0; k < 100000; k++) {
            var nl = s.indexOf("\n", at);
            var line = s.slice(at, nl < 0 ? s.length : nl);
            if (line.charCodeAt(line.length - 1) === 13) line = line.slice(0, -1);
            if (!out.add(line.split(line.indexOf("\t") >= 0 ? "\t" : ",")) || nl < 0) {
              resolve(out.rows);
              return;
            }
            at = nl + 1;
          }
          setTimeout(piece, 0);
        })();
      });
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

  function unzip(bytes) {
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
        if (name !== "xl/sharedStrings.xml" && !SHEET_PART.test(name)) continue;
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

  function readXlsx(file) {
    var t, strings = [], out = new Rows();
    return (file.size > FILE_MAX ? Promise.reject(mine(READ_FAIL)) : file.arrayBuffer()).then(unzip).then(function (table) {
      t = table;
      if (!t["xl/sharedStrings.xml"]) return;
      return eachElement(t["xl/sharedStrings.xml"], "si", function (si) {
        var ts = si.getElementsByTagName("t"), s = "";
        for (var j = 0; j < ts.length; j++) s += ts[j].textContent;
        strings.push(s);
      });
    }).then(function () {
      var sheets = Object.keys(t).filter(function (k) { return SHEET_PART.test(k); }).sort();
      if (!sheets.length) throw mine("לא נמצא גיליון בקובץ.");
      return eachElement(t[sheets[0]], "row", function (row) {
        var cells = [], any = false;
        for (var c = row.firstElementChild; c; c = c.nextElementSibling) {
          if (c.tagName !== "c") continue;
          var ref = c.getAttribute("r") || "", col = 0;
          for (var q = 0; q < ref.length; q++) {
            var ch = ref.charCodeAt(q);
            if (ch < 65 || ch > 90) break;
            col = col * 26 + ch - 64;
            if (col > Core.LIST_MAX) { col = Core.LIST_MAX + 1; break; }   // past what a list line can hold
          }
          col = Math.max(0, col - 1);
          var type = c.getAttribute("t"), v = child(c, "v"), val;
          if (type === "s" && v) val = strings[parseInt(v.textContent, 10)] || "";
          else if (type === "inlineStr") { var it = c.getElementsByTagName("t")[0]; val = it ? it.textContent : ""; }
          else val = v ? v.textContent : "";
          while (cells.length < col) cells.push("");
          cells[col] = val;
          if (!any && val.trim()) any = true;
        }
        return !any || out.add(cells);
      });
    }).then(function () {
      return out.rows;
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

  function isWorkbook(name) { return /\.xlsx$/.test(String(name).toLowerCase()); }

  // Resolves the rows of the file; fails with an error whose message is for the user.
  function read(file) {
    return (isWorkbook(file.name) ? readXlsx(file) : readText(file)).then(null, function (err) {
      throw err && err.mine ? err : mine(READ_FAIL);
    });
  }

  return {
    read: read,
    isWorkbook: isWorkbook,
    listText: listText,
    readText: readText,
    readXlsx: readXlsx,
    unzip: unzip,
    inflate: inflate,
    Rows: Rows,
    READ_FAIL: READ_FAIL,
    ENTRY_MAX: ENTRY_MAX,
    INFLATE_MAX: INFLATE_MAX,
    FILE_MAX: FILE_MAX
  };
})();
