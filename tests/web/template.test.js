// Template members of a design: their normal forms (a stored design keeps none of them),
// the texts of a row's label, line styles, and the barcode's parts of a label.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const web = (f) => import(pathToFileURL(path.join(__dirname, "..", "..", "web", f)).href);
const clean = (v, max) => (typeof v === "string" ? v.trim().slice(0, max) : "");

test("line styles: defaults give none, values are bounded, unknown keys dropped", async () => {
  const T = await web("template.js");
  const cases = [
    [undefined, null],
    [null, null],
    ["x", null],
    [{ title: { step: 0, bold: null, align: "" }, lines: [null, {}] }, null],
    [{ title: { step: 2 } }, { title: { step: 2, bold: null, align: "" }, sub: null, phone: null, extra: null, lines: [] }],
    [{ sub: { step: 99, bold: "yes", align: "center" } },
      { title: null, sub: { step: 6, bold: null, align: "center" }, phone: null, extra: null, lines: [] }],
    [{ lines: [null, { bold: false, align: "left" }, {}] },
      { title: null, sub: null, phone: null, extra: null, lines: [null, { step: 0, bold: false, align: "" }] }],
    [{ extra: { step: -1.6 } }, { title: null, sub: null, phone: null, extra: { step: -2, bold: null, align: "" }, lines: [] }],
  ];
  for (const [v, want] of cases) assert.deepEqual(T.stylesOf(v), want, JSON.stringify(v));
});

test("barcode members: defaults draw none, every value bounded", async () => {
  const T = await web("template.js");
  assert.deepEqual(T.barcodeOf({}, clean), { bcKind: "none", bc: "", bcPos: "line", bcHeight: 12 });
  assert.deepEqual(T.barcodeOf({ bcKind: "ean13", bc: " «ברקוד» ", bcPos: "tl", bcHeight: "300" }, clean),
    { bcKind: "ean13", bc: "«ברקוד»", bcPos: "tl", bcHeight: 60 });
  assert.deepEqual(T.barcodeOf({ bcKind: "toString", bcPos: "constructor", bcHeight: {} }, clean),
    { bcKind: "none", bc: "", bcPos: "line", bcHeight: 12 });
});

test("a design is a template only in list mode and only with a field that names a column", async () => {
  const T = await web("template.js"), F = await web("fields.js");
  const cols = F.columns(["שם", "מחיר", "ברקוד"], [["a", "b", "c"]]);
  const base = { useList: true, title: "«שם»", sub: "", lines: "", phone: "", extra: "", qr: "", bc: "" };
  assert.equal(T.templated(base, cols), true);
  assert.equal(T.templated({ ...base, useList: false }, cols), false);
  assert.equal(T.templated({ ...base, title: "«ציטוט»" }, cols), false);
  assert.equal(T.templated({ ...base, title: "", bc: "«ברקוד»" }, cols), true);
  const f = T.filled({ ...base, sub: "מחיר: «מחיר»", phone: "«4»", bc: "«ברקוד»" }, cols, ["עוגיות", "", "729"]);
  assert.deepEqual(f, { empty: true, title: "עוגיות", sub: "", lines: "", phone: "«4»", extra: "", qr: "", bc: "729" });
});

test("the barcode's parts: its place, a refused content with the reason, and a label too small", async () => {
  const T = await web("template.js");
  const d = { bcKind: "ean13", bcPos: "line", bcHeight: 10 };
  const room = () => 50, inset = () => ({ x: 1.2, y: 1.2 });
  const line = T.barcodePart(d, "590123412345", room, inset);
  // 113 modules at 0.33 mm, each on the grid of the codes' face (within 0.3 µm)
  const w = /^<div class="bc bf" style="width:([0-9.]+)px;/.exec(line.line);
  assert.ok(w && Math.abs((w[1] * 25.4) / 96 - 37.29) < 113 * 3e-4, line.line);
  assert.equal(line.pic + line.corner + line.pad + line.error, "");
  const logo = T.barcodePart({ ...d, bcPos: "logo" }, "590123412345", room, inset);
  assert.match(logo.pic, /^<div class="bc bf"/);
  const corner = T.barcodePart({ ...d, bcPos: "bl" }, "590123412345", room, inset);
  assert.equal(corner.pad, "padding-left:39.69mm;");
  assert.match(corner.corner, /position:absolute;bottom:1\.20mm;left:1\.20mm"/);
  assert.equal(T.barcodePart(d, "5901234123458", room, inset).error, "ספרת הביקורת של הברקוד שגויה (צריכה להיות 7)");
  assert.equal(T.barcodePart(d, "590123412345", () => 29, inset).small, true);
  assert.equal(T.barcodePart({ ...d, bcKind: "none" }, "590123412345", room, inset).line, "");
  assert.equal(T.barcodeNeed(d, "590123412345"), 29.84);
});
