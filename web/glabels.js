// Label sheets from gLabels template files: the XML that gLabels keeps its sheets in, as
// users of that program have them for their own sheets, read into the measures of our
// geometry record (mm, the first column's right edge measured from the page's right edge).
// Only what prints on our page is taken: an A4 portrait page with one label shape,
// rectangles or circles, in one grid of whole rows and columns that do not overlap.
// Everything else comes back with the reason it was left out, so a caller can count
// or tell it.

const PAGE_W = 210;
const PAGE_H = 297;

// Lengths in gLabels are a number and a unit; a bare number is in points.
const UNIT_MM = { mm: 1, cm: 10, in: 25.4, pt: 25.4 / 72, pc: 25.4 / 6, "": 25.4 / 72 };

export function length(text) {
  const m = /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*(mm|cm|in|pt|pc|)\s*$/i.exec(String(text == null ? "" : text));
  if (!m) return NaN;
  return Number(m[1]) * UNIT_MM[m[2].toLowerCase()];
}

const ENTITIES = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
function unescape(s) {
  return s.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (all, e) => {
    if (e[0] === "#") {
      const n = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : all;
    }
    return Object.hasOwn(ENTITIES, e) ? ENTITIES[e] : all;
  });
}

// The elements of an XML text as a tree of { name, attrs, children } (names without their
// namespace prefix; text between elements is not kept, gLabels keeps everything in
// attributes). Returns null when the markup does not nest.
export function parseXml(text) {
  const src = String(text);
  const root = { name: "", attrs: {}, children: [] };
  const stack = [root];
  const tag = /<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!\[CDATA\[[\s\S]*?\]\]>|<!DOCTYPE[^>]*>|<(\/?)([\w:.-]+)((?:\s+[\w:.-]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/gi;
  const attr = /([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  let at = 0;
  for (let m; (m = tag.exec(src)); ) {
    if (src.slice(at, m.index).includes("<")) return null;
    at = tag.lastIndex;
    if (!m[2]) continue;
    const name = m[2].replace(/^.*:/, "");
    if (m[1]) {
      if (stack.length < 2 || stack[stack.length - 1].name !== name) return null;
      stack.pop();
      continue;
    }
    const attrs = {};
    for (let a; (a = attr.exec(m[3])); ) attrs[a[1].replace(/^.*:/, "")] = unescape(a[2] != null ? a[2] : a[3]);
    const el = { name, attrs, children: [] };
    stack[stack.length - 1].children.push(el);
    if (!m[4]) stack.push(el);
  }
  if (src.slice(at).includes("<") || stack.length !== 1) return null;
  return root;
}

const near = (a, b) => Math.abs(a - b) < 0.05;

// The page of a template: A4 by name, or a page of A4's measures given by size.
function isA4(t) {
  const size = t.attrs.size;
  if (size === "A4") return true;
  return size === "Other" && near(length(t.attrs.width), PAGE_W) && near(length(t.attrs.height), PAGE_H);
}

// Measures rounded to a hundredth of a millimetre: the files give inches and points too.
const mm = (v) => Math.round(v * 100) / 100;

// One template element read as a sheet: { maker, code, geometry } or { maker, code, left }
// with the reason it was left out ("page", "shape", "grid", "measures"); a template that
// only names another one ("equiv") comes back as { maker, code, equiv }.
export function readTemplate(t) {
  const maker = String(t.attrs.brand || "").trim();
  const code = String(t.attrs.part || t.attrs.name || "").trim();
  if (t.attrs.equiv != null) return { maker, code, equiv: String(t.attrs.equiv).trim() };
  if (!isA4(t)) return { maker, code, left: "page" };
  const labels = t.children.filter((c) => c.name.startsWith("Label-"));
  if (labels.length !== 1) return { maker, code, left: "shape" };
  const label = labels[0];
  let w, h, round;
  if (label.name === "Label-rectangle") {
    [w, h, round] = [length(label.attrs.width), length(label.attrs.height), 0];
  } else if (label.name === "Label-round") {
    w = h = 2 * length(label.attrs.radius);
    round = 1;
  } else {
    return { maker, code, left: "shape" };
  }
  const layouts = label.children.filter((c) => c.name === "Layout");
  if (layouts.length !== 1) return { maker, code, left: "grid" };
  const a = layouts[0].attrs;
  const cols = Number(a.nx), rows = Number(a.ny);
  const x0 = length(a.x0 == null ? "0" : a.x0), y0 = length(a.y0 == null ? "0" : a.y0);
  const dx = cols > 1 ? length(a.dx) : w, dy = rows > 1 ? length(a.dy) : h;
  const all = [w, h, x0, y0, dx, dy];
  if (!Number.isInteger(cols) || !Number.isInteger(rows) || cols < 1 || rows < 1 || !all.every(Number.isFinite)) {
    return { maker, code, left: "measures" };
  }
  if (w <= 0 || h <= 0 || dx < w - 0.005 || dy < h - 0.005) return { maker, code, left: "grid" };
  const geometry = {
    cols, rows, w: mm(w), h: mm(h), top: mm(y0),
    // The grid's rightmost column, measured from the right edge of the page.
    side: mm(PAGE_W - x0 - (cols - 1) * dx - w),
    gapX: mm(Math.max(0, dx - w)), gapY: mm(Math.max(0, dy - h)), round,
  };
  return { maker, code, geometry };
}

// The templates of a gLabels file, in the file's order, as readTemplate reads them.
// Returns null when the text is not a template file.
export function templatesOf(text) {
  const root = parseXml(text);
  if (!root) return null;
  const top = root.children.length === 1 ? root.children[0] : null;
  const list = top && top.name === "Glabels-templates" ? top.children : top && top.name === "Template" ? [top] : null;
  if (!list) return null;
  return list.filter((c) => c.name === "Template").map(readTemplate);
}

// The sheets that only name another sheet of their maker given that sheet's measures
// (or its reason for being left out).
export function withEquivalents(read) {
  const byCode = new Map(read.filter((r) => !r.equiv).map((r) => [r.maker + "\u0000" + r.code, r]));
  return read.map((r) => {
    if (!r.equiv) return r;
    const of = byCode.get(r.maker + "\u0000" + r.equiv);
    if (!of) return { maker: r.maker, code: r.code, left: "equiv" };
    return Object.assign({ maker: r.maker, code: r.code }, of.geometry ? { geometry: of.geometry } : { left: of.left });
  });
}

// Every template of one file, each with its measures.
export function readTemplates(text) {
  const read = templatesOf(text);
  return read && withEquivalents(read);
}
