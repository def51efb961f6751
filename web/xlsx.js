// Xlsx: the rows of an Excel workbook (.xlsx) from the texts of its parts - the sheets in
// the workbook's order, the number format of every cell style, the shared strings, and the
// rows of one sheet with every cell as the sheet shows it. Reads the markup with a small
// scanner of its own, not the browser's XML parser, so that it runs in a worker beside the
// page (and in Node) and reads a part of many megabytes in one pass.
import CellFormat from "./cellformat.js";
import Ods from "./ods.js";
var Xlsx = (function () {
  "use strict";

  // A tag, or markup that holds no element: a comment, a processing instruction, a
  // character data section, a document type declaration.
  var TAG = /<(?:(\/?)([A-Za-z_][\w.:-]*)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>|!--[\s\S]*?-->|\?[\s\S]*?\?>|!\[CDATA\[[\s\S]*?\]\]>|![A-Z][^>]*>)/g;
  // Entities and character references, read as the OpenDocument reader reads them.
  var unescape = Ods.unescape;
  var OTHER = /<!\[CDATA\[([\s\S]*?)\]\]>|<[!?][\s\S]*?>/g;
  // Character data as it reads: entities replaced, a CDATA section as it stands.
  function chars(raw) {
    if (raw.indexOf("<") < 0) return unescape(raw);
    var out = "", at = 0, m;
    OTHER.lastIndex = 0;
    while ((m = OTHER.exec(raw)) !== null) {
      out += unescape(raw.slice(at, m.index)) + (m[1] !== undefined ? m[1] : "");
      at = OTHER.lastIndex;
    }
    return out + unescape(raw.slice(at));
  }

  // Walks the tags of an XML text. next() moves to the next start or end tag and sets
  // name, attrs, start (a start tag), empty (<x/>) and depth (the open elements, this one
  // among them when it is a start tag that is not empty); text() gives the character data
  // between the tag before and this one. next() is false at the end of the text and where
  // the markup breaks (an end tag that does not close the open element): reading stops
  // there, as an XML parser stops at its first error.
  function Scan(xml) {
    this.xml = xml;
    this.at = 0;
    this.from = 0;
    this.to = 0;
    this.open = [];
    this.depth = 0;
  }
  Scan.prototype.next = function () {
    var xml = this.xml, m;
    this.from = this.at;
    for (;;) {
      TAG.lastIndex = this.at;
      m = TAG.exec(xml);
      if (m === null) return false;
      this.at = TAG.lastIndex;
      if (m[2] !== undefined) break;
    }
    this.to = m.index;
    this.name = m[2];
    this.attrs = m[3];
    this.start = m[1] !== "/";
    this.empty = m[4] === "/";
    if (this.start) {
      if (!this.empty) this.open.push(this.name);
    } else if (this.open.pop() !== this.name) return false;
    this.depth = this.open.length;
    return true;
  };
  Scan.prototype.text = function () {
    return chars(this.xml.slice(this.from, this.to));
  };

  var ATTRS = {};
  // The value of attribute `name` in a tag's attribute text, or null.
  function attr(attrs, name) {
    var re = ATTRS[name] || (ATTRS[name] = new RegExp("(?:^|\\s)" + name.replace(/[.:]/g, "\\$&") + "\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    var m = re.exec(attrs);
    return m ? unescape(m[1] !== undefined ? m[1] : m[2]) : null;
  }
  // A namespaced attribute (r:id) under whatever prefix the file declares.
  function prefixed(attrs, local) {
    var re = ATTRS[":" + local] || (ATTRS[":" + local] = new RegExp("\\s[A-Za-z_][\\w.-]*:" + local + "\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    var m = re.exec(attrs);
    return m ? unescape(m[1] !== undefined ? m[1] : m[2]) : null;
  }

  // Calls each(scan) at every start tag named `name`.
  function eachTag(xml, name, each) {
    var s = new Scan(xml);
    while (s.next()) if (s.start && s.name === name) each(s);
  }

  // ---------------------------------------------------------------- the package

  // A relationship's target as a part name: relative to the folder of the part `from`,
  // or from the package's root when it starts with a slash.
  function resolve(from, target) {
    var path = target.charAt(0) === "/" ? target.slice(1) : from.slice(0, from.lastIndexOf("/") + 1) + target;
    var out = [];
    path.split("/").forEach(function (seg) {
      if (seg === "..") out.pop();
      else if (seg !== "." && seg !== "") out.push(seg);
    });
    return out.join("/");
  }
  // The relationships part of a part: xl/workbook.xml -> xl/_rels/workbook.xml.rels.
  function relsPart(part) {
    var cut = part.lastIndexOf("/") + 1;
    return part.slice(0, cut) + "_rels/" + part.slice(cut) + ".rels";
  }
  // The relationships of part `from` (the text of its .rels part): [{id, type, part}],
  // the type as the last word of its address (worksheet, styles, sharedStrings...).
  function rels(from, xml) {
    var out = [];
    if (xml === undefined || xml === null) return out;
    eachTag(String(xml), "Relationship", function (s) {
      if ((attr(s.attrs, "TargetMode") || "").toLowerCase() === "external") return;
      var type = attr(s.attrs, "Type") || "";
      out.push({ id: attr(s.attrs, "Id"), type: type.slice(type.lastIndexOf("/") + 1), part: resolve(from, attr(s.attrs, "Target") || "") });
    });
    return out;
  }
  // The workbook part, from the package's relationships (the text of _rels/.rels); without
  // them, xl/workbook.xml. has(name) gives the part's name as the package spells it, or null.
  function officePart(rootRels, has) {
    var list = rels("", rootRels);
    for (var i = 0; i < list.length; i++) {
      if (list[i].type === "officeDocument" && has(list[i].part)) return has(list[i].part);
    }
    return has("xl/workbook.xml");
  }

  // The workbook: its sheets in its own order, each {name, part}; the parts of its styles and
  // shared strings; whether dates count from 1904. `part`: the workbook's part name, `xml`
  // its text, `relsXml` the text of its relationships. Without the workbook's list of sheets,
  // the first worksheet part by name is read (it has no name to choose by).
  var SHEET_PART = /(^|\/)worksheets\/sheet\d+\.xml$/i;
  function workbook(part, xml, relsXml, has) {
    var byId = {}, out = { sheets: [], styles: null, strings: null, date1904: false };
    var list = rels(part, relsXml);
    list.forEach(function (r) {
      byId[r.id] = r;
      var name = has(r.part);
      if (r.type === "styles" && name) out.styles = name;
      else if (r.type === "sharedStrings" && name) out.strings = name;
    });
    if (xml !== undefined && xml !== null) {
      var s = new Scan(String(xml));
      while (s.next()) {
        if (!s.start) continue;
        if (s.name === "workbookPr") {
          var v = attr(s.attrs, "date1904");
          out.date1904 = v === "1" || v === "true";
        } else if (s.name === "sheet") {
          var r = byId[prefixed(s.attrs, "id")], name = r && r.type === "worksheet" ? has(r.part) : null;
          if (name) out.sheets.push({ name: attr(s.attrs, "name") || "", part: name });
        }
      }
    }
    if (!out.sheets.length) {
      var found = null;
      (has.all ? has.all() : []).forEach(function (k) {
        if (SHEET_PART.test(k) && (found === null || k < found)) found = k;
      });
      if (found) out.sheets.push({ name: "", part: found });
    }
    if (!list.length) {
      out.styles = out.styles || has(resolve(part, "styles.xml"));
      out.strings = out.strings || has(resolve(part, "sharedStrings.xml"));
    }
    return out;
  }

  // The number format code of every cell style (the text of the styles part), and the
  // workbook's date system.
  function styles(xml, date1904) {
    var codes = [], custom = {};
    if (xml !== undefined && xml !== null) {
      var s = new Scan(String(xml)), xfs = -1, ids = [];
      while (s.next()) {
        if (!s.start) {
          if (s.name === "cellXfs") xfs = -1;
          continue;
        }
        if (s.name === "numFmt") custom[attr(s.attrs, "numFmtId")] = attr(s.attrs, "formatCode") || "";
        else if (s.name === "cellXfs" && !s.empty) xfs = s.depth;
        else if (s.name === "xf" && xfs >= 0 && s.depth === xfs + (s.empty ? 0 : 1)) ids.push(attr(s.attrs, "numFmtId") || "0");
      }
      for (var i = 0; i < ids.length; i++) {
        codes.push(Object.prototype.hasOwnProperty.call(custom, ids[i]) ? custom[ids[i]] : CellFormat.builtin(+ids[i]));
      }
    }
    return { codes: codes, date1904: !!date1904 };
  }

  // A string as the cell shows it: the escapes of characters XML cannot hold (_x000D_ for a
  // carriage return, _x005F_ for an underscore) read, and a line break inside the cell as
  // one break, however the file wrote it.
  var ESCAPED = /_x([0-9A-Fa-f]{4})_/g;
  function cellText(t) {
    if (t.indexOf("_x") >= 0) t = t.replace(ESCAPED, function (all, hex) { return String.fromCharCode(parseInt(hex, 16)); });
    return t.indexOf("\r") >= 0 ? t.replace(/\r\n?/g, "\n") : t;
  }

  // The text of a string item (<si>, or a cell's <is>) whose start tag the scan is at:
  // its <t> runs joined, the reading aids of East Asian text (<rPh>) left out.
  function stringItem(s) {
    var depth = s.depth, out = "", aside = 0;
    if (s.empty) return "";
    while (s.next()) {
      if (s.start) {
        if (s.name === "rPh" && !s.empty) aside++;
        continue;
      }
      if (s.depth < depth) break;
      if (s.name === "rPh") aside--;
      else if (s.name === "t" && !aside) out += s.text();
    }
    return cellText(out);
  }

  // The shared strings in their order.
  function strings(xml) {
    var out = [], s = new Scan(xml);
    while (s.next()) if (s.start && s.name === "si") out.push(stringItem(s));
    return out;
  }

  var MAX_COLS = 16384;
  // The column of a cell reference (A1 is 0), or -1 without one.
  function column(ref) {
    var col = 0, q = 0;
    for (; q < ref.length; q++) {
      var ch = ref.charCodeAt(q);
      if (ch < 65 || ch > 90) break;
      col = col * 26 + ch - 64;
      if (col > MAX_COLS) { col = MAX_COLS; break; }   // past the last column a sheet has
    }
    return q === 0 ? -1 : col - 1;
  }

  // Reads the rows of a sheet part one at a time, with the workbook's shared strings and
  // styles. next(count) gives the cells of the next row as the sheet shows them ([] for a
  // row without any), or null after the last row. With `count`, a row is only looked at:
  // it comes as [] when blank, else as one cell that stands for it, and no cell is built
  // (the rows past a full list are only counted).
  function Reader(xml, strs, st) {
    this.s = new Scan(xml);
    this.strings = strs;
    this.styles = st;
  }
  Reader.prototype.next = function (count) {
    var s = this.s;
    for (;;) {
      if (!s.next()) return null;
      if (s.start && s.name === "row") break;
    }
    if (s.empty) return [];
    if (count) {
      // Only looked at: the row's markup up to its end tag is searched for a value or a text
      // with something in it, without walking its tags (markup other than elements inside
      // the row goes the long way).
      var end = s.xml.indexOf("</row>", s.at);
      if (end >= 0) {
        var body = s.xml.slice(s.at, end);
        if (body.indexOf("<!") < 0 && body.indexOf("<?") < 0 && body.indexOf("<row") < 0) {
          s.at = s.from = end + 6;
          s.open.pop();
          s.depth = s.open.length;
          return FILLED.test(body) ? ["x"] : [];
        }
      }
    }
    var row = s.depth, cells = [], any = false, at = -1;
    while (s.next()) {
      if (!s.start) {
        if (s.depth < row) return count ? (any ? ["x"] : []) : cells;
        continue;
      }
      if (s.name !== "c" || s.depth !== (s.empty ? row : row + 1)) continue;
      var ca = cellAttrs(s.attrs), ref = column(ca.r || ""), type = ca.t, style = ca.s;
      // A cell without its reference follows the one before it.
      at = ref >= 0 ? ref : at + 1;
      var v = null, inline = null, depth = s.depth;
      if (!s.empty) {
        while (s.next()) {
          if (s.start) {
            if (s.name === "is" && s.depth === depth + (s.empty ? 0 : 1)) inline = stringItem(s);
            continue;
          }
          if (s.depth < depth) break;
          if (s.name === "v" && s.depth === depth) v = s.text();
        }
      }
      var val;
      if (count) {
        if (!any && /\S/.test(inline !== null ? inline : v || "")) any = true;
        continue;
      }
      var code = style !== null ? this.styles.codes[+style] : undefined;
      if (type === "s" && v !== null) val = this.strings[parseInt(v, 10)] || "";
      else if (type === "inlineStr") val = inline || "";
      else if (type === "b") val = v === null ? "" : CellFormat.bool(v, code);
      else if (type === "d") val = v === null ? "" : CellFormat.isoDate(v, code, this.styles.date1904);
      else if (type === "e" || type === "str") val = cellText(v || "");
      else val = v === null ? "" : CellFormat.format(v, code, this.styles.date1904);
      while (cells.length < at) cells.push("");
      cells[at] = val;
    }
    return null;   // the markup broke inside the row: it is not read
  };

  var FILLED = /<(?:v|t)(?:\s[^>]*)?>\s*[^<\s]/;
  // The reference, type and style of a cell's tag, in one pass over its attributes.
  var ATTR = /([A-Za-z_][\w.:-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  function cellAttrs(attrs) {
    var out = { r: null, t: null, s: null }, m;
    ATTR.lastIndex = 0;
    while ((m = ATTR.exec(attrs)) !== null) {
      var k = m[1];
      if (k === "r" || k === "t" || k === "s") out[k] = unescape(m[2] !== undefined ? m[2] : m[3]);
    }
    return out;
  }

  function reader(xml, strs, st) {
    return new Reader(String(xml), strs || [], st || { codes: [], date1904: false });
  }

  return { officePart: officePart, relsPart: relsPart, rels: rels, workbook: workbook, styles: styles, strings: strings,
    reader: reader, SHEET_PART: SHEET_PART };
})();

export default Xlsx;
