// CellFormat: a workbook cell's number as the spreadsheet shows it, by the cell's number
// format code - dates and times as day/month/year and hours:minutes, percentages, fixed
// decimals and thousands separators, literal text around the number. A code it does not
// read gives the number in its general form, never a wrong date.
var CellFormat = (function () {
  "use strict";

  // The built-in formats a workbook refers to by number. 14 and 22 are the system's short
  // date; on a Hebrew system that is day/month/year.
  var BUILTIN = {
    0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 9: "0%", 10: "0.00%",
    11: "0.00E+00", 12: "# ?/?", 13: "# ??/??", 14: "dd/mm/yyyy", 15: "d-mmm-yy", 16: "d-mmm",
    17: "mmm-yy", 18: "h:mm AM/PM", 19: "h:mm:ss AM/PM", 20: "h:mm", 21: "h:mm:ss",
    22: "dd/mm/yyyy h:mm", 37: "#,##0 ;(#,##0)", 38: "#,##0 ;[Red](#,##0)", 39: "#,##0.00;(#,##0.00)",
    40: "#,##0.00;[Red](#,##0.00)", 45: "mm:ss", 46: "[h]:mm:ss", 47: "mm:ss.0", 48: "##0.0E+0", 49: "@",
  };

  function builtin(id) {
    return Object.prototype.hasOwnProperty.call(BUILTIN, id) ? BUILTIN[id] : "General";
  }

  var MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"];
  var MONTHS_HE = ["ינואר", "פברואר", "מרץ", "אפריל", "מאי", "יוני", "יולי", "אוגוסט", "ספטמבר",
    "אוקטובר", "נובמבר", "דצמבר"];
  var DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
  var DAYS_HE = ["יום ראשון", "יום שני", "יום שלישי", "יום רביעי", "יום חמישי", "יום שישי", "שבת"];

  // ---------------------------------------------------------------- the code's pieces

  // A section of a code as tokens: {t: "lit", v} for text shown as it is, {t: "ph", v} for a
  // placeholder run (date letters, digits). Colours, conditions and fill characters go;
  // a currency tag leaves its symbol; a locale tag says whether names are Hebrew.
  function tokens(code) {
    var out = [], he = false, i = 0, n = code.length;
    function lit(v) {
      if (out.length && out[out.length - 1].t === "lit") out[out.length - 1].v += v;
      else out.push({ t: "lit", v: v });
    }
    while (i < n) {
      var c = code.charAt(i);
      if (c === '"') {
        var e = code.indexOf('"', i + 1);
        if (e < 0) e = n;
        lit(code.slice(i + 1, e));
        i = e + 1;
      } else if (c === "\\") {
        lit(code.charAt(i + 1));
        i += 2;
      } else if (c === "_") {
        lit(" ");
        i += 2;
      } else if (c === "*") {
        i += 2;
      } else if (c === "[") {
        var close = code.indexOf("]", i);
        if (close < 0) close = n;
        var tag = code.slice(i + 1, close);
        if (/^\$/.test(tag)) {
          var dash = tag.indexOf("-");
          var sym = tag.slice(1, dash < 0 ? tag.length : dash);
          var loc = dash < 0 ? "" : tag.slice(dash + 1).toLowerCase();
          if (/(^|0)40d$|^he/.test(loc)) he = true;
          if (sym) lit(sym);
        } else if (/^(h+|m+|s+)$/i.test(tag)) {
          out.push({ t: "ph", v: "[" + tag.toLowerCase() + "]" });
        }
        i = close + 1;
      } else if (/[yYmMdDhHsS]/.test(c)) {
        var j = i;
        while (j < n && code.charAt(j).toLowerCase() === c.toLowerCase()) j++;
        out.push({ t: "ph", v: code.slice(i, j).toLowerCase() });
        i = j;
      } else if (/^(AM\/PM|A\/P)/i.test(code.slice(i, i + 5))) {
        var ap = /^(AM\/PM|A\/P)/i.exec(code.slice(i, i + 5))[0];
        out.push({ t: "ph", v: ap.length > 3 ? "ampm" : "ap" });
        i += ap.length;
      } else if (/[0#?.,%Ee+\-\/ ]/.test(c) || /\d/.test(c)) {
        out.push({ t: "num", v: c });
        i++;
      } else if (c === "@") {
        out.push({ t: "text" });
        i++;
      } else {
        lit(c);
        i++;
      }
    }
    return { list: out, he: he };
  }

  // The sections of a code, split at semicolons outside quotes and brackets.
  function sections(code) {
    var out = [], cur = "", q = false, b = false;
    for (var i = 0; i < code.length; i++) {
      var c = code.charAt(i);
      if (c === '"' && !b) q = !q;
      else if (c === "[" && !q) b = true;
      else if (c === "]" && !q) b = false;
      else if (c === "\\" && !q) { cur += c + code.charAt(++i); continue; }
      if (c === ";" && !q && !b) { out.push(cur); cur = ""; } else cur += c;
    }
    out.push(cur);
    return out;
  }

  function isDate(list) {
    for (var i = 0; i < list.length; i++) {
      if (list[i].t === "ph" && /^[ymdhs[]|^am|^ap/.test(list[i].v)) return true;
    }
    return false;
  }

  // ---------------------------------------------------------------- dates and times

  function pad(n, w) {
    var s = String(n);
    while (s.length < w) s = "0" + s;
    return s;
  }

  // The calendar parts of a serial day number. Serial 60 is the 29th of February 1900,
  // a day that never was but that spreadsheets keep for compatibility.
  function parts(serial, date1904) {
    var days = Math.floor(serial), frac = serial - days;
    var secs = Math.round(frac * 86400);
    if (secs >= 86400) { secs -= 86400; days++; }
    var y, m, d, wd;
    if (!date1904 && days === 60) {
      y = 1900; m = 2; d = 29; wd = 3;
    } else if (!date1904 && days === 0) {
      y = 1900; m = 1; d = 0; wd = 6;   // the day before the first, as spreadsheets show 0
    } else {
      var base = date1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, days < 60 ? 31 : 30);
      var t = new Date(base + days * 86400000);
      y = t.getUTCFullYear(); m = t.getUTCMonth() + 1; d = t.getUTCDate(); wd = t.getUTCDay();
    }
    return { y: y, m: m, d: d, wd: wd, hh: Math.floor(secs / 3600), mi: Math.floor(secs / 60) % 60,
      ss: secs % 60, total: serial };
  }

  function dateText(list, serial, date1904, he) {
    if (!(serial >= 0 && serial < 2958466)) return null;   // before 1900 or after 9999
    var p = parts(serial, date1904), out = "";
    var twelve = list.some(function (k) { return k.t === "ph" && (k.v === "ampm" || k.v === "ap"); });
    for (var i = 0; i < list.length; i++) {
      var k = list[i], v = k.v;
      if (k.t === "lit") { out += v; continue; }
      if (k.t === "num") { out += v === "0" ? "" : v; continue; }
      if (k.t === "text") continue;
      // An m right after hours or right before seconds is minutes.
      var minutes = false;
      if (v === "m" || v === "mm") {
        for (var a = i - 1; a >= 0 && list[a].t !== "ph"; a--);
        for (var b = i + 1; b < list.length && list[b].t !== "ph"; b++);
        minutes = (a >= 0 && /^h|^\[h/.test(list[a].v)) || (b < list.length && /^s|^\[s/.test(list[b].v));
      }
      if (v === "yyyy" || v === "yyy") out += pad(p.y, 4);
      else if (v === "yy" || v === "y") out += pad(p.y % 100, 2);
      else if (minutes) out += v === "mm" ? pad(p.mi, 2) : p.mi;
      else if (v === "m") out += p.m;
      else if (v === "mm") out += pad(p.m, 2);
      else if (v === "mmm") out += (he ? MONTHS_HE : MONTHS)[p.m - 1].slice(0, he ? 99 : 3);
      else if (v === "mmmmm") out += MONTHS[p.m - 1].charAt(0);
      else if (v.charAt(0) === "m") out += (he ? MONTHS_HE : MONTHS)[p.m - 1];
      else if (v === "d") out += p.d;
      else if (v === "dd") out += pad(p.d, 2);
      else if (v === "ddd") out += he ? DAYS_HE[p.wd] : DAYS[p.wd].slice(0, 3);
      else if (v.charAt(0) === "d") out += (he ? DAYS_HE : DAYS)[p.wd];
      else if (v === "h" || v === "hh") {
        var h = twelve ? (p.hh % 12 || 12) : p.hh;
        out += v === "hh" ? pad(h, 2) : h;
      } else if (v === "s") out += p.ss;
      else if (v === "ss") out += pad(p.ss, 2);
      else if (v.charAt(0) === "[") {
        var whole = Math.floor(p.total * 86400 + 0.5);
        var unit = v.charAt(1) === "h" ? 3600 : v.charAt(1) === "m" ? 60 : 1;
        out += pad(Math.floor(whole / unit), v.length - 2);
      } else if (v === "ampm") out += p.hh < 12 ? "AM" : "PM";
      else if (v === "ap") out += p.hh < 12 ? "A" : "P";
    }
    return out;
  }

  // ---------------------------------------------------------------- numbers

  // The number n by a section's digit placeholders: 0 (a digit always), # (a digit when
  // needed), ? (a digit or a blank), one decimal point, a comma between digits for
  // thousands, a comma after the last digit dividing by 1000, % and E+. Digits fill the
  // placeholders from the point outwards, so a code like 000-0000000 keeps its dash.
  function numberText(list, n) {
    var toks = [], i, k;
    for (i = 0; i < list.length; i++) {
      k = list[i];
      if (k.t === "ph") return null;   // letters among digits: not a code this reads
      if (k.t === "text") { toks.push({ k: "lit", v: general(Math.abs(n)) }); continue; }   // @: the value itself
      if (k.t === "lit") { toks.push({ k: "lit", v: k.v }); continue; }
      var v = k.v;
      if (v === "0" || v === "#" || v === "?") toks.push({ k: "d", v: v });
      else if (v === ".") toks.push({ k: "." });
      else if (v === ",") toks.push({ k: "," });
      else if (v === "%") toks.push({ k: "%" });
      else if ((v === "E" || v === "e") && list[i + 1] && (list[i + 1].v === "+" || list[i + 1].v === "-")) {
        toks.push({ k: "E", v: list[i + 1].v });
        i++;
      } else toks.push({ k: "lit", v: v });
    }
    var point = -1, expAt = -1, percent = 0, firstD = -1, lastIntD = -1;
    for (i = 0; i < toks.length; i++) {
      k = toks[i];
      if (k.k === "%") percent++;
      if (k.k === "." && point < 0 && expAt < 0) point = i;
      if (k.k === "E" && expAt < 0) expAt = i;
      if (k.k === "d") {
        if (firstD < 0) firstD = i;
        if (point < 0 && expAt < 0) lastIntD = i;
      }
    }
    if (firstD < 0 && point < 0) {
      return toks.map(function (t) { return t.k === "lit" ? t.v : t.k === "%" ? "%" : t.k === "," ? "," : ""; }).join("");
    }
    var intEnd = point >= 0 ? point : expAt >= 0 ? expAt : toks.length;
    var fracEnd = expAt >= 0 ? expAt : toks.length;
    // Commas: between integer digits they group thousands; after the last one they scale.
    var grouping = false, scale = 0;
    for (i = 0; i < intEnd; i++) {
      if (toks[i].k !== ",") continue;
      if (i > firstD && i < lastIntD) grouping = true;
      else if (i > lastIntD && lastIntD >= 0) scale++;
    }
    var intPh = [], fracPh = [];
    for (i = 0; i < intEnd; i++) if (toks[i].k === "d") intPh.push(i);
    for (i = intEnd + 1; i < fracEnd; i++) if (toks[i].k === "d") fracPh.push(i);
    var x = Math.abs(n) * Math.pow(100, percent) / Math.pow(1000, scale), e = 0;
    if (expAt >= 0) {
      var step = Math.max(1, intPh.length > 1 ? intPh.length : 1);
      e = x === 0 ? 0 : Math.floor(Math.log10(x) / step) * step;
      if (intPh.length === 1 || intPh.length === 0) e = x === 0 ? 0 : Math.floor(Math.log10(x));
      x = x / Math.pow(10, e);
      if (+x.toFixed(fracPh.length) >= Math.pow(10, Math.max(1, intPh.length === 1 ? 1 : step))) {
        x /= Math.pow(10, step);
        e += step;
      }
    }
    var fixed = x.toFixed(Math.min(20, fracPh.length));
    var dot = fixed.indexOf(".");
    var digits = dot < 0 ? fixed : fixed.slice(0, dot), frac = dot < 0 ? "" : fixed.slice(dot + 1);
    if (digits === "0") digits = "";
    if (grouping) digits = digits.replace(/\B(?=(\d{3})+(?!\d))/g, ",");
    var out = new Array(toks.length);
    // Integer placeholders, right to left; the leftmost takes every digit left over.
    var left = digits;
    for (var p = intPh.length - 1; p >= 0; p--) {
      var ph = toks[intPh[p]].v, put;
      if (p === 0) put = left !== "" ? left : ph === "0" ? "0" : ph === "?" ? " " : "";
      else if (left !== "") {
        var take = left.length >= 2 && left.charAt(left.length - 1) !== "," && left.charAt(left.length - 2) === "," ? 2 : 1;
        put = left.slice(left.length - take);
        left = left.slice(0, left.length - take);
      } else put = ph === "0" ? "0" : ph === "?" ? " " : "";
      out[intPh[p]] = put;
    }
    // Decimal placeholders, left to right; optional ones drop trailing zeros.
    var keep = frac.length;
    for (var q = fracPh.length - 1; q >= 0; q--) {
      if (toks[fracPh[q]].v === "0" || frac.charAt(q) !== "0") break;
      keep = q;
    }
    for (q = 0; q < fracPh.length; q++) {
      var fv = toks[fracPh[q]].v;
      out[fracPh[q]] = q < keep ? frac.charAt(q) : fv === "?" ? " " : "";
    }
    var text = "";
    for (i = 0; i < toks.length; i++) {
      k = toks[i];
      if (k.k === "d") text += out[i];
      else if (k.k === "lit") text += k.v;
      else if (k.k === "%") text += "%";
      else if (k.k === ".") text += i === point ? "." : "";
      else if (k.k === "E") {
        var ed = 0;
        for (var r = i + 1; r < toks.length && toks[r].k === "d"; r++) ed++;
        text += "E" + (e < 0 ? "-" : k.v === "+" ? "+" : "") + pad(Math.abs(e), ed);
        i = r - 1;
      } else if (k.k === "," && (i < firstD || i >= intEnd)) text += "";
    }
    if (intPh.length === 0 && point >= 0 && text.charAt(0) === ".") text = "0" + text;
    return text;
  }

  // The general form: the number with at most 10 decimals and no binary noise
  // (0.1 + 0.2 shows as 0.3), as a spreadsheet's General format shows it.
  function general(n) {
    if (!isFinite(n)) return String(n);
    if (Math.abs(n) >= 1e11 && Math.abs(n) < 1e21 && Math.floor(n) === n) return String(n);
    return String(Number(n.toPrecision(11)));
  }

  // ---------------------------------------------------------------- the whole

  var memo = {};

  function compile(code) {
    if (Object.prototype.hasOwnProperty.call(memo, code)) return memo[code];
    var secs = sections(code).map(tokens);
    return (memo[code] = secs);
  }

  // The text of a number cell whose stored value is the text `value`, by the format code.
  // date1904: the workbook counts days from 1904. A value that is not a number is returned
  // as it is.
  function format(value, code, date1904) {
    var s = String(value);
    var n = Number(s);
    if (s === "" || !isFinite(n)) return s;
    if (!code || /^general$/i.test(code)) return general(n);
    var secs = compile(code);
    // Sections: positive; negative; zero; text. A condition in brackets is not read.
    var sec = secs[0], neg = false;
    if (n < 0 && secs.length > 1 && secs[1].list.length) { sec = secs[1]; neg = true; }
    else if (n === 0 && secs.length > 2 && secs[2].list.length) sec = secs[2];
    var list = sec.list;
    if (/^general$/i.test(list.map(function (k) { return k.v || ""; }).join(""))) return general(n);
    var out;
    if (isDate(list)) out = dateText(list, n, date1904, sec.he || secs[0].he);
    else out = numberText(list, neg ? Math.abs(n) : n);
    if (out === null) return general(n);
    if (n < 0 && !neg && !isDate(list) && /[1-9]/.test(out)) out = "-" + out;
    return out;
  }

  return { format: format, builtin: builtin, general: general };
})();
