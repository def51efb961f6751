// CellFormat: a workbook cell's value as the spreadsheet shows it, by the cell's number
// format code - dates and times as day/month/year and hours:minutes with Hebrew month and
// day names, percentages, fixed decimals and thousands separators, fractions, scientific
// notation, literal text and currency around the number, sections for negative numbers and
// zero, and conditions that choose a section. Digits come from the number's 15 significant
// decimal digits, as spreadsheets keep them, so a file's binary noise (10.220000000000001)
// never shows. A code it does not read gives the number in its general form, never a
// wrong date.
var CellFormat = (function () {
  "use strict";

  // The built-in formats a workbook refers to by number, as a Hebrew system shows them
  // (the short date is day/month/year, the currency the shekel).
  var SHEKEL = '"\u20aa"';
  var BUILTIN = {
    0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00",
    5: SHEKEL + " #,##0;" + SHEKEL + " -#,##0", 6: SHEKEL + " #,##0;[Red]" + SHEKEL + " -#,##0",
    7: SHEKEL + " #,##0.00;" + SHEKEL + " -#,##0.00", 8: SHEKEL + " #,##0.00;[Red]" + SHEKEL + " -#,##0.00",
    9: "0%", 10: "0.00%", 11: "0.00E+00", 12: "# ?/?", 13: "# ??/??", 14: "dd/mm/yyyy", 15: "dd-mmm-yy",
    16: "dd-mmm", 17: "mmm-yy", 18: "h:mm AM/PM", 19: "h:mm:ss AM/PM", 20: "hh:mm", 21: "hh:mm:ss",
    22: "dd/mm/yyyy hh:mm", 37: "#,##0;-#,##0", 38: "#,##0;[Red]-#,##0", 39: "#,##0.00;-#,##0.00",
    40: "#,##0.00;[Red]-#,##0.00",
    41: '_ * #,##0_ ;_ * -#,##0_ ;_ * "-"_ ;_ @_ ',
    42: "_ " + SHEKEL + ' * #,##0_ ;_ ' + SHEKEL + ' * -#,##0_ ;_ ' + SHEKEL + ' * "-"_ ;_ @_ ',
    43: '_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * "-"??_ ;_ @_ ',
    44: "_ " + SHEKEL + ' * #,##0.00_ ;_ ' + SHEKEL + ' * -#,##0.00_ ;_ ' + SHEKEL + ' * "-"??_ ;_ @_ ',
    45: "mm:ss", 46: "[h]:mm:ss", 47: "mm:ss.0", 48: "##0.0E+0", 49: "@",
  };

  function builtin(id) {
    if (Object.prototype.hasOwnProperty.call(BUILTIN, id)) return BUILTIN[id];
    // The formats of East Asian systems (27-36, 50-58) show as the short date here.
    return (id >= 27 && id <= 36) || (id >= 50 && id <= 58) ? BUILTIN[14] : "General";
  }

  var MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"];
  var MONTHS_HE = ["ינואר", "פברואר", "מרץ", "אפריל", "מאי", "יוני", "יולי", "אוגוסט", "ספטמבר",
    "אוקטובר", "נובמבר", "דצמבר"];
  var DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
  var DAYS_HE = ["ראשון", "שני", "שלישי", "רביעי", "חמישי", "שישי", "שבת"];
  var DAYS_HE_SHORT = ["א", "ב", "ג", "ד", "ה", "ו", "ש"];

  // ---------------------------------------------------------------- the code's pieces

  // A section of a code: its tokens - {t: "lit", v} for text shown as it is, {t: "ph", v} for
  // a date or time placeholder run, {t: "num", v} for a character of a number's pattern,
  // {t: "text"} for @ - its condition ({op, v} or null), and whether names are Hebrew
  // (they are unless a locale tag names another language). Colours and fill characters go;
  // a currency tag leaves its symbol.
  function tokens(code) {
    var out = [], he = true, cond = null, i = 0, n = code.length;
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
        var tag = code.slice(i + 1, close), m;
        if (/^\$/.test(tag)) {
          var dash = tag.indexOf("-");
          var sym = tag.slice(1, dash < 0 ? tag.length : dash);
          var loc = dash < 0 ? "" : tag.slice(dash + 1).toLowerCase();
          // The language is the low ten bits of the locale's number: 0x0d is Hebrew.
          if (/^[0-9a-f]+$/.test(loc) && loc.length >= 3) he = (parseInt(loc, 16) & 0x3ff) === 0x0d;
          else if (/^[a-z]{2,3}(-|$)/.test(loc)) he = /^(he|iw)(-|$)/.test(loc);
          if (sym) lit(sym);
        } else if (/^(h+|m+|s+)$/i.test(tag)) {
          out.push({ t: "ph", v: "[" + tag.toLowerCase() + "]" });
        } else if ((m = /^(<=|>=|<>|<|>|=)\s*(-?[\d.]+(?:[eE][+-]?\d+)?)$/.exec(tag))) {
          cond = { op: m[1], v: +m[2] };
        }
        i = close + 1;
      } else if (/[yYmMdDhHsS]/.test(c) && !/^general/i.test(code.slice(i, i + 7))) {
        var j = i;
        while (j < n && code.charAt(j).toLowerCase() === c.toLowerCase()) j++;
        out.push({ t: "ph", v: code.slice(i, j).toLowerCase() });
        i = j;
      } else if (/^(AM\/PM|A\/P)/i.test(code.slice(i, i + 5))) {
        var ap = /^(AM\/PM|A\/P)/i.exec(code.slice(i, i + 5))[0];
        out.push({ t: "ph", v: ap.length > 3 ? "ampm" : "ap" });
        i += ap.length;
      } else if (/^general/i.test(code.slice(i, i + 7))) {
        out.push({ t: "general" });
        i += 7;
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
    return { list: out, he: he, cond: cond };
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

  // ---------------------------------------------------------------- decimal digits

  function pad(n, w) {
    var s = String(n);
    while (s.length < w) s = "0" + s;
    return s;
  }

  // The 15 significant digits of x > 0 and its decimal exponent: x = d.ddd... x 10^e.
  function digits15(x) {
    var t = x.toExponential(14), k = t.indexOf("e");
    return { d: t.charAt(0) + t.slice(2, k), e: +t.slice(k + 1) };
  }
  // Adds one to a string of digits.
  function inc(s) {
    var a = s.split(""), i = a.length - 1;
    while (i >= 0 && a[i] === "9") a[i--] = "0";
    if (i < 0) return "1" + a.join("");
    a[i] = String(+a[i] + 1);
    return a.join("");
  }
  // x >= 0 rounded to `places` decimals as "int.frac", by its 15 significant digits and
  // rounding halves away from zero (1.005 with two decimals is 1.01, as spreadsheets show it).
  function fixed(x, places) {
    var whole;
    if (!(x > 0)) whole = "0";
    else {
      var g = digits15(x), keep = g.e + 1 + places;
      if (keep <= 0) whole = keep === 0 && g.d.charAt(0) >= "5" ? "1" : "0";
      else if (keep >= g.d.length) whole = g.d + new Array(keep - g.d.length + 1).join("0");
      else {
        whole = g.d.slice(0, keep);
        if (g.d.charAt(keep) >= "5") whole = inc(whole);
      }
    }
    whole = pad(whole, places + 1);
    var cut = whole.length - places;
    return places ? whole.slice(0, cut) + "." + whole.slice(cut) : whole;
  }

  // The general form: up to 15 significant digits without trailing zeros, in plain digits
  // from 10^-9 to below 10^16 and in scientific notation beyond (1.5E-10, 1E+16).
  function general(n) {
    if (!isFinite(n)) return String(n);
    if (n === 0) return "0";
    var g = digits15(Math.abs(n)), d = g.d.replace(/0+$/, ""), e = g.e, out;
    if (e >= 16 || e < -9) {
      out = d.charAt(0) + (d.length > 1 ? "." + d.slice(1) : "") + "E" + (e < 0 ? "-" : "+") + pad(Math.abs(e), 2);
    } else if (e < 0) {
      out = "0." + new Array(-e).join("0") + d;
    } else if (d.length <= e + 1) {
      out = d + new Array(e + 2 - d.length).join("0");
    } else {
      out = d.slice(0, e + 1) + "." + d.slice(e + 1);
    }
    return (n < 0 ? "-" : "") + out;
  }

  // ---------------------------------------------------------------- dates and times

  // The calendar parts of a serial day number. Serial 60 is the 29th of February 1900,
  // a day that never was but that spreadsheets keep for compatibility. `tenths`: the
  // decimals of a second the code shows.
  function parts(serial, date1904, tenths, round) {
    // A time of day is cut to the second it shows (0.999999 is 23:59:59, not midnight);
    // elapsed times and decimals of a second are rounded (`round`).
    var days = Math.floor(serial), frac = serial - days, unit = Math.pow(10, tenths || 0);
    var secs = round ? Math.round(frac * 86400 * unit) / unit : Math.floor(frac * 86400 * unit + 1e-3) / unit;
    if (secs >= 86400) secs = Math.floor(frac * 86400 * unit) / unit;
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
    var whole = Math.floor(secs);
    return { y: y, m: m, d: d, wd: wd, hh: Math.floor(whole / 3600), mi: Math.floor(whole / 60) % 60,
      ss: whole % 60, sub: secs - whole, total: serial };
  }

  function dateText(list, serial, date1904, he) {
    // Elapsed times may be negative; a time of day alone needs no calendar.
    var elapsed = list.some(function (k) { return k.t === "ph" && k.v.charAt(0) === "["; });
    var calendar = list.some(function (k) { return k.t === "ph" && /^[yd]/.test(k.v); }) || /mmm/.test(list.map(function (k) { return k.t === "ph" ? k.v : ""; }).join(" "));
    var limit = calendar ? 2958466 : 1e16;
    if (!(serial >= 0 && serial < limit) && !(elapsed && isFinite(serial) && Math.abs(serial) < limit)) return null;
    var twelve = list.some(function (k) { return k.t === "ph" && (k.v === "ampm" || k.v === "ap"); });
    // Decimals of a second: the zeros after a point that follows the seconds.
    var tenths = 0, i;
    for (i = 0; i < list.length; i++) {
      if (list[i].t === "num" && list[i].v === "." && i > 0 && list[i - 1].t === "ph" && /^s|^\[s/.test(list[i - 1].v)) {
        for (var z = i + 1; z < list.length && list[z].t === "num" && list[z].v === "0"; z++) tenths++;
      }
    }
    var neg = serial < 0, p = parts(Math.abs(serial), date1904, tenths, elapsed || tenths > 0), out = "";
    for (i = 0; i < list.length; i++) {
      var k = list[i], v = k.v;
      if (k.t === "lit") { out += v; continue; }
      if (k.t === "num") {
        if (v === "." && tenths && i > 0 && list[i - 1].t === "ph" && /^s|^\[s/.test(list[i - 1].v)) {
          out += "." + pad(Math.round(p.sub * Math.pow(10, tenths)), tenths);
          i += tenths;
        } else out += v === "0" ? "" : v;
        continue;
      }
      if (k.t !== "ph") continue;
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
      else if (v === "mmm") out += (he ? MONTHS_HE : MONTHS)[p.m - 1].slice(0, 3);
      else if (v === "mmmmm") out += (he ? MONTHS_HE : MONTHS)[p.m - 1].charAt(0);
      else if (v.charAt(0) === "m") out += (he ? MONTHS_HE : MONTHS)[p.m - 1];
      else if (v === "d") out += p.d;
      else if (v === "dd") out += pad(p.d, 2);
      else if (v === "ddd") out += he ? DAYS_HE_SHORT[p.wd] : DAYS[p.wd].slice(0, 3);
      else if (v.charAt(0) === "d") out += (he ? DAYS_HE : DAYS)[p.wd];
      else if (v === "h" || v === "hh") {
        var h = twelve ? (p.hh % 12 || 12) : p.hh;
        out += v === "hh" ? pad(h, 2) : h;
      } else if (v === "s") out += p.ss;
      else if (v === "ss") out += pad(p.ss, 2);
      else if (v.charAt(0) === "[") {
        var whole = Math.floor(p.total * 86400 + 0.5);
        var unit = v.charAt(1) === "h" ? 3600 : v.charAt(1) === "m" ? 60 : 1;
        out += (neg ? "-" : "") + pad(Math.floor(whole / unit), v.length - 2);
      } else if (v === "ampm") out += p.hh < 12 ? "AM" : "PM";
      else if (v === "ap") out += p.hh < 12 ? "A" : "P";
    }
    return out;
  }

  // ---------------------------------------------------------------- fractions

  // The fraction nearest to x (0 <= x < 1) with a denominator of at most `most`, or by the
  // fixed denominator `fixedDen`: [numerator, denominator].
  function nearest(x, most, fixedDen) {
    if (fixedDen) return [Math.round(x * fixedDen), fixedDen];
    var best = [0, 1], err = x;
    for (var d = 1; d <= most; d++) {
      var num = Math.round(x * d), e = Math.abs(x - num / d);
      if (e < err - 1e-12) { best = [num, d]; err = e; }
    }
    return best;
  }

  // A number by a fraction section (# ?/?, # ??/??, ?/8, 0/100): [integer part] numerator/denominator.
  function fractionText(list, n) {
    var slash = -1, i;
    for (i = 0; i < list.length; i++) if (list[i].t === "num" && list[i].v === "/") { slash = i; break; }
    // The numerator's placeholders just before the slash, the integer's before a space.
    var numStart = slash;
    while (numStart > 0 && list[numStart - 1].t === "num" && /[0#?]/.test(list[numStart - 1].v)) numStart--;
    var intStart = -1;
    for (i = numStart - 1; i >= 0; i--) {
      if (list[i].t === "num" && /[0#?]/.test(list[i].v)) { intStart = i; break; }
    }
    var denEnd = slash + 1, den = "";
    while (denEnd < list.length && list[denEnd].t === "num" && /[0-9#?]/.test(list[denEnd].v)) den += list[denEnd++].v;
    if (!den) return null;
    var fixedDen = /^\d+$/.test(den) && +den > 0 ? +den : 0;
    var most = Math.pow(10, den.replace(/\d/g, "").length || den.length) - 1;
    var x = Math.abs(n), whole = intStart >= 0 ? Math.floor(x) : 0, f = nearest(x - whole, most, fixedDen);
    if (intStart < 0 && !fixedDen) f = nearest(x - Math.floor(x), most, 0);
    var numer = f[0], dn = f[1];
    if (intStart < 0) numer += Math.floor(x) * dn;
    else if (numer === dn) { whole++; numer = 0; }
    var numPh = list.slice(numStart, slash).map(function (k) { return k.v; }).join("");
    var out = "";
    // Before the integer: the literals; the integer; what stands between it and the fraction.
    for (i = 0; i < (intStart >= 0 ? intStart : numStart); i++) out += list[i].t === "lit" ? list[i].v : list[i].t === "num" && list[i].v !== "," ? list[i].v : "";
    if (intStart >= 0) {
      var intPh = "";
      for (i = intStart; i >= 0 && list[i].t === "num" && /[0#?,]/.test(list[i].v); i--) intPh = list[i].v + intPh;
      out = out.slice(0, out.length - (intPh.length - 1));
      var wt = whole ? String(whole) : /0/.test(intPh) || (numer === 0) ? "0" : "";
      out += wt;
    }
    var between = "";
    for (i = intStart + 1; i >= 0 && i < numStart; i++) between += list[i].t === "lit" ? list[i].v : list[i].v;
    if (intStart >= 0 && numer === 0) {
      // No fraction to show: blanks where it would stand.
      return out + (fixedDen ? "" : between.replace(/./g, " ")) + new Array(numPh.length + den.length + 2).join(" ") + rest(list, denEnd);
    }
    var ns = String(numer);
    while (ns.length < numPh.length) ns = (numPh.charAt(numPh.length - ns.length - 1) === "0" ? "0" : numPh.charAt(numPh.length - ns.length - 1) === "?" ? " " : "") + ns;
    var ds = fixedDen ? den : String(dn);
    while (ds.length < den.length) ds += den.charAt(ds.length) === "?" ? " " : "";
    if (ds.length < den.length) ds = ds + new Array(den.length - ds.length + 1).join(" ");
    return out + between + ns + "/" + ds + rest(list, denEnd);
  }
  function rest(list, from) {
    var out = "";
    for (var i = from; i < list.length; i++) if (list[i].t === "lit") out += list[i].v;
    return out;
  }

  // ---------------------------------------------------------------- numbers

  // The number n (not negative) by a section's digit placeholders: 0 (a digit always),
  // # (a digit when needed), ? (a digit or a blank), one decimal point, a comma between
  // digits for thousands, a comma after the last digit dividing by 1000, % and E+. Digits
  // fill the placeholders from the point outwards, so a code like 000-0000000 keeps its dash.
  function numberText(list, n) {
    var toks = [], i, k;
    for (i = 0; i < list.length; i++) {
      k = list[i];
      if (k.t === "ph") return null;   // letters among digits: not a code this reads
      if (k.t === "general") { toks.push({ k: "lit", v: general(n) }); continue; }
      if (k.t === "text") { toks.push({ k: "lit", v: general(n) }); continue; }   // @: the value itself
      if (k.t === "lit") { toks.push({ k: "lit", v: k.v }); continue; }
      var v = k.v;
      if (v === "/") return fractionText(list, n);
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
    // Commas: between integer digits they group thousands; right after the last digit
    // (of the integer or of the decimals) each one divides by a thousand.
    var grouping = false, scale = 0, lastD = -1;
    for (i = 0; i < fracEnd; i++) if (toks[i].k === "d") lastD = i;
    for (i = 0; i < fracEnd; i++) {
      if (toks[i].k !== ",") continue;
      if (i > firstD && i < lastIntD) grouping = true;
      else if (i > lastD && lastD >= 0) scale++;
    }
    var intPh = [], fracPh = [];
    for (i = 0; i < intEnd; i++) if (toks[i].k === "d") intPh.push(i);
    for (i = intEnd + 1; i < fracEnd; i++) if (toks[i].k === "d") fracPh.push(i);
    var x = Math.abs(n) * Math.pow(100, percent) / Math.pow(1000, scale), e = 0;
    if (expAt >= 0) {
      // Engineering notation (##0.0E+0) keeps the exponent a multiple of the integer places.
      var step = intPh.length > 1 ? intPh.length : 1;
      e = x === 0 ? 0 : Math.floor(digits15(x).e / step) * step;
      x = x / Math.pow(10, e);
      if (+fixed(x, fracPh.length) >= Math.pow(10, step)) {
        x /= Math.pow(10, step);
        e += step;
      }
    }
    var fx = fixed(x, Math.min(20, fracPh.length));
    var dot = fx.indexOf(".");
    var digits = dot < 0 ? fx : fx.slice(0, dot), frac = dot < 0 ? "" : fx.slice(dot + 1);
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
      }
    }
    if (intPh.length === 0 && point >= 0 && text.charAt(0) === ".") text = "0" + text;
    return text;
  }

  // ---------------------------------------------------------------- the whole

  var memo = {};

  function compile(code) {
    if (Object.prototype.hasOwnProperty.call(memo, code)) return memo[code];
    var secs = sections(code).map(tokens);
    return (memo[code] = secs);
  }

  function holds(cond, n) {
    switch (cond.op) {
      case "<": return n < cond.v;
      case "<=": return n <= cond.v;
      case ">": return n > cond.v;
      case ">=": return n >= cond.v;
      case "=": return n === cond.v;
      default: return n !== cond.v;
    }
  }

  // The section a number takes: {sec, abs} (abs: the section shows the number without its
  // sign, as a negative section does). Without conditions: positive; negative; zero. With
  // them, the first section whose condition holds, else the one without a condition.
  function choose(secs, n) {
    var conds = secs.some(function (s) { return s.cond; });
    if (!conds) {
      if (n < 0 && secs.length > 1) return { sec: secs[1], abs: true };
      if (n === 0 && secs.length > 2) return { sec: secs[2], abs: true };
      return { sec: secs[0], abs: false };
    }
    var last = Math.min(secs.length, 3);
    for (var i = 0; i < last; i++) {
      var s = secs[i];
      if (s.cond ? holds(s.cond, n) : i > 0) return { sec: s, abs: i > 0 || (s.cond && s.cond.v <= 0 && /</.test(s.cond.op)) };
    }
    return { sec: secs[0], abs: false };
  }

  // The text of a number cell whose stored value is the text `value`, by the format code.
  // date1904: the workbook counts days from 1904. A value that is not a number is returned
  // as it is.
  function format(value, code, date1904) {
    var s = String(value);
    var n = Number(s);
    if (s === "" || !isFinite(n)) return s;
    if (!code || /^general$/i.test(code)) return general(n);
    var secs = compile(code), c = choose(secs, n), list = c.sec.list;
    if (!list.length) return "";   // an empty section shows nothing
    if (list.length === 1 && list[0].t === "general") return general(c.abs ? Math.abs(n) : n);
    var out;
    if (isDate(list)) out = dateText(list, c.abs ? Math.abs(n) : n, date1904, c.sec.he && secs[0].he);
    else out = numberText(list, Math.abs(n));
    if (out === null) return general(n);
    // The sign, where the section does not stand for negative numbers itself.
    if (n < 0 && !c.abs && !isDate(list) && /[1-9]/.test(out)) out = "-" + out;
    return out;
  }

  // A boolean cell: TRUE or FALSE, or what its format shows for 1 and 0 when the format is
  // made of words ("כן";"כן";"לא").
  function bool(value, code) {
    var on = value === "1" || value === "true";
    if (code && /"/.test(code) && !/[0#?]/.test(code.replace(/"[^"]*"/g, ""))) return format(on ? "1" : "0", code);
    return on ? "TRUE" : "FALSE";
  }

  // A date cell written as an ISO date and time (t="d"): by its format when that is a date
  // format, else as the short date (and the time, when it has one).
  var ISO = /^(\d{4})-(\d\d)-(\d\d)(?:T(\d\d):(\d\d)(?::(\d\d)(\.\d+)?)?)?(Z|[+-]\d\d:?\d\d)?$/;
  function isoDate(value, code, date1904) {
    var m = ISO.exec(String(value).trim());
    if (!m) return String(value);
    var ms = Date.UTC(+m[1], +m[2] - 1, +m[3], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0), Math.round(+(m[7] || 0) * 1000));
    var base = date1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, 30);
    var serial = (ms - base) / 86400000;
    if (!date1904 && serial < 61) serial -= 1;   // before March 1900 the serials count the day that never was
    var secs = code ? compile(code) : null;
    if (secs && isDate(secs[0].list)) return format(String(serial), code, date1904);
    return format(String(serial), serial % 1 ? "dd/mm/yyyy hh:mm" : "dd/mm/yyyy", date1904);
  }

  return { format: format, builtin: builtin, general: general, bool: bool, isoDate: isoDate };
})();

export default CellFormat;
