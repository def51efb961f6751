// Safe reading: every value of a stored document, a restored file or a print request read
// without trusting its type, texts counted and cut by what a reader sees as one character,
// markup escaping, and plain copies and comparisons of records.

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

// At most max units, and where the cut would split a word, before that word (when the text
// kept has a break between words): what a field keeps of a text too long for it.
function cutWord(s, max) {
  if (s.length <= max) return s;
  var kept = cutUnits(s, max);
  if (/\s/.test(s.charAt(kept.length))) return kept.replace(/\s+$/, "");
  var at = kept.search(/\s\S*$/);
  return (at > 0 ? kept.slice(0, at) : kept).replace(/\s+$/, "");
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
// A text with every phone number and address in it through `isle`, and the text between
// them through `plain`.
function islands(s, plain, isle) {
  var out = "", at = 0, m;
  ISLAND.lastIndex = 0;
  while ((m = ISLAND.exec(s)) !== null) {
    var word = m[0], tail = TRAIL.exec(word);
    if (tail && !(tail[0] === ")" && word.indexOf("(") >= 0)) word = word.slice(0, word.length - tail[0].length);
    if (!word || !isIsland(word)) continue;
    out += plain(s.slice(at, m.index)) + isle(word);
    at = m.index + word.length;
    ISLAND.lastIndex = at;
  }
  return out + plain(s.slice(at));
}
// esc(t), line feeds as breaks, with every phone number and address an island.
function runHTML(t) {
  var s = text(t);
  if (!ISLAND_TEST.test(s)) return lineHTML(s);
  return islands(s, lineHTML, island);
}
// The same islands in plain text, for a text box (which takes no markup): each between the
// left-to-right isolate and its end (U+2066, U+2069), so that "+972-54-7654321" shows in its
// order in a right-to-left line. unisolated() takes the marks out of what the box holds.
var LRI = "\u2066", PDI = "\u2069", ISOLATES = /[\u2066\u2069]/g;
function isolated(t) {
  var s = text(t);
  if (!ISLAND_TEST.test(s)) return s;
  return islands(s, function (x) { return x; }, function (w) { return LRI + w + PDI; });
}
function unisolated(t) {
  return text(t).replace(ISOLATES, "");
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

export { SITE_HOST, get, isArr, isObj, own, keyOf, text, len, nget, whole, SEG, CLUSTER_UNITS, unitCut, clusterEnds, cut, cutUnits, cutWord, chars, ESC, ESC_RE, ESC_TEST, escOne, esc, lineHTML, ISLAND, ISLAND_TEST, TRAIL, HEBREW, isIsland, island, islands, runHTML, isolated, unisolated, phoneHTML, CTRL, RUNS, clean, num, bool, str, uid, byId, unpack, copy, same, freeze };
