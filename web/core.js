// Core: the designer's rules - sheet catalogue and geometry, the design model and its
// normalisation, label markup in millimetres, and the composition of printable pages.
// Plain values in, plain values and markup text out; it touches no page element, so
// the editor page, the kit page and Node (tests, benchmarks) all load the same file.
var Core = (function () {
  "use strict";

  // Host name of the build's site root address (CMake PELMORA_SITE_ROOT, default
  // "https://korvid.example/"). It must match that setting; the build may substitute it.
  var SITE_HOST = "korvid.example";

  // ---------------------------------------------------------------- safe reading

  // Every value may come from a stored document, a restored file or a print request:
  // members may be getters that throw, objects may lack a prototype, conversions may fail.
  function get(o, k) {
    try {
      return o[k];
    } catch (e) {
      return undefined;
    }
  }
  function isArr(x) {
    try {
      return Array.isArray(x);
    } catch (e) {
      return false; // a revoked proxy
    }
  }
  function isObj(x) {
    return x !== null && typeof x === "object" && !isArr(x);
  }
  function own(table, k) {
    return typeof k === "string" && Object.prototype.hasOwnProperty.call(table, k);
  }
  function keyOf(table, k, def) {
    return own(table, k) ? k : def;
  }
  function text(v) {
    if (typeof v === "string") return v;
    if (v === null || v === undefined) return "";
    try {
      return String(v);
    } catch (e) {
      return "";
    }
  }
  function len(a) {
    try {
      var n = a.length;
      return typeof n === "number" && n > 0 ? Math.floor(n) : 0;
    } catch (e) {
      return 0;
    }
  }
  // A number member of a geometry record, or NaN (arithmetic on objects could throw).
  function nget(o, k) {
    var v = isObj(o) ? get(o, k) : undefined;
    return typeof v === "number" ? v : NaN;
  }
  // Counts, copies and skipped slots are whole numbers in use: a fractional value counts
  // as the next whole number (a fractional copies yields that many labels).
  function whole(n) {
    return Math.ceil(n);
  }

  // Texts are counted and cut by what a reader sees as one character (a grapheme
  // cluster: a letter with its points, an emoji sequence joined by ZWJ, a flag), so a cut
  // never leaves half an emoji or a letter without its marks. A cluster may hold many
  // code units; a text keeps at most CLUSTER_UNITS units per character it may hold.
  var SEG = null;
  try {
    if (typeof Intl === "object" && Intl && typeof Intl.Segmenter === "function") {
      SEG = new Intl.Segmenter(undefined, { granularity: "grapheme" });
    }
  } catch (e) {
    SEG = null;
  }
  var CLUSTER_UNITS = 8;

  // Cut at max units, never leaving half of a surrogate pair at the end (a lone
  // surrogate would make the document unreadable JSON for strict readers).
  function unitCut(s, max) {
    if (s.length <= max) return s;
    var c = s.charCodeAt(max - 1);
    return s.slice(0, c >= 0xd800 && c <= 0xdbff ? max - 1 : max);
  }

  // Ends (in units) of the clusters of s that start within its first `units` units.
  function clusterEnds(s, units, each) {
    var part = s.length > units + 64 ? s.slice(0, units + 64) : s;
    var it = SEG.segment(part)[Symbol.iterator]();
    for (var x = it.next(); !x.done; x = it.next()) {
      var end = x.value.index + x.value.segment.length;
      // The last cluster of a slice may go on past it: it counts only in the whole text.
      if (end === part.length && part.length < s.length) return;
      if (each(end) === false) return;
    }
  }

  // At most max characters (clusters), and at most max x CLUSTER_UNITS units, cut
  // between clusters.
  function cut(s, max) {
    if (s.length <= max) return s;
    if (!SEG) return unitCut(s, max);
    var cap = max * CLUSTER_UNITS, n = 0, at = 0;
    clusterEnds(s, cap, function (end) {
      if (end > cap) return false;
      at = end;
      return ++n < max;
    });
    return s.slice(0, at);
  }

  // At most max units, cut between clusters (the merge list is bounded by its size).
  function cutUnits(s, max) {
    if (s.length <= max) return s;
    if (!SEG) return unitCut(s, max);
    var from = Math.max(0, max - 64), at = -1;
    clusterEnds(s.slice(from), max - from, function (end) {
      if (end > max - from) return false;
      at = from + end;
    });
    return at < 0 ? unitCut(s, max) : s.slice(0, at);
  }

  // The number of characters (clusters) of s.
  function chars(s) {
    var t = text(s);
    if (!SEG) return t.length;
    var n = 0, it = SEG.segment(t)[Symbol.iterator]();
    for (var x = it.next(); !x.done; x = it.next()) n++;
    return n;
  }

  // ---------------------------------------------------------------- small helpers

  var ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
  var ESC_RE = /[&<>"']/g;
  var ESC_TEST = /[&<>"']/;
  function escOne(c) {
    return ESC[c];
  }
  function esc(s) {
    var t = text(s);
    return ESC_TEST.test(t) ? t.replace(ESC_RE, escOne) : t;
  }

  function lineHTML(t) {
    var e = esc(t);
    return e.indexOf("\n") < 0 ? e : e.replace(/\n/g, "<br>");
  }

  // Phone numbers, web and e-mail addresses read left to right inside a right-to-left
  // line: each is set as an isolated left-to-right island that never breaks inside, so
  // "+972-54-987-6543" keeps its plus sign in front and "(03) 555-1234" its area code.
  var ISLAND = new RegExp([
    "(?:https?://|www\\.)[^\\s<>\"']+", // web address with its scheme or www.
    "[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+", // e-mail address
    "(?:[A-Za-z0-9][A-Za-z0-9-]*\\.)+[A-Za-z]{2,}(?:/[^\\s<>\"']*)?", // bare domain
    "\\+\\d[\\d ()./-]*\\d", // international number, blanks allowed
    "\\(\\d{1,4}\\) ?\\d[\\d.-]*\\d", // area code in brackets
    "\\d[\\d.-]*\\d", // local number
  ].join("|"), "g");
  var ISLAND_TEST = /[0-9@.]/;
  var TRAIL = /[.,;:!?)\]]+$/;
  var HEBREW = /[\u0590-\u05ff]/;
  // A number is a phone number from seven digits on; shorter ones (a house number, a
  // weight) are left to the line.
  function isIsland(t) {
    var c = t.charCodeAt(0);
    if (c !== 43 && c !== 40 && !(c >= 48 && c <= 57)) return true;
    // Counted by hand: this runs for every number of every label of a long list.
    for (var i = 0, n = 0; i < t.length; i++) {
      c = t.charCodeAt(i);
      if (c >= 48 && c <= 57 && ++n >= 7) return true;
    }
    return false;
  }
  function island(t) {
    return '<bdi dir="ltr">' + esc(t) + "</bdi>";
  }
  // esc(t), line feeds as breaks, with every phone number and address an island.
  function runHTML(t) {
    var s = text(t);
    if (!ISLAND_TEST.test(s)) return lineHTML(s);
    var out = "", at = 0, m;
    ISLAND.lastIndex = 0;
    while ((m = ISLAND.exec(s)) !== null) {
      var word = m[0], tail = TRAIL.exec(word);
      if (tail && !(tail[0] === ")" && word.indexOf("(") >= 0)) word = word.slice(0, word.length - tail[0].length);
      if (!word || !isIsland(word)) continue;
      out += lineHTML(s.slice(at, m.index)) + island(word);
      at = m.index + word.length;
      ISLAND.lastIndex = at;
    }
    return out + lineHTML(s.slice(at));
  }
  // The phone field holds a number: all of it is one island, unless it holds words too.
  function phoneHTML(t) {
    return HEBREW.test(t) ? runHTML(t) : island(t);
  }

  var CTRL = /[\u0000-\u0009\u000B-\u001F\u200E\u200F\u202A-\u202E]/g;
  var RUNS = / {2,}/g;
  function clean(s, max) {
    var m = typeof max === "number" && max >= 0 ? Math.floor(max) : 80;
    var t = text(s).replace(CTRL, " ").replace(RUNS, " ").trim();
    return cut(t, m);
  }

  function num(v, lo, hi, def) {
    var n;
    if (typeof v === "number") n = v;
    else if (v === null || v === false || v === "") n = 0;
    else if (v === true) n = 1;
    else if (typeof v === "string") n = Number(v);
    else return def;
    if (Number.isNaN(n) || n === Infinity || n === -Infinity) return def;
    if (typeof lo === "number" && n < lo) n = lo;
    if (typeof hi === "number" && n > hi) n = hi;
    return n;
  }

  function bool(v, def) {
    return v === true || v === false ? v : def;
  }

  function str(v, max) {
    return typeof v === "string" ? unitCut(v, max) : "";
  }

  function uid() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  }

  function byId(a, id) {
    if (!isArr(a)) return null;
    for (var i = 0, n = len(a); i < n; i++) {
      var e = get(a, i);
      if (e !== null && typeof e === "object" && get(e, "id") === id) return e;
    }
    return null;
  }

  function unpack(x) {
    return x;
  }

  // A copy of a plain value (a design record: texts, numbers, flags, small records and
  // arrays), and whether two plain values are equal member by member in the same order.
  // Values that are not plain (getters that throw, revoked proxies) copy as null and
  // compare as different.
  function copy(v) {
    if (v === null || typeof v !== "object") return v;
    try {
      var arr = isArr(v), keys = Object.keys(v), o = arr ? [] : {};
      for (var i = 0; i < keys.length; i++) o[keys[i]] = copy(get(v, keys[i]));
      return o;
    } catch (e) {
      return null;
    }
  }
  function same(a, b) {
    if (a === b) return true;
    if (a === null || b === null || typeof a !== "object" || typeof b !== "object") return false;
    try {
      if (isArr(a) !== isArr(b)) return false;
      var ka = Object.keys(a), kb = Object.keys(b);
      if (ka.length !== kb.length) return false;
      for (var i = 0; i < ka.length; i++) if (ka[i] !== kb[i] || !same(get(a, ka[i]), get(b, kb[i]))) return false;
      return true;
    } catch (e) {
      return false;
    }
  }

  function freeze(o) {
    Object.keys(o).forEach(function (k) {
      if (o[k] && typeof o[k] === "object") freeze(o[k]);
    });
    return Object.freeze(o);
  }

  // ---------------------------------------------------------------- sheets and geometry

  function sheet(name, cols, rows, w, h, top, side, gapX, gapY, round) {
    return { name: name, cols: cols, rows: rows, w: w, h: h, top: top, side: side,
      gapX: gapX, gapY: gapY, round: round };
  }

  // r35: side 7.5 and column gap 2.5 centre the five 37 mm circles across the page
  // (2 x 7.5 + 5 x 37 + 4 x 2.5 = 210), so the sheet passes the fit test.
  var SHEETS = freeze({
    bc10: sheet("כרטיסי ביקור · 10 בדף (85×55)", 2, 5, 85, 55, 11, 15, 10, 0, 0),
    a21: sheet("מדבקות · 21 בדף (63.5×38.1)", 3, 7, 63.5, 38.1, 15.15, 7.2, 2.5, 0, 0),
    a24: sheet("מדבקות · 24 בדף (70×37)", 3, 8, 70, 37, 0, 0, 0, 0, 0),
    a14: sheet("מדבקות · 14 בדף (99.1×38.1)", 2, 7, 99.1, 38.1, 15.15, 4.65, 2.5, 0, 0),
    a8: sheet("מדבקות · 8 בדף (99.1×67.7)", 2, 4, 99.1, 67.7, 13.1, 4.65, 2.5, 0, 0),
    a10: sheet("מדבקות · 10 בדף (99.1×57)", 2, 5, 99.1, 57, 6, 4.65, 2.5, 0, 0),
    a40: sheet("מדבקות קטנות · 40 בדף (52.5×29.7)", 4, 10, 52.5, 29.7, 0, 0, 0, 0, 0),
    a65: sheet("מדבקות קטנות · 65 בדף (38.1×21.2)", 5, 13, 38.1, 21.2, 10.7, 4.65, 2.5, 0, 0),
    r24: sheet("מדבקות עגולות · 24 בדף (40 מ״מ)", 4, 6, 40, 40, 19, 15, 5, 5, 1),
    r35: sheet("מדבקות עגולות · 35 בדף (37 מ״מ)", 5, 7, 37, 37, 16, 7.5, 2.5, 3, 1),
    a4: sheet("דף A4 שלם (210×297)", 1, 1, 210, 297, 0, 0, 0, 0, 0),
    a2: sheet("חצי A4 · 2 בדף (210×148.5)", 1, 2, 210, 148.5, 0, 0, 0, 0, 0),
    custom: { name: "מידות משלי" },
  });

  // The user's own sheet: member, lowest, highest, default.
  var CUSTOM = [
    ["cols", 1, 10, 2], ["rows", 1, 20, 5], ["w", 10, 210, 85], ["h", 10, 297, 55],
    ["top", 0, 100, 10], ["side", 0, 100, 10], ["gx", 0, 50, 5], ["gy", 0, 50, 5],
  ];

  function customOf(c) {
    var o = isObj(c) ? c : {}, r = {};
    for (var i = 0; i < CUSTOM.length; i++) {
      var f = CUSTOM[i];
      r[f[0]] = num(get(o, f[0]), f[1], f[2], f[3]);
    }
    r.round = bool(get(o, "round"), false);
    return r;
  }

  function geom(d) {
    var key = isObj(d) ? get(d, "sheet") : undefined;
    if (!own(SHEETS, key)) return geom(design(d));
    if (key === "custom") {
      var c = customOf(get(d, "custom"));
      return { cols: whole(c.cols), rows: whole(c.rows), w: c.w, h: c.h, top: c.top,
        side: c.side, gx: c.gx, gy: c.gy, round: c.round };
    }
    var s = SHEETS[key];
    return { cols: s.cols, rows: s.rows, w: s.w, h: s.h, top: s.top, side: s.side,
      gx: s.gapX, gy: s.gapY, round: s.round === 1 };
  }

  // Sums of decimal millimetres carry binary rounding; a sum equal to a limit passes.
  var EPS = 1e-9;

  function gridWidth(g) {
    var cols = nget(g, "cols");
    return 2 * nget(g, "side") + cols * nget(g, "w") + (cols - 1) * nget(g, "gx");
  }
  function gridHeight(g) {
    var rows = nget(g, "rows");
    return nget(g, "top") + rows * nget(g, "h") + (rows - 1) * nget(g, "gy");
  }

  // Room left below the last row once calibration has moved the rows by dy.
  function creditRoom(g, dy) {
    return 297 - gridHeight(g) - (typeof dy === "number" && dy > 0 ? dy : 0);
  }

  function fits(g) {
    return gridWidth(g) <= 210.5 + EPS && gridHeight(g) <= 297.5 + EPS;
  }

  // Slot s of a page: rows from the top, columns from the right.
  function slot(g, s, dx, dy) {
    var cols = Math.max(1, whole(nget(g, "cols")) || 1), n = typeof s === "number" && s > 0 ? whole(s) : 0;
    var r = Math.floor(n / cols), c = n - r * cols;
    var w = nget(g, "w"), h = nget(g, "h");
    return {
      right: nget(g, "side") + c * (w + nget(g, "gx")) + (typeof dx === "number" ? dx : 0),
      top: nget(g, "top") + r * (h + nget(g, "gy")) + (typeof dy === "number" ? dy : 0),
      w: w, h: h,
    };
  }

  function fix2(n) {
    var t = n.toFixed(2);
    return t === "-0.00" ? "0.00" : t;
  }

  // The width of an A4 page, which the kit's pages have (mm).
  var PAGE_W = 210;

  // A length in mm as CSS pixels on the grid of the page's eight-times layout: a whole
  // eighth of a pixel (1/768 inch, 0.033 mm).
  function gridPx(mm) {
    return Math.round((mm * 768) / 25.4) / 8;
  }

  // The position text of a slot, as a label or cut mark carries it at the front of its style.
  // Slots are measured from the page's top-right corner; the text places each edge at the
  // nearest point of the layout grid counted from the page's left edge, where the browser
  // draws box edges in any case. Every label then starts on a whole pixel of the enlarged
  // layout, its texts fall on the same fractions in every slot, and the PDF repeats one set
  // of drawing commands from label to label instead of shifting each by a fraction.
  function slotStyle(g, s, dx, dy) {
    var p = slot(g, s, dx, dy);
    var left = gridPx(PAGE_W - p.right - p.w), top = gridPx(p.top);
    return "left:" + left + "px;top:" + top + "px;width:" + (gridPx(PAGE_W - p.right) - left) +
      "px;height:" + (gridPx(p.top + p.h) - top) + "px";
  }

  // ---------------------------------------------------------------- design model

  var KINDS = freeze({
    card: { emoji: "💼", name: "כרטיס ביקור", sheet: "bc10" },
    product: { emoji: "🏷️", name: "מדבקת מוצר", sheet: "a21" },
    ship: { emoji: "📦", name: "מדבקת משלוח / כתובת", sheet: "a14" },
    gemach: { emoji: "🤝", name: "תווית לגמ״ח", sheet: "a21" },
    jar: { emoji: "🫙", name: "תווית לצנצנת ולאוכל", sheet: "r24" },
    name: { emoji: "🎒", name: "מדבקות שם לציוד", sheet: "a65" },
  });

  // Colours of a theme: main, accent, background and ink paint the label; mt and at are
  // the main and accent colours as text colours (title and contact line, second line),
  // the same hue made dark enough to read: at least 4.5:1 against the background.
  function theme(name, m, a, bg, ink, mt, at) {
    return { name: name, m: m, a: a, bg: bg, ink: ink, mt: mt || m, at: at || a };
  }
  var THEMES = freeze({
    navy: theme("כחול וזהב", "#0b1d49", "#c8922e", "#ffffff", "#14203d", "", "#966e23"),
    royal: theme("כחול", "#1f56c8", "#7fb0ff", "#ffffff", "#14203d", "", "#2563d9"),
    green: theme("ירוק", "#1d6b47", "#d6a21c", "#ffffff", "#14203d", "", "#926f13"),
    red: theme("אדום", "#a8142a", "#f2b84b", "#ffffff", "#14203d", "", "#9e6b0b"),
    choco: theme("חום", "#5b3415", "#d9a050", "#fffaf2", "#3a2412", "", "#9a6821"),
    mint: theme("מנטה", "#0f8a7a", "#ffd166", "#f2fffb", "#0b3b35", "#0e7d6f", "#946800"),
    black: theme("שחור לבן", "#111111", "#666666", "#ffffff", "#111111"),
    gold: theme("זהב מלא", "#b98318", "#fff3c4", "#fff8e6", "#4a3204", "#8f6412", "#8a6400"),
  });

  var LAYOUTS = freeze({
    side: "לוגו בצד",
    top: "לוגו למעלה",
    center: "הכל באמצע",
    band: "פס צבע",
    frame: "מסגרת",
  });

  // Each stack opens with a face the program carries (FACES below), so that the three look
  // apart in Hebrew and print alike on every computer; the system faces after it serve
  // what the carried files do not hold (symbols, rarer scripts).
  var FONTS = freeze({
    modern: "Heebo, 'Segoe UI', Arial, sans-serif",
    classic: "'Frank Ruhl Libre', David, 'David CLM', 'Times New Roman', serif",
    bold: "Rubik, 'Arial Black', Aharoni, 'Noto Sans Hebrew', Arial, sans-serif",
  });

  // The carried faces: family, the weights the face answers for, and its files, one for
  // Hebrew and one for Latin letters, digits and punctuation (served by the host at
  // "/font?f=" and the file's name). Labels ask for 400 (further lines), 700 (second and
  // contact lines) and 800 (title); "bold" answers each a step heavier, so that all its
  // text is heavy. The faces are static ones: the PDF embeds them as fonts that readers
  // name and search, where a variable face becomes drawn outlines.
  var FACES = freeze([
    ["Heebo", "400", "heebo-400"], ["Heebo", "700", "heebo-700"], ["Heebo", "800", "heebo-800"],
    ["Frank Ruhl Libre", "400", "frank-ruhl-libre-400"], ["Frank Ruhl Libre", "700", "frank-ruhl-libre-700"],
    ["Frank Ruhl Libre", "800", "frank-ruhl-libre-800"],
    ["Rubik", "1 650", "rubik-700"], ["Rubik", "651 799", "rubik-800"], ["Rubik", "800 1000", "rubik-900"],
  ]);
  // The Hebrew files hold the space as well, and answer it (a face declared later is tried
  // first): Hebrew words and the spaces between them are then one run of one face, which
  // the PDF writes as one string, where a space from the Latin file broke every line into
  // a run per word (an address label PDF an eighth larger).
  var FACE_RANGES = [
    ["latin", "U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329," +
      "U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD"],
    ["hebrew", "U+0020,U+0307-0308,U+0590-05FF,U+200C-2010,U+20AA,U+25CC,U+FB1D-FB4F"],
  ];
  // Text waits for its face rather than showing another for a moment: what is measured
  // and printed is always the carried face.
  var FONTCSS = FACES.map(function (f) {
    return FACE_RANGES.map(function (r) {
      return "@font-face{font-family:'" + f[0] + "';src:url(/font?f=" + f[2] + "-" + r[0] +
        ".woff2) format('woff2');font-weight:" + f[1] + ";font-display:block;unicode-range:" + r[1] + "}";
    }).join("");
  }).join("");

  var BORDERS = freeze({ none: 1, thin: 1, round: 1, double: 1, dash: 1 });

  // Texts of a design: member and longest length.
  var TEXTS = [["title", 60], ["sub", 80], ["lines", 400], ["phone", 40], ["extra", 80], ["icon", 8]];

  var LOGO_RE = /^data:image\/(?:png|jpeg|webp|svg\+xml);base64,/;
  var LOGO_MAX = 1500000;
  function logoOf(v) {
    return typeof v === "string" && v.length < LOGO_MAX && LOGO_RE.test(v) ? v : "";
  }

  var LIST_BAD = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
  var LIST_BAD_ANY = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/;
  // A list keeps up to MAX_ROWS rows (one more when its first row holds the column names) and
  // LIST_MAX units; what passes either limit goes as whole rows at the end, never a part of one.
  var LIST_MAX = 4000000;
  var MAX_ROWS = 50000;
  var CHUNK = 65536;
  // Labels of one print run at most, whatever the list's rows times the copies of each.
  var MAX_LABELS = 100000;
  var MAX_EACH = 500;
  var NOT_BLANK = /\S/;
  // Removal only shortens the text, so a long list is cleaned piece by piece until
  // enough is kept, instead of scanning a huge value whole.
  // The last list normalised: every change of a design normalises it again, and a change
  // of another member leaves a long list as it was.
  var listMemo = { v: null, max: 0, out: "" };
  function listOf(v, maxRows) {
    var max = typeof maxRows === "number" ? maxRows : MAX_ROWS;
    if (typeof v === "string" && v.length > CHUNK && max === listMemo.max && v === listMemo.v) return listMemo.out;
    var out = listText(v, max);
    if (typeof v === "string" && v.length > CHUNK) {
      listMemo.v = v;
      listMemo.max = max;
      listMemo.out = out;
    }
    return out;
  }
  function listText(v, maxRows) {
    var s = text(v), out;
    if (s.length <= CHUNK) out = s.replace(LIST_BAD, "");
    else if (s.length <= LIST_MAX + CHUNK && !LIST_BAD_ANY.test(s)) out = s;   // the usual stored list
    else {
      out = "";
      for (var i = 0; i < s.length && out.length <= LIST_MAX; i += CHUNK)
        out += s.slice(i, i + CHUNK).replace(LIST_BAD, "");
    }
    if (out.length > LIST_MAX) {
      var k = out.lastIndexOf("\n", LIST_MAX);
      out = k > 0 ? out.slice(0, k) : cutUnits(out, LIST_MAX);   // one huge line: its cells are cut anyway
    }
    return rowsWithin(out, maxRows);
  }
  // The text up to the end of its max-th non-blank line when more non-blank lines follow.
  function rowsWithin(s, max) {
    if (s.length < 2 * max - 1) return s;   // too short to hold more rows
    for (var lines = 1, p = s.indexOf("\n"); p >= 0 && lines <= max; p = s.indexOf("\n", p + 1)) lines++;
    if (lines <= max) return s;
    for (var n = 0, at = 0; at <= s.length;) {
      var nl = s.indexOf("\n", at);
      if (nl < 0) return s;
      if (NOT_BLANK.test(s.slice(at, nl)) && ++n === max) return NOT_BLANK.test(s.slice(nl)) ? s.slice(0, nl) : s;
      at = nl + 1;
    }
    return s;
  }

  // Which columns of a list row give the title, the second line and the further lines: an
  // array of column numbers per field, joined in that order; an empty array keeps the design's
  // own text for every label. No mapping (null) is the plain rule: column 1 the title, 2 the
  // second line, the rest the further lines.
  var MAP_FIELDS = ["title", "sub", "lines"];
  var MAX_COL = 256, MAP_COLS = 16;
  function mapOf(v) {
    if (!isObj(v)) return null;
    var r = {};
    for (var i = 0; i < MAP_FIELDS.length; i++) {
      var a = get(v, MAP_FIELDS[i]), cols = [];
      for (var j = 0, n = isArr(a) ? Math.min(len(a), MAP_COLS) : 0; j < n; j++) {
        var c = get(a, j);
        if (typeof c === "number" && c >= 0 && c < MAX_COL) cols.push(Math.floor(c));
      }
      r[MAP_FIELDS[i]] = cols;
    }
    return r;
  }

  function design(x) {
    var o = isObj(x) ? x : {};
    var kind = keyOf(KINDS, get(o, "kind"), "card");
    var r = {};
    var id = get(o, "id");
    r.id = typeof id === "string" && id !== "" ? str(id, 40) : uid();
    r.name = clean(get(o, "name"), 50) || KINDS[kind].name;
    r.kind = kind;
    r.sheet = keyOf(SHEETS, get(o, "sheet"), KINDS[kind].sheet);
    r.custom = customOf(get(o, "custom"));
    for (var i = 0; i < TEXTS.length; i++) r[TEXTS[i][0]] = clean(get(o, TEXTS[i][0]), TEXTS[i][1]);
    r.logo = logoOf(get(o, "logo"));
    r.theme = keyOf(THEMES, get(o, "theme"), "navy");
    r.layout = keyOf(LAYOUTS, get(o, "layout"), "side");
    r.font = keyOf(FONTS, get(o, "font"), "modern");
    r.size = num(get(o, "size"), 60, 160, 100);
    // Off unless asked for: a stored design prints at the sizes it always had.
    r.autoSize = bool(get(o, "autoSize"), false);
    r.border = keyOf(BORDERS, get(o, "border"), "thin");
    r.cut = bool(get(o, "cut"), false);
    var head = bool(get(o, "head"), false);
    r.list = listOf(get(o, "list"), head ? MAX_ROWS + 1 : MAX_ROWS);
    r.useList = bool(get(o, "useList"), false);
    r.copies = num(get(o, "copies"), 0, 2000, 0);
    // Skipped slots stay below the sheet's count, so the first page always holds a label.
    r.skip = Math.min(num(get(o, "skip"), 0, 300, 0), skipMax(geom(r)));
    r.dx = num(get(o, "dx"), -10, 10, 0);
    r.dy = num(get(o, "dy"), -10, 10, 0);
    r.head = head;
    r.map = mapOf(get(o, "map"));
    r.each = whole(num(get(o, "each"), 1, MAX_EACH, 1));
    r.qr = clean(get(o, "qr"), QR_MAX);
    r.qrKind = keyOf(QR_KINDS, get(o, "qrKind"), "url");
    r.qrPos = keyOf(QR_POS, get(o, "qrPos"), "logo");
    r.qrSize = num(get(o, "qrSize"), 10, 60, 20);
    r.qrCol = Math.floor(num(get(o, "qrCol"), 0, QR_COLS, 0));
    return r;
  }

  // The most slots that may be skipped on a sheet: one fewer than it holds.
  function skipMax(g) {
    var per = whole(nget(g, "cols")) * whole(nget(g, "rows"));
    return per >= 1 ? per - 1 : 0;
  }

  var MAX_DESIGNS = 80;

  function normalize(x) {
    var o = isObj(x) ? x : {};
    var src = get(o, "designs"), list = [];
    if (isArr(src)) {
      for (var i = 0, n = Math.min(len(src), MAX_DESIGNS); i < n; i++) list.push(design(get(src, i)));
    }
    var cur = get(o, "cur");
    if (!(typeof cur === "string" && byId(list, cur))) cur = list.length ? list[0].id : "";
    return { v: 1, designs: list, cur: cur };
  }

  function blank() {
    return { v: 1, designs: [], cur: "" };
  }

  // Sample contents per kind: title, sub, lines, phone, extra, icon, style members.
  var SAMPLES = {
    card: ["משה כהן", "שיפוצים ועבודות גבס", "עבודה נקייה ובזמן\nהצעת מחיר בחינם", "050-1234567",
      "בני ברק", "🔨", {}],
    product: ["עוגיות חמאה", "מאפיית השכונה", "משקל: 250 גרם\nבהשגחה מהודרת", "03-1234567", "",
      "🍪", {}],
    ship: ["לכבוד: משפחת לוי", "רחוב הרב קוק 12, דירה 4", "בני ברק 5110000", "052-7654321",
      "שולח: חנות הספרים", "📦", { layout: "band" }],
    gemach: ["גמ״ח כלי בית", "פריט מס׳ 17", "נא להחזיר נקי ושלם\nתודה ותזכו למצוות", "054-1112233", "",
      "🤝", { theme: "green" }],
    jar: ["ריבת תות", "תוצרת בית", "טבת תשפ״ז", "", "", "🍓", { layout: "center", theme: "red" }],
    name: ["יוסי לוי", "כיתה ג׳", "", "", "", "⭐",
      { layout: "center", theme: "royal", border: "round" }],
  };

  function sample(kind) {
    var k = keyOf(KINDS, kind, "card"), s = SAMPLES[k];
    var x = { name: KINDS[k].name, kind: k, sheet: KINDS[k].sheet, title: s[0], sub: s[1],
      lines: s[2], phone: s[3], extra: s[4], icon: s[5], autoSize: true };
    for (var m in s[6]) x[m] = s[6][m];
    return design(x);
  }

  var CELL_MAX = 120;
  // What clean() changes in a cell besides its blanks at either end (tabs split the cells).
  var DIRTY = /[\u0000-\u0008\u000B-\u001F\u200E\u200F\u202A-\u202E]| {2}/;
  var SEP = /\s*[,;]\s*/;

  // The cells of one line of a list, as typed: between tabs when it has one (a paste from
  // a spreadsheet), else between commas or semicolons.
  function splitRow(ln) {
    return ln.indexOf("\t") >= 0 ? ln.split("\t") : ln.split(SEP);
  }

  // Every row of a list text, each with the number of its line (from 1). The last text read
  // is remembered: the editor asks for the rows of the same list many times per change.
  var memo = { list: null, rows: null };
  function rowsOf(list) {
    if (list === memo.list) return memo.rows;
    var out = [], lines = list.split("\n");
    for (var i = 0; i < lines.length; i++) {
      var ln = lines[i];
      if (ln.indexOf("\r") >= 0) ln = ln.replace(/\r/g, "");
      if (!NOT_BLANK.test(ln)) continue;
      var cells = splitRow(ln), plain = !DIRTY.test(ln);
      // A line without control characters or runs of blanks only needs its cells trimmed.
      for (var j = 0; j < cells.length; j++) {
        var c = plain ? cells[j].trim() : cells[j];
        cells[j] = plain && c.length <= CELL_MAX ? c : clean(c, CELL_MAX);
      }
      cells.line = i + 1;
      out.push(cells);
    }
    memo.list = list;
    memo.rows = out;
    return out;
  }

  // The rows that make labels: without the names row, at most MAX_ROWS.
  function labelRows(d) {
    var all = rowsOf(d.list), from = d.head && all.length ? 1 : 0;
    return from === 0 && all.length <= MAX_ROWS ? all : all.slice(from, from + MAX_ROWS);
  }

  function listRows(d) {
    return labelRows(design(isObj(d) ? d : {})).map(plainRow);
  }
  function plainRow(r) {
    return r.slice();
  }

  // The list as its pane shows it: the names row (or null) and the rows that make labels,
  // each with the number of its line. These are the rows Core itself reads the list into,
  // shared and not copied (a list of 50,000 rows is shown on every change): read only.
  function listView(d) {
    var n = design(isObj(d) ? d : {}), all = rowsOf(n.list);
    return { head: n.head && all.length ? all[0] : null, rows: labelRows(n) };
  }

  // The names row of a list whose first row holds the column names, else null.
  function listHead(d) {
    var n = design(d);
    if (!n.head) return null;
    var all = rowsOf(n.list);
    return all.length ? all[0].slice() : null;
  }

  // Number of non-blank lines of a text, the rows it would give before any limit.
  function countRows(s) {
    var t = text(s), n = 0;
    for (var at = 0; at <= t.length;) {
      var nl = t.indexOf("\n", at), end = nl < 0 ? t.length : nl;
      if (end > at && NOT_BLANK.test(t.slice(at, end))) n++;
      if (nl < 0) break;
      at = nl + 1;
    }
    return n;
  }

  // A numbered list: one row per number from `from` to `to`, each the prefix and the number.
  function numbered(from, to, prefix) {
    var a = whole(num(from, 0, 1e9, 1)), b = whole(num(to, 0, 1e9, a));
    var p = clean(prefix, CELL_MAX - 11), out = [];
    if (p) p += " ";
    for (var i = a; i <= b && out.length < MAX_ROWS; i++) out.push(p + i);
    return out.join("\n");
  }

  // Items of a normalised design d with geometry g: list rows, or nulls for copies.
  function itemsOf(d, g) {
    if (d.useList) {
      var rows = labelRows(d), each = d.each;
      if (each === 1) return rows;
      var out = [];
      for (var i = 0; i < rows.length && out.length < MAX_LABELS; i++)
        for (var k = 0; k < each && out.length < MAX_LABELS; k++) out.push(rows[i]);
      return out;
    }
    var per = g.cols * g.rows;
    var n = d.copies !== 0 ? whole(d.copies) : Math.max(1, per - whole(d.skip));
    var a = new Array(n);
    for (var j = 0; j < n; j++) a[j] = null;
    return a;
  }

  // For each item of a design, in print order, the list line its row comes from, or 0
  // for the design's own texts: what the editor names when a label's text overflows.
  function itemLines(d) {
    var n = design(d);
    return itemsOf(n, geom(n)).map(function (r) {
      return r === null ? 0 : r.line || 0;
    });
  }

  function items(d) {
    var n = design(d);
    return itemsOf(n, geom(n)).map(function (r) {
      return r === null ? null : plainRow(r);
    });
  }

  // The title, second line and further lines of a label for a row, and whether the
  // design's own text filled a field because the row lacks the columns mapped to it.
  function fieldsOf(d, row) {
    var n = row.length, m = d.map;
    if (m === null) {
      return {
        title: n > 0 ? text(row[0]) : "",
        sub: n > 1 ? text(row[1]) : d.sub,
        lines: n > 2 ? row.slice(2).map(text).join("\n") : d.lines,
        short: (n < 2 && d.sub !== "") || (n < 3 && d.lines !== ""),
      };
    }
    var r = { short: false };
    for (var i = 0; i < MAP_FIELDS.length; i++) {
      var f = MAP_FIELDS[i], cols = m[f], parts = [], any = false;
      for (var j = 0; j < cols.length; j++) {
        if (cols[j] >= n) continue;
        any = true;
        var t = text(row[cols[j]]);
        if (t !== "") parts.push(t);
      }
      if (any) r[f] = parts.join(f === "lines" ? "\n" : " ");
      else {
        r[f] = d[f];
        if (cols.length && d[f] !== "") r.short = true;
      }
    }
    return r;
  }

  // A row as its label's texts read it. Without a mapping of columns to fields, the column
  // that holds the QR code is not printed as text: the columns after it take its place.
  function textRow(d, row) {
    return d.qrCol > 0 && d.map === null ? row.slice(0, d.qrCol - 1).concat(row.slice(d.qrCol)) : row;
  }

  // Line numbers of the list rows whose labels take some of the design's own text because
  // the row is shorter than the mapping, in list order.
  function shortRows(d) {
    var n = design(d);
    var rows = labelRows(n), out = [];
    for (var i = 0; i < rows.length; i++) if (fieldsOf(n, textRow(n, rows[i])).short) out.push(rows[i].line || i + 1);
    return out;
  }

  // Words that name a column of an address or name list.
  var HEAD_WORDS = /^(שם|שם פרטי|שם משפחה|משפחה|כתובת|רחוב|מספר בית|עיר|יישוב|ישוב|מיקוד|טלפון|נייד|פלאפון|מייל|דוא"?ל|דואר אלקטרוני|אימייל|כיתה|מספר|מס'?|פריט|תאריך|הערות?|תיאור|כמות|name|first name|last name|full name|address|street|city|town|zip|zip code|postcode|postal code|phone|mobile|tel|email|e-mail|class|number|no\.?|item|date|notes?|description|qty)$/i;
  var DIGIT = /\d/;

  // Whether the first row of a list looks like the names of its columns, so that the editor
  // can offer to keep it out of the labels: no digit in it, none of its cells repeated
  // below it, and either a usual column name or a column whose later cells hold digits.
  function headGuess(d) {
    var n = design(d), rows = rowsOf(n.list);
    if (rows.length < 2) return false;
    var first = rows[0], named = false, any = false;
    var below = rows.slice(1, 21);
    for (var c = 0; c < first.length; c++) {
      var t = first[c];
      if (t === "") continue;
      any = true;
      if (DIGIT.test(t)) return false;
      for (var r = 0; r < Math.min(5, below.length); r++) if (below[r][c] === t) return false;
      if (HEAD_WORDS.test(t.replace(/[:׳"]+$/g, "").trim())) named = true;
      var digits = 0;
      for (r = 0; r < below.length; r++) if (DIGIT.test(below[r][c] || "")) digits++;
      if (digits * 2 >= below.length) named = true;
    }
    return any && named;
  }

  // The texts of every label row (each once): title, second line and further lines.
  function labelTexts(d) {
    var n = design(d);
    return labelRows(n).map(function (r) {
      var f = fieldsOf(n, textRow(n, r));
      return { title: f.title, sub: f.sub, lines: f.lines };
    });
  }

  // ---------------------------------------------------------------- QR codes

  // A design may carry a QR code: its content (typed, or one column of the merge list),
  // the kind of that content, its place and its size. Captions in the editor's order.
  var QR_KINDS = freeze({ url: "כתובת אתר", tel: "טלפון לחיוג", wa: "וואטסאפ", text: "טקסט חופשי" });
  var QR_POS = freeze({
    logo: "במקום הלוגו",
    tr: "פינה ימנית למעלה",
    tl: "פינה שמאלית למעלה",
    br: "פינה ימנית למטה",
    bl: "פינה שמאלית למטה",
  });
  var QR_MAX = 300; // units of typed content
  var QR_COLS = 20; // the list column that may hold the content (0: none)
  var QR_MODULE = 0.4; // mm: the smallest module that prints and scans reliably
  var QR_QUIET = 4; // modules of light margin on every side, part of the code's size
  var QR_GAP = 1.5; // mm between a corner code and the label's content

  // What the code holds for typed text v of a kind: a web address gets https:// when it
  // names no scheme; a phone number becomes a tel: address of its digits; a WhatsApp
  // number becomes a wa.me link in international form (a local number starting with 0
  // is taken as Israeli, the program's home); free text stays as typed.
  function qrContent(kind, v) {
    var t = text(v).trim();
    if (!t) return "";
    if (kind === "tel") {
      var p = t.replace(/^tel:/i, "").replace(/[^0-9+*#]/g, "");
      return p ? "tel:" + p : "";
    }
    if (kind === "wa") {
      if (/^https?:\/\//i.test(t)) return t;
      var n = t.replace(/\D/g, "");
      if (n.slice(0, 2) === "00") n = n.slice(2);
      else if (n.charAt(0) === "0") n = "972" + n.slice(1);
      return n ? "https://wa.me/" + n : "";
    }
    if (kind === "url") return nonAscii(/^[a-z][a-z0-9+.-]*:/i.test(t) ? t : "https://" + t);
    return t;
  }

  // A web address in a code stays ASCII: letters beyond it are written as %-escapes of
  // their UTF-8 bytes, which every browser reads back.
  function nonAscii(u) {
    try {
      return u.replace(/[^\x00-\x7f]+/g, encodeURIComponent);
    } catch (e) {
      return u; // a lone surrogate
    }
  }

  // Readers guess the encoding of a code's bytes; zbar, for one, takes a long Hebrew text
  // in UTF-8 for Shift-JIS. The encoder writes no ECI segment, so text beyond ASCII
  // carries the UTF-8 byte-order mark, which readers take as UTF-8 and drop.
  var BOM = "\ufeff";
  var ASCII = /^[\x00-\x7f]*$/;

  // Encodings by content: typing elsewhere in the design, or a page of identical labels,
  // does not encode the same content again.
  var qrMemo = Object.create(null), qrMemoN = 0;

  // The code for content s (error correction level M, byte mode, the text as UTF-8):
  // {n: modules a side with the quiet zone, path: the dark modules as one SVG path in
  // module units}, or null when there is no encoder or s is too long for any code.
  function qrCode(s) {
    if (s in qrMemo) return qrMemo[s];
    var out = null;
    if (typeof qrcode === "function") {
      try {
        if (qrcode.stringToBytesFuncs && qrcode.stringToBytesFuncs["UTF-8"])
          qrcode.stringToBytes = qrcode.stringToBytesFuncs["UTF-8"];
        var q = qrcode(0, "M");
        q.addData(ASCII.test(s) ? s : BOM + s, "Byte");
        q.make();
        var m = q.getModuleCount(), path = "";
        for (var r = 0; r < m; r++) {
          for (var c = 0; c < m; c++) {
            if (!q.isDark(r, c)) continue;
            var c0 = c;
            while (c + 1 < m && q.isDark(r, c + 1)) c++;
            var run = c - c0 + 1;
            path += "M" + (c0 + QR_QUIET) + " " + (r + QR_QUIET) + "h" + run + "v1h-" + run + "z";
          }
        }
        out = { n: m + 2 * QR_QUIET, path: path };
      } catch (e) {
        out = null;
      }
    }
    if (qrMemoN >= 4000) {
      qrMemo = Object.create(null);
      qrMemoN = 0;
    }
    qrMemo[s] = out;
    qrMemoN++;
    return out;
  }

  // Distance of a corner code from the label's edges: clear of the frame's rings, the
  // band's strip and the double border; on a circular label the code's outer corner
  // sits on the circle at 45 degrees.
  function qrInset(d, g, pos) {
    if (g.round) {
      var k = (1 - Math.SQRT1_2) / 2;
      return { x: k * g.w, y: k * g.h };
    }
    var e = d.layout === "frame" ? 2.4 : d.border === "double" ? 1.6 : 1.2;
    return { x: e + (d.layout === "band" && pos.charAt(1) === "r" ? 4 : 0), y: e };
  }

  // The size a code is printed at: the design's size, or more when the content needs
  // more modules than that size holds at 0.4 mm each.
  function qrMm(d, code) {
    return Math.max(d.qrSize, qrNeed(code));
  }
  // The smallest size of a code, up to the next hundredth of a millimetre.
  function qrNeed(code) {
    return Math.ceil(code.n * QR_MODULE * 100 - 1e-6) / 100;
  }

  function qrSvg(code, mm, style) {
    var n = code.n, side = fix2(mm) + "mm";
    return '<svg class="qr" viewBox="0 0 ' + n + " " + n + '" style="width:' + side + ";height:" + side +
      style + '" shape-rendering="crispEdges"><path fill="#fff" d="M0 0h' + n + "v" + n + 'H0z"/>' +
      '<path fill="#000" d="' + code.path + '"/></svg>';
  }

  var QR_NONE = { pad: "", pic: "", corner: "" };

  // The parts of one label's markup that its code makes, for the code's content s: the
  // padding that keeps the content clear of a corner code (at the front of the label's
  // style), the code in place of the picture, or the code in its corner.
  function qrPart(d, g, s) {
    var code = s ? qrCode(s) : null;
    if (!code) return QR_NONE;
    var mm = qrMm(d, code);
    if (d.qrPos === "logo") return { pad: "", pic: qrSvg(code, mm, ""), corner: "" };
    var pos = d.qrPos, at = qrInset(d, g, pos);
    var side = pos.charAt(1) === "r" ? "right" : "left";
    var style = ";position:absolute;" + (pos.charAt(0) === "t" ? "top:" : "bottom:") + fix2(at.y) + "mm;" +
      side + ":" + fix2(at.x) + "mm";
    return { pad: "padding-" + side + ":" + fix2(at.x + mm + QR_GAP) + "mm;", pic: "", corner: qrSvg(code, mm, style) };
  }

  // The content of a design's code on the label of a list row (null: the design's own
  // texts): the list column when one is chosen, else the typed content.
  function qrText(d, row) {
    if (row !== null && d.qrCol > 0) return qrContent(d.qrKind, row.length >= d.qrCol ? row[d.qrCol - 1] : "");
    return qrContent(d.qrKind, d.qr);
  }

  // What the editor tells about a design's code: its content (of the first row when a
  // list column holds it), whether some content is too long for a code, the size it
  // needs (the largest over the list's rows) and whether it fits on the label.
  function qrInfo(x) {
    var d = design(x), g = geom(d);
    var rows = d.useList && d.qrCol > 0 ? labelRows(d) : [null];
    var first = "", need = 0, long = false, any = false;
    for (var i = 0; i < rows.length; i++) {
      var s = qrText(d, rows[i]);
      if (!s) continue;
      if (!any) first = s;
      any = true;
      var code = qrCode(s);
      if (!code) long = true;
      else need = Math.max(need, qrNeed(code));
    }
    var size = Math.max(d.qrSize, need);
    var room = d.qrPos === "logo" ? Math.min(g.h - 4.8, g.w - 6.4) :
      Math.min(g.h - 2 * qrInset(d, g, d.qrPos).y, g.w - 2 * qrInset(d, g, d.qrPos).x);
    return { content: first, any: any, long: long, need: need, size: size,
      fits: !any || size <= room + EPS };
  }

  // ---------------------------------------------------------------- label rendering

  // Kept lean for printing: a PDF holds every painted shape, and a clip is written again
  // for each shape drawn inside it. The neutral transform gives each label a drawing space
  // of its own, so identical labels make identical PDF operators that compress to almost
  // nothing. A label whose texts stay inside it (what Fit measures: no class "ov") draws
  // nothing beyond its box and is not clipped; one that overflows is cut at its edge, as
  // are circular labels (to their ellipse) and the band's strip on rounded squares.
  var LCSS =
    // 1 the label
    ".lb{position:absolute;background:var(--bg);color:var(--ink);display:flex;" +
    "flex-direction:row;align-items:center;gap:2.6mm;padding:2.4mm 3.2mm;direction:rtl;text-align:right;" +
    "transform:translate(0)}" +
    // 2 text block, 3 title, 4 second line, 5 further lines, 6 contact line
    ".lb .tx{display:flex;flex-direction:column;gap:.5mm;min-width:0;flex:1 1 0;line-height:1.18}" +
    ".lb b{color:var(--mt,var(--m));font-weight:800;line-height:1.08}" +
    ".lb i{font-style:normal;color:var(--at,var(--a));font-weight:700}" +
    ".lb p{margin:0;color:var(--ink)}" +
    ".lb u{text-decoration:none;color:var(--mt,var(--m));font-weight:700;margin-top:.4mm}" +
    ".lb bdi{white-space:nowrap}" +
    // 7 logo, 8 symbol
    ".lb .lg{width:var(--lg);height:var(--lg);object-fit:contain;flex:none}" +
    ".lb .ic{font-size:var(--ics);line-height:1;flex:none}" +
    // 9 top, 10 center
    ".L-top{flex-direction:column;justify-content:center;text-align:center}" +
    ".L-top .tx{align-items:center;flex:none}" +
    ".L-center{flex-direction:column;justify-content:center;text-align:center}" +
    ".L-center .tx{align-items:center;flex:none}" +
    ".L-center .lg{width:calc(var(--lg)*.7);height:calc(var(--lg)*.7)}" +
    // 11 band
    ".L-band{padding-right:7.2mm}" +
    ".L-band .bd{position:absolute;top:0;bottom:0;right:0;width:4mm;" +
    "background:linear-gradient(var(--m),var(--a))}" +
    // 12 frame
    ".L-frame{box-shadow:inset 0 0 0 1.2mm var(--m),inset 0 0 0 1.6mm var(--bg)," +
    "inset 0 0 0 2mm var(--a);padding:4mm 5mm}" +
    // 13 circular
    ".rd{border-radius:50%;flex-direction:column;justify-content:center;text-align:center;padding:3mm;" +
    "overflow:hidden}" +
    ".rd .tx{align-items:center;flex:none}" +
    ".rd .lg{width:calc(var(--lg)*.55);height:calc(var(--lg)*.55)}" +
    // 14 thin, 15 round, 16 double, 17 dash; 18 none sets nothing
    ".B-thin{outline:.25mm solid var(--a);outline-offset:-.25mm}" +
    ".B-round{border-radius:3mm;outline:.35mm solid var(--a);outline-offset:-.35mm}" +
    ".L-band.B-round{clip-path:inset(0 round 3mm)}" +
    ".rd.B-round{border-radius:50%}" +
    ".B-double{box-shadow:inset 0 0 0 .4mm var(--m),inset 0 0 0 1mm var(--bg),inset 0 0 0 1.3mm var(--m)}" +
    ".B-dash{outline:.35mm dashed var(--a);outline-offset:-1mm}" +
    // the QR code: in place of the picture, or absolutely placed in a corner
    ".lb .qr{display:block;flex:none}" +
    // text that leaves its label is cut at the label's edge
    ".lb.ov{overflow:hidden}";

  // Paint containment makes each page the drawing space of its labels. Without it Chromium
  // rounded a right-anchored label against the page's right edge rounded to a whole pixel
  // (794 px for 793.7), putting labels up to 0.25 mm off instead of half a pixel (0.13 mm).
  // Chromium still puts every box edge on the whole-pixel grid (1/96 inch, 0.26 mm), so a
  // page's content is laid out eight times as large and drawn at an eighth (class "pz"):
  // edges then fall on a grid of 0.033 mm and print within 0.03 mm of their slots. Strict
  // containment keeps its large layout box from adding pages after the last one.
  var PAGECSS =
    "@page{size:A4 portrait;margin:0}" +
    "*,*::before,*::after{box-sizing:border-box}" +
    "body{margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}" +
    ".pg{position:relative;width:210mm;height:297mm;background:#fff;overflow:hidden;" +
    "break-after:page;page-break-after:always;contain:paint}" +
    ".pz{position:absolute;top:0;right:0;width:210mm;height:297mm;zoom:8;transform:scale(.125);" +
    "transform-origin:100% 0;contain:strict}" +
    ".cut{position:absolute;outline:.15mm dashed #b9c4dc}";

  function pageCSS() {
    return FONTCSS + PAGECSS + LCSS;
  }

  var CREDIT = "הופק בתוכנה החינמית \"Pelmora\" של Korvid · " + SITE_HOST;
  var CREDIT_HTML = '<div class="cr" style="position:absolute;left:0;right:0;bottom:1.2mm;' +
    'text-align:center;font:6pt Arial,sans-serif;color:#9aa3b8;direction:rtl">' + esc(CREDIT) + "</div>";

  // A text size in pt, rounded to a whole 32nd of a CSS pixel (3/128 pt) and written in
  // full. Pages are laid out eight times as large, where such a size is a whole quarter
  // pixel: the browser then places glyphs exactly where the PDF's font widths put them,
  // and writes each run of text as one string rather than glyph by glyph, with a move
  // before each (which made a PDF of address labels half as large again).
  function textPt(pt) {
    return (Math.round((pt * 128) / 3) * 3) / 128 + "pt";
  }

  // What every label of one design on one geometry shares: the opening up to the style
  // text (where positions go), the rest of the style and the picture, the font sizes and
  // the design's own texts. logoSrc replaces the logo's address (shared-logo pages).
  function prep(d, g, logoSrc) {
    var theme = THEMES[keyOf(THEMES, d.theme, "navy")];
    var layout = keyOf(LAYOUTS, d.layout, "side");
    var border = keyOf(BORDERS, d.border, "thin");
    var w = +g.w, h = +g.h, size = typeof d.size === "number" ? d.size : 100;
    var base = Math.min(w, 1.6 * h) / 85 * size / 100;
    var lg = Math.min(0.62 * h, 0.34 * w);
    function fs(p) {
      return textPt(p * base);
    }
    var pic = "";
    if (d.logo) {
      pic = '<img class="lg" ' + (logoSrc === undefined ? 'src="' + esc(d.logo) + '" ' : logoSrc) +
        'alt="">';
    } else if (d.icon) {
      pic = '<span class="ic">' + esc(d.icon) + "</span>";
    }
    var contact = "";
    if (d.phone || d.extra) {
      contact = '<u style="font-size:' + fs(8.5) + '">' + (d.phone ? "☎ " + phoneHTML(d.phone) : "") +
        (d.phone && d.extra ? " · " : "") + runHTML(d.extra) + "</u>";
    }
    var p = {
      head: '<div class="lb L-' + layout + (g.round ? " rd" : "") + " B-" + border + (d.autoSize ? " fit" : "") +
        '" style="',
      lead: "--m:" + theme.m + ";--a:" + theme.a + ";--bg:" + theme.bg + ";--ink:" + theme.ink +
        (theme.mt !== theme.m ? ";--mt:" + theme.mt : "") + (theme.at !== theme.a ? ";--at:" + theme.at : "") +
        ";--lg:" + lg.toFixed(1) + "mm;--ics:" + fs(24) + ";font-family:" +
        FONTS[keyOf(FONTS, d.font, "modern")] + '">' + (layout === "band" ? '<span class="bd"></span>' : ""),
      pic: pic,
      contact: contact,
      bOpen: '<b style="font-size:' + fs(15) + '">',
      iOpen: '<i style="font-size:' + fs(9.5) + '">',
      pOpen: '<p style="font-size:' + fs(8) + '">',
    };
    // The design's own code; a list column gives each row's label a code of its own.
    var q = d.qrCol > 0 && d.useList ? QR_NONE : qrPart(d, g, qrText(d, null));
    p.g = g;
    p.open = q.pad + p.lead + (q.pic || pic) + '<div class="tx">';
    p.close = contact + "</div>" + q.corner + "</div>";
    p.own = texts(p, d.title, d.sub, d.lines);
    return p;
  }

  function texts(p, title, sub, lines) {
    return (title ? p.bOpen + runHTML(title) + "</b>" : "") +
      (sub ? p.iOpen + runHTML(sub) + "</i>" : "") +
      (lines ? p.pOpen + runHTML(lines) + "</p>" : "") + p.close;
  }

  // The label's markup after its opening (style text onwards) for a row or null.
  function rest(p, d, row) {
    if (row === null) return p.open + p.own;
    var q = null;
    if (d.qrCol > 0) {
      q = qrPart(d, p.g, qrText(d, row));
    }
    var f = fieldsOf(d, textRow(d, row));
    var body = texts(p, f.title, f.sub, f.lines);
    if (!q) return p.open + body;
    // texts() ends with the design's closing; this row's code goes in its place.
    return q.pad + p.lead + (q.pic || p.pic) + '<div class="tx">' +
      body.slice(0, body.length - p.close.length) + p.contact + "</div>" + q.corner + "</div>";
  }

  function rowOf(row) {
    if (!isArr(row)) return null;
    var a = [];
    for (var i = 0, n = len(row); i < n; i++) a.push(text(get(row, i)));
    return a;
  }

  function geomOr(g, d) {
    var w = nget(g, "w"), h = nget(g, "h");
    if (!(w > 0 && h > 0 && isFinite(w) && isFinite(h))) return geom(d);
    return { w: w, h: h, round: !!get(g, "round") };
  }

  function labelHTML(d, row, g) {
    var n = design(d), p = prep(n, geomOr(g, n));
    return p.head + rest(p, n, rowOf(row));
  }

  // The enlarged label shows list row `at` (from 0, the first when missing or beyond the
  // list) in list mode.
  function oneLabel(d, at) {
    var n = design(d), g = geom(n), p = prep(n, g);
    var row = null;
    if (n.useList) {
      var r = labelRows(n), i = typeof at === "number" && at >= 0 && at < r.length ? Math.floor(at) : 0;
      if (r.length) row = r[i];
    }
    return '<div style="position:relative;width:' + g.w + "mm;height:" + g.h + 'mm">' + p.head +
      "inset:0;" + rest(p, n, row) + "</div>";
  }

  // ---------------------------------------------------------------- page composition

  // A logo repeated on every label is written once, as a rule of the page's style sheet,
  // when the markup would otherwise carry more than this many characters of it.
  var LOGO_SHARE = 4000000;
  var CSS_URL_SAFE = /^[A-Za-z0-9+\/=:;,._-]*$/;
  function cssUrl(s) {
    if (CSS_URL_SAFE.test(s)) return 'url("' + s + '")';
    return 'url("' + s.replace(/[^A-Za-z0-9+\/=:;,._-]/g, function (c) {
      return "\\" + c.charCodeAt(0).toString(16) + " ";
    }) + '")';
  }

  // The number of pages a job prints: the labels after the skipped slots, a sheet each.
  function pageCount(d, g, count) {
    var per = g.cols * g.rows;
    return count ? 1 + Math.floor((whole(d.skip) + count - 1) / per) : 1;
  }

  // The labels and pages of a print run as kitParts counts them, without composing the
  // markup: the editor shows them on every change, also for a list of 50,000 rows.
  function kitCount(job) {
    var j = isObj(job) ? job : {};
    var d = design(get(j, "design")), g = geom(d);
    var count = d.useList ? Math.min(labelRows(d).length * d.each, MAX_LABELS) : itemsOf(d, g).length;
    return { pages: get(j, "first") === true ? 1 : pageCount(d, g, count), count: count };
  }

  // job.page (from 0) composes that page alone, as job.first does the first page; the
  // result's `total` is the number of pages of the whole job either way.
  // ---------------------------------------------------------------- calibration sheet

  // A page that shows where this printer puts the labels of the design's sheet: every
  // label's outline as calibration now places it, cross marks on the corners of the first
  // and last labels, and millimetre rulers from the page's top and right edges (where
  // label positions are measured from). Laid over a label sheet against the light, it
  // shows how far the print falls from the die-cut.
  var CAL_CSS =
    ".cal{position:absolute;border:.15mm solid #000}" +
    ".xm{position:absolute;background:#000}" +
    ".rt{position:absolute;background:#000}" +
    ".rn{position:absolute;font:2.4mm Arial,sans-serif;color:#000;line-height:1;direction:ltr}" +
    ".ch{position:absolute;left:30mm;right:30mm;top:45%;text-align:center;font:3.2mm Arial,sans-serif;" +
    "color:#555;direction:rtl}";
  var CROSS = 6, LINE = 0.15;

  function mm(n) {
    return fix2(n) + "mm";
  }
  // A cross of two thin bars centred on a point (mm from the top-right corner).
  function cross(right, top) {
    var h = CROSS / 2;
    return '<div class="xm" style="right:' + mm(right - h) + ";top:" + mm(top - LINE / 2) + ";width:" + mm(CROSS) +
      ";height:" + mm(LINE) + '"></div><div class="xm" style="right:' + mm(right - LINE / 2) + ";top:" +
      mm(top - h) + ";width:" + mm(LINE) + ";height:" + mm(CROSS) + '"></div>';
  }
  // Ticks every millimetre, longer every 5 and numbered every 10, along the top edge
  // (distance from the right edge) and the right edge (distance from the top).
  function rulers() {
    var out = "";
    for (var x = 1; x < 210; x++) {
      var len = x % 10 === 0 ? 5 : x % 5 === 0 ? 3 : 1.5;
      out += '<div class="rt" style="right:' + mm(x - LINE / 2) + ";top:0;width:" + mm(LINE) + ";height:" + mm(len) +
        '"></div>';
      if (x % 10 === 0) out += '<div class="rn" style="right:' + mm(x - 3) + ';top:5.6mm;width:6mm;text-align:center">' + x + "</div>";
    }
    for (var y = 1; y < 297; y++) {
      var ln = y % 10 === 0 ? 5 : y % 5 === 0 ? 3 : 1.5;
      out += '<div class="rt" style="right:0;top:' + mm(y - LINE / 2) + ";width:" + mm(ln) + ";height:" + mm(LINE) +
        '"></div>';
      if (y % 10 === 0) out += '<div class="rn" style="right:5.6mm;top:' + mm(y - 1.2) + '">' + y + "</div>";
    }
    return out;
  }

  function calibParts(d) {
    var g = geom(d), per = g.cols * g.rows, body = "";
    for (var s = 0; s < per; s++) {
      body += '<div class="cal" style="' + (g.round ? "border-radius:50%;" : "") + slotStyle(g, s, d.dx, d.dy) + '"></div>';
    }
    var ends = per > 1 ? [0, per - 1] : [0];
    for (var e = 0; e < ends.length; e++) {
      var p = slot(g, ends[e], d.dx, d.dy);
      body += cross(p.right, p.top) + cross(p.right + p.w, p.top) + cross(p.right, p.top + p.h) +
        cross(p.right + p.w, p.top + p.h);
    }
    var name = SHEETS[d.sheet].name;
    body += rulers() + '<div class="ch">' + esc("דף כיול · " + name + " · הזזה שמאלה " + fix2(d.dx) + " מ״מ, הזזה למטה " +
      fix2(d.dy) + " מ״מ") + "</div>";
    return { title: d.name, css: pageCSS() + CAL_CSS, body: '<div class="pg"><div class="pz">' + body + "</div></div>",
      pages: 1, count: 0, total: 1, font: "" };
  }

  function kitParts(job) {
    var j = isObj(job) ? job : {};
    if (get(j, "calib") === true) return calibParts(design(get(j, "design")));
    var d = design(get(j, "design")), only = get(j, "page");
    var g = geom(d), per = g.cols * g.rows;
    var list = itemsOf(d, g), count = list.length, total = pageCount(d, g, count);
    if (get(j, "first") === true) only = 0;
    only = typeof only === "number" && only >= 0 ? Math.min(Math.floor(only), total - 1) : -1;
    var first = only >= 0;
    if (first) {
      // Only the items of that page: those before it are in the slots of earlier pages.
      var from = only === 0 ? 0 : per - whole(d.skip) + (only - 1) * per;
      list = list.slice(from, only === 0 ? per - whole(d.skip) : from + per);
    }
    var css = pageCSS(), logoSrc;
    if (d.logo && d.logo.length * Math.min(count, first ? per : count) > LOGO_SHARE) {
      logoSrc = "";
      css += ".lb .lg{content:" + cssUrl(d.logo) + "}";
    }
    var p = prep(d, g, logoSrc), ownRest = p.open + p.own;
    var pre = g.round ? '<div class="cut" style="border-radius:50%;' : '<div class="cut" style="';
    var pages = [], cur = "", s = only > 0 ? 0 : whole(d.skip), stop = false, at = [];
    for (var i = 0; i < list.length; i++) {
      if (s >= per) {
        pages.push(cur);
        if (first) {
          stop = true;
          break;
        }
        cur = "";
        s = 0;
      }
      var pos = at[s] || (at[s] = slotStyle(g, s, d.dx, d.dy));
      if (d.cut) cur += pre + pos + '"></div>';
      cur += p.head + pos + ";" + (list[i] === null ? ownRest : rest(p, d, list[i]));
      s++;
    }
    if (!stop) pages.push(cur);
    var credit = creditRoom(g, d.dy) >= 5 - EPS ? CREDIT_HTML : "";
    var body = "";
    for (var k = 0; k < pages.length; k++) body += '<div class="pg"><div class="pz">' + pages[k] + credit + "</div></div>";
    return { title: d.name, css: css, body: body, pages: pages.length, count: count, total: total,
      font: FONTS[keyOf(FONTS, d.font, "modern")] };
  }

  return {
    SITE_HOST: SITE_HOST,
    SHEETS: SHEETS,
    KINDS: KINDS,
    THEMES: THEMES,
    LAYOUTS: LAYOUTS,
    FONTS: FONTS,
    FONTCSS: FONTCSS,
    FACES: FACES,
    BORDERS: BORDERS,
    QR_KINDS: QR_KINDS,
    QR_POS: QR_POS,
    CREDIT: CREDIT,
    LCSS: LCSS,
    // Limits of a document: designs kept, length of a logo's address.
    MAX_DESIGNS: MAX_DESIGNS,
    LOGO_MAX: LOGO_MAX,
    // Characters a merge list leaves out.
    LIST_DROPPED: LIST_BAD,
    geom: geom,
    fits: fits,
    slot: slot,
    slotStyle: slotStyle,
    skipMax: skipMax,
    chars: chars,
    cutChars: function (s, max) {
      return cut(text(s), typeof max === "number" && max >= 0 ? Math.floor(max) : 0);
    },
    itemLines: itemLines,
    design: design,
    normalize: normalize,
    blank: blank,
    sample: sample,
    listRows: listRows,
    listHead: listHead,
    listView: listView,
    splitRow: function (ln) {
      return splitRow(text(ln));
    },
    shortRows: shortRows,
    labelTexts: labelTexts,
    headGuess: headGuess,
    countRows: countRows,
    numbered: numbered,
    MAX_ROWS: MAX_ROWS,
    MAX_LABELS: MAX_LABELS,
    MAX_EACH: MAX_EACH,
    LIST_MAX: LIST_MAX,
    items: items,
    unpack: unpack,
    esc: esc,
    clean: clean,
    num: num,
    uid: uid,
    byId: byId,
    copy: copy,
    same: same,
    lineHTML: lineHTML,
    textPt: function (pt) {
      return textPt(typeof pt === "number" && isFinite(pt) ? pt : 0);
    },
    labelHTML: labelHTML,
    pageCSS: pageCSS,
    oneLabel: oneLabel,
    kitParts: kitParts,
    kitCount: kitCount,
    qrContent: qrContent,
    qrInfo: qrInfo,
  };
})();
