// Fields: the texts of a design as templates that take the cells of a merge-list row. A
// field is written «name of a column» or «3» (a column by its number, from 1) anywhere in a
// text, several on a line if need be. A field only counts when the name inside matches a
// column of the list (by the names row) or is the number of one; anything else between the
// guillemets prints as typed, so texts stored with « » in them keep printing what they did.
"use strict";

export const OPEN = "«";
export const CLOSE = "»";
const FIELD = /«([^«»\n]{1,60})»/g;
const DIGITS = /^[0-9]{1,3}$/;
// What an empty field leaves beside it that goes with it: blanks, the middle dot, commas
// and dashes.
const SEP = "[\\s\\u00B7\\u2022,\\-\\u2013\\u2014]";
const EMPTY = "\u0000";
const FILLED = "\u0001";
const LEAD = new RegExp("^" + SEP + "*" + EMPTY + "(?:" + SEP + "*" + EMPTY + ")*" + SEP + "*");
const TRAIL = new RegExp(SEP + "*" + EMPTY + "(?:" + SEP + "*" + EMPTY + ")*" + SEP + "*$");
const MID = new RegExp("(" + SEP + "*)" + EMPTY + "(?:" + SEP + "*" + EMPTY + ")*(" + SEP + "*)", "g");
const MARK = new RegExp(SEP.replace("\\s", ""));

// A column name as it is compared: blanks at the ends and runs of blanks do not count,
// nor the case of Latin letters.
function key(s) {
  return String(s).replace(/\s+/g, " ").trim().toLowerCase();
}

// The columns a list offers to fields: its names row (or null) and the number of columns
// (the most cells of any row). Names are matched first to last, so of two columns with
// one name the first is taken.
export function columns(head, rows) {
  const names = new Map();
  let count = head ? head.length : 0;
  if (head) {
    for (let i = 0; i < head.length; i++) {
      const k = key(head[i]);
      if (k !== "" && !names.has(k)) names.set(k, i);
    }
  }
  if (rows) for (let r = 0; r < rows.length; r++) if (rows[r].length > count) count = rows[r].length;
  return { names: names, count: count, head: head || null, plans: new Map() };
}

// The column (from 0) a field's name stands for, or -1 when it names none.
export function colOf(name, cols) {
  const k = key(name);
  if (cols.names.has(k)) return cols.names.get(k);
  if (DIGITS.test(k)) {
    const n = Number(k);
    if (n >= 1 && n <= cols.count) return n - 1;
  }
  return -1;
}

// A text read into its lines, each the literal pieces and the names between them
// (pieces at even places, names at odd ones). Texts repeat on every label: each is read once.
const parsed = new Map();
export function parse(s) {
  let p = parsed.get(s);
  if (p) return p;
  p = { lines: [], any: false };
  const lines = s.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const ln = lines[i], parts = [];
    let at = 0;
    FIELD.lastIndex = 0;
    for (let m = FIELD.exec(ln); m; m = FIELD.exec(ln)) {
      parts.push(ln.slice(at, m.index), m[1]);
      at = m.index + m[0].length;
      p.any = true;
    }
    parts.push(ln.slice(at));
    p.lines.push(parts);
  }
  if (parsed.size >= 2000) parsed.clear();
  parsed.set(s, p);
  return p;
}

// The columns each line of a text takes (-1 for a name that matches none): null for a text
// without a field that counts. Worked out once per text for one list's columns.
function plan(s, cols) {
  if (cols.plans.has(s)) return cols.plans.get(s);
  const p = parse(s);
  let out = null;
  if (p.any) {
    let counts = false;
    out = p.lines.map(function (parts) {
      const c = [];
      for (let i = 1; i < parts.length; i += 2) {
        const k = colOf(parts[i], cols);
        if (k >= 0) counts = true;
        c.push(k);
      }
      return c;
    });
    if (!counts) out = null;
  }
  if (cols.plans.size >= 2000) cols.plans.clear();
  cols.plans.set(s, out);
  return out;
}

// Whether a text holds a field that counts for these columns.
export function hasFields(s, cols) {
  return typeof s === "string" && s !== "" && plan(s, cols) !== null;
}

// What stays where empty fields stood between two pieces: the separator on its one side when
// either has one (its own blanks with it), else the blanks before it.
function joinGap(m, before, after) {
  if (MARK.test(before)) return before;
  if (MARK.test(after)) return after;
  return before || after;
}

function cell(row, c) {
  if (c >= row.length) return "";
  const v = row[c];
  return v == null ? "" : typeof v === "string" ? v.trim() : String(v).trim();
}

// One line filled from a row, or null when every field of it is empty in the row. The
// line's pieces and names, and the column of each name (-1: printed as typed).
function fillLine(parts, at, row) {
  if (parts.length === 1) return { text: parts[0], empty: false };
  // The usual line: every field filled, written straight out.
  let t = parts[0], full = true;
  for (let i = 1, j = 0; i < parts.length && full; i += 2, j++) {
    const c = at[j], v = c < 0 ? OPEN + parts[i] + CLOSE : cell(row, c);
    if (v === "") full = false;
    t += v + parts[i + 1];
  }
  if (full) return { text: t, empty: false };
  let s = parts[0], anyEmpty = false, anyField = false, allEmpty = true;
  const vals = [];
  for (let i = 1, j = 0; i < parts.length; i += 2, j++) {
    const c = at[j];
    if (c < 0) {
      s += OPEN + parts[i] + CLOSE + parts[i + 1];
      continue;
    }
    anyField = true;
    const v = cell(row, c);
    if (v === "") {
      anyEmpty = true;
      s += EMPTY;
    } else {
      allEmpty = false;
      vals.push(v);
      s += FILLED;
    }
    s += parts[i + 1];
  }
  if (anyField && allEmpty) return { text: null, empty: true };
  if (anyEmpty) s = s.replace(LEAD, "").replace(TRAIL, "").replace(MID, joinGap);
  let k = 0;
  if (vals.length) {
    s = s.replace(/\u0001/g, function () {
      return vals[k++];
    });
  }
  return { text: s, empty: anyEmpty };
}

// A text filled from a row: {text, empty} where empty tells whether some field of it was
// empty in the row. A text without a field that counts comes back as it is.
export function fill(s, cols, row) {
  const pl = typeof s === "string" && s !== "" ? plan(s, cols) : null;
  if (pl === null) return { text: s, empty: false };
  const p = parse(s);
  let empty = false, out = "", n = 0;
  for (let i = 0; i < p.lines.length; i++) {
    const f = fillLine(p.lines[i], pl[i], row);
    if (f.empty) empty = true;
    if (f.text === null) continue;
    out += (n++ ? "\n" : "") + f.text;
  }
  return { text: out, empty: empty };
}

// The names written as fields in these texts that match no column, each once, in order.
export function unmatched(texts, cols) {
  const out = [];
  for (let t = 0; t < texts.length; t++) {
    const s = texts[t];
    if (typeof s !== "string" || s.indexOf(OPEN) < 0) continue;
    const p = parse(s);
    for (let l = 0; l < p.lines.length; l++) {
      const parts = p.lines[l];
      for (let i = 1; i < parts.length; i += 2) {
        const n = parts[i].trim();
        if (colOf(n, cols) < 0 && out.indexOf(n) < 0) out.push(n);
      }
    }
  }
  return out;
}

// The rows (their places in `rows`, from 0) that leave some field of these texts empty.
export function emptyRows(texts, cols, rows) {
  const plans = [];
  for (let t = 0; t < texts.length; t++) {
    const pl = typeof texts[t] === "string" ? plan(texts[t], cols) : null;
    if (pl) for (let l = 0; l < pl.length; l++) for (let i = 0; i < pl[l].length; i++) if (pl[l][i] >= 0) plans.push(pl[l][i]);
  }
  const out = [];
  if (!plans.length) return out;
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r];
    for (let i = 0; i < plans.length; i++) {
      const c = plans[i];
      if (!(c < row.length && row[c] != null && String(row[c]).trim() !== "")) {
        out.push(r);
        break;
      }
    }
  }
  return out;
}

// The field that stands for column c (from 0): its name from the names row when it has one
// that leads back to the same column, else its number.
export function fieldFor(c, cols) {
  const h = cols.head;
  const name = h && c < h.length ? String(h[c]).replace(/\s+/g, " ").trim() : "";
  if (name !== "" && name.indexOf(OPEN) < 0 && name.indexOf(CLOSE) < 0 && name.length <= 60 && colOf(name, cols) === c)
    return OPEN + name + CLOSE;
  return OPEN + (c + 1) + CLOSE;
}

// The columns a list offers in the field menu: {col, field, label} for each, the label the
// column's name or "עמודה N".
export function menu(cols) {
  const out = [];
  for (let c = 0; c < cols.count; c++) {
    const h = cols.head && c < cols.head.length ? String(cols.head[c]).trim() : "";
    out.push({ col: c, field: fieldFor(c, cols), label: h !== "" ? h : "עמודה " + (c + 1) });
  }
  return out;
}

// The texts a column-per-line mapping puts on the label, as fields: title, second line and
// further lines. No mapping (null) is the plain rule: column 1 the title, 2 the second line,
// the others the further lines, a line each.
export function mappedTexts(map, cols) {
  const f = function (c) {
    return fieldFor(c, cols);
  };
  if (map === null) {
    const rest = [];
    for (let c = 2; c < cols.count; c++) rest.push(f(c));
    return { title: cols.count > 0 ? f(0) : "", sub: cols.count > 1 ? f(1) : "", lines: rest.join("\n") };
  }
  return {
    title: map.title.map(f).join(" "),
    sub: map.sub.map(f).join(" "),
    lines: map.lines.map(f).join("\n"),
  };
}
