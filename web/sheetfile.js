// A gLabels template file opened as sheets of the user's own: each sheet of the file that our
// page prints, with measures inside the bounds of the user's own sheet, becomes a named
// sheet (the members of a design's own sheet and a name); what cannot be used says why.
import { readTemplates } from "./glabels.js";
import { CUSTOM, fits } from "./sheets.js";

export const NOT_TEMPLATES = "הקובץ לא נראה כמו קובץ גיליונות של gLabels.";
// Why no sheet of a file can be used, by what readTemplate says of its first sheet.
export const WHY = {
  page: "הגיליון שבקובץ אינו בגודל A4.",
  shape: "המדבקות שבקובץ אינן מלבנים או עיגולים, ואותן התוכנה לא מדפיסה.",
  grid: "המדבקות שבקובץ אינן מסודרות בטורים ובשורות אחידים.",
  measures: "המידות שבקובץ לא ברורות.",
  equiv: "הגיליון שבקובץ מפנה לגיליון אחר שאינו בקובץ.",
  bounds: "המידות שבקובץ גדולות מהמידות שאפשר לקבוע כאן (עד 10 טורים ו-20 שורות, רווחים עד 50 מ״מ, שוליים עד 100 מ״מ).",
  page_fit: "המדבקות שבקובץ יוצאות מדף A4.",
};

// The name a sheet of the file is kept under: its maker and code, else the file's name.
function nameOf(t, fileName) {
  const own = (t.maker + " " + t.code).replace(/\s+/g, " ").trim();
  const name = own || String(fileName || "").replace(/\.[^.]*$/, "").trim() || "gLabels";
  return name.slice(0, 50).trim();
}

// The record of a design's own sheet for measures, or the reason it cannot be one.
function ownOf(g) {
  const rec = { cols: g.cols, rows: g.rows, w: g.w, h: g.h, top: g.top, side: g.side, gx: g.gapX, gy: g.gapY };
  for (const [k, lo, hi] of CUSTOM) if (!(rec[k] >= lo && rec[k] <= hi)) return { left: "bounds" };
  rec.round = !!g.round;
  return fits(rec) ? { rec } : { left: "page_fit" };
}

// { sheets: [{ name, cols, rows, w, h, top, side, gx, gy, round }, ...] } with at least one
// sheet, or { error: text }.
export function sheetsFromFile(text, fileName) {
  const read = readTemplates(text);
  if (!read) return { error: NOT_TEMPLATES };
  if (!read.length) return { error: NOT_TEMPLATES };
  const sheets = [], names = new Set();
  let why = null;
  for (const t of read) {
    const own = t.geometry ? ownOf(t.geometry) : { left: t.left };
    if (!own.rec) { why = why || own.left; continue; }
    let name = nameOf(t, fileName);
    for (let n = 2; names.has(name); n++) name = nameOf(t, fileName).slice(0, 45) + " (" + n + ")";
    names.add(name);
    sheets.push(Object.assign({ name }, own.rec));
  }
  return sheets.length ? { sheets } : { error: WHY[why] || NOT_TEMPLATES };
}
