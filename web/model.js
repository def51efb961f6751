// The design model: kinds, themes, layouts, fonts and frames, and the normalisation of a
// design and of the whole data document.
import { LIST_BAD, LIST_MAX, LOGO_MAX, MAX_DESIGNS, MAX_EACH, MAX_ROWS } from "./limits.js";
import { QR_COLS, QR_KINDS, QR_MAX, QR_POS } from "./qr.js";
import { bool, byId, clean, cutUnits, freeze, get, isArr, isObj, keyOf, len, nget, num, own, str, text, uid, whole } from "./safe.js";
import { CATALOG, SHEETS, customOf, geom } from "./sheets.js";
import { barcodeOf, stylesOf } from "./template.js";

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
function logoOf(v) {
  return typeof v === "string" && v.length < LOGO_MAX && LOGO_RE.test(v) ? v : "";
}

var LIST_BAD_ANY = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/;
var CHUNK = 65536;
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
  // A sheet of the makers' catalogue is a key of its own, beside the ready ones.
  var sheetKey = get(o, "sheet");
  r.sheet = own(CATALOG, sheetKey) ? sheetKey : keyOf(SHEETS, sheetKey, KINDS[kind].sheet);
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
  // Barcode and line styles: their defaults draw no code and keep the layout's sizes.
  var bc = barcodeOf(o, clean);
  r.bcKind = bc.bcKind;
  r.bc = bc.bc;
  r.bcPos = bc.bcPos;
  r.bcHeight = bc.bcHeight;
  r.styles = stylesOf(get(o, "styles"));
  // Growing short text to fill a large label is asked for apart from shrinking long text.
  r.autoGrow = bool(get(o, "autoGrow"), false);
  return r;
}

// The most slots that may be skipped on a sheet: one fewer than it holds.
function skipMax(g) {
  var per = whole(nget(g, "cols")) * whole(nget(g, "rows"));
  return per >= 1 ? per - 1 : 0;
}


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

export { KINDS, theme, THEMES, LAYOUTS, FONTS, FACES, FACE_RANGES, FONTCSS, BORDERS, TEXTS, LOGO_RE, logoOf, LIST_BAD_ANY, CHUNK, NOT_BLANK, listMemo, listOf, listText, rowsWithin, MAP_FIELDS, MAX_COL, MAP_COLS, mapOf, design, skipMax, normalize, blank, SAMPLES, sample };
