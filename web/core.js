// Core: the designer's rules - sheet catalogue and geometry, the design model and its
// normalisation, label markup in millimetres, and the composition of printable pages.
// Plain values in, plain values and markup text out; it touches no page element, so
// the editor page, the kit page, the list worker and Node (tests, benchmarks) all load
// the same modules. This one gathers the parts' public names into the one object the
// pages use.
import { LIST_BAD, LIST_MAX, LOGO_MAX, MAX_DESIGNS, MAX_EACH, MAX_LABELS, MAX_ROWS } from "./limits.js";
import { BORDERS, FACES, FONTCSS, FONTS, KINDS, LAYOUTS, TEXTS, THEMES, blank, design, normalize, sample, skipMax } from "./model.js";
import { fieldCols, fieldInfo, rowNumbers, templateCols, countRows, headGuess, itemLines, items, labelTexts, listHead, listRows, listView, numbered, shortRows, splitRow } from "./merge.js";
import { QR_KINDS, QR_POS, qrContent, qrInfo } from "./qr.js";
import { bcInfo, CREDIT, LCSS, kitCount, kitParts, labelHTML, oneLabel, pageCSS, textPt } from "./render.js";
import { SITE_HOST, byId, chars, clean, copy, cut, cutWord, esc, isolated, lineHTML, num, same, text, uid, unisolated, unpack } from "./safe.js";
import { CATALOG, SHEETS, findable, fits, geom, sheetOf, slot, slotStyle } from "./sheets.js";


import { KINDS as BC_KINDS, takeFaces } from "./barcode.js";
import { BC_POS } from "./template.js";

var Core = {
  // Barcodes and fields: the symbologies and places, what the editor tells about them.
  BC_KINDS: BC_KINDS,
  BC_POS: BC_POS,
  bcInfo: bcInfo,
  fieldInfo: fieldInfo,
  rowNumbers: rowNumbers,
  fieldCols: function (d) {
    return fieldCols(design(d));
  },
  templated: function (d) {
    return templateCols(design(d)) !== null;
  },
  SITE_HOST: SITE_HOST,
  SHEETS: SHEETS,
  // The makers' sheets by code, beside the ready ones; sheetOf finds the row of either.
  CATALOG: CATALOG,
  sheetOf: function (key) {
    return sheetOf(key);
  },
  findable: findable,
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
  // The longest text (units) of each text member of a design, and a text cut to a length
  // before the word that would be split.
  TEXT_MAX: TEXTS.reduce(function (t, m) { t[m[0]] = m[1]; return t; }, {}),
  cutWord: function (s, max) {
    return cutWord(text(s), typeof max === "number" && max >= 0 ? Math.floor(max) : 0);
  },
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
  // A list as its text box shows it (numbers and addresses kept in their order in a
  // right-to-left line), and the box's text as the list.
  isolated: isolated,
  unisolated: unisolated,
  textPt: function (pt) {
    return textPt(typeof pt === "number" && isFinite(pt) ? pt : 0);
  },
  labelHTML: labelHTML,
  pageCSS: pageCSS,
  oneLabel: oneLabel,
  kitParts: kitParts,
  takeFaces: takeFaces,
  kitCount: kitCount,
  qrContent: qrContent,
  qrInfo: qrInfo,
};

export default Core;
