// Labels of designs whose texts take fields, whose lines carry styles of their own and
// which carry a barcode: the composed pages, and what the editor is told about them.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const core = () => import(pathToFileURL(path.join(__dirname, "..", "..", "web", "core.js")).href).then((m) => m.default);
const ENT = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'" };
// Each label's texts, element by element: b, i, p and u with their text.
function texts(body) {
  const un = (t) => t.replace(/<br>/g, "\n").replace(/<[^>]*>/g, "").replace(/&(amp|lt|gt|quot|#39);/g, (m, k) => ENT[k]);
  return body.split('<div class="cr"').join('<div class="lb').split('<div class="lb').slice(1).map((s) =>
    [...s.matchAll(/<(b|i|p|u)\b[^>]*>([\s\S]*?)<\/\1>/g)].map((m) => m[1] + ":" + un(m[2]))).filter((t) => t.length);
}
const LIST = "שם\tמשקל\tמחיר\tברקוד\tטלפון\n" +
  "עוגיות\t250 גרם\t35 ₪\t729000000000\t03-1111111\n" +
  "ריבה\t300 גרם\t\t7290000000015\t\n" +
  "דבש\t\t\t729000000001X\t";

test("every text takes its row's fields; an empty field's separator and a line of empty fields go", async () => {
  const Core = await core();
  const d = Object.assign(Core.sample("product"), { useList: true, head: true, list: LIST, title: "«שם»",
    sub: "«משקל» · «מחיר»", lines: "בתוקף עד: «תאריך»\nמחיר: «מחיר»\nמאפיית השכונה", phone: "«טלפון»", extra: "«5»" });
  assert.deepEqual(texts(Core.kitParts({ design: d }).body), [
    ["b:עוגיות", "i:250 גרם · 35 ₪", "p:בתוקף עד: «תאריך»\nמחיר: 35 ₪\nמאפיית השכונה", "u:☎ 03-1111111 · 03-1111111"],
    ["b:ריבה", "i:300 גרם", "p:בתוקף עד: «תאריך»\nמאפיית השכונה"],
    ["b:דבש", "p:בתוקף עד: «תאריך»\nמאפיית השכונה"],
  ]);
  // The same texts outside list mode print as typed.
  assert.deepEqual(texts(Core.kitParts({ design: Object.assign({}, d, { useList: false, copies: 1 }) }).body),
    [["b:«שם»", "i:«משקל» · «מחיר»", "p:בתוקף עד: «תאריך»\nמחיר: «מחיר»\nמאפיית השכונה", "u:☎ «טלפון» · «5»"]]);
  assert.deepEqual(Core.fieldInfo(d), { unmatched: ["תאריך"], empty: [2, 3] });
});

test("the barcode: one per label from its field, refused rows told by number, and its places", async () => {
  const Core = await core();
  const d = Object.assign(Core.sample("product"), { useList: true, head: true, list: LIST, title: "«שם»",
    bcKind: "ean13", bc: "«ברקוד»", bcPos: "line", bcHeight: 8 });
  const body = Core.kitParts({ design: d }).body;
  assert.equal((body.match(/<div class="bc bf"/g) || []).length, 2, "the third row's code is refused");
  // the code's digits are its run's characters, each the face's character of its digit
  const digit = new Map((await import(pathToFileURL(path.join(__dirname, "..", "..", "web", "barfont.js")).href)).digitTable());
  const runs = [...body.matchAll(/<div class="bc bf"[^>]*>([^<]+)<\/div>/g)].map((m) => [...m[1]].map((c) => String.fromCodePoint(digit.get(c.codePointAt(0)))).join(""));
  assert.ok(runs.includes("7290000000008"), JSON.stringify(runs));
  assert.deepEqual(Core.bcInfo(d), { any: true, error: "", rows: [3], rowError: "בברקוד EAN-13 יש רק ספרות",
    need: 29.84, room: 32.9, small: false });
  const cases = [
    ["logo", (html) => /<div class="lb[^>]*><div class="bc bf"/.test(html) && !html.includes('class="ic"')],
    ["bl", (html) => /style="padding-left:[0-9.]+mm;/.test(html) && /position:absolute;bottom:1\.20mm;left:1\.20mm/.test(html)],
    ["line", (html) => /<\/u><div class="bc bf"[^>]*align-self:center/.test(html)],
  ];
  for (const [pos, ok] of cases) {
    const html = Core.labelHTML(Object.assign({}, d, { useList: false, bc: "590123412345", bcPos: pos }), null);
    assert.ok(ok(html), pos + ": " + html.slice(0, 400));
  }
  // A name sticker with its symbol beside the text is too small for an EAN-13 on a line of
  // its own: the pane says so, and the label prints without it.
  const small = Object.assign(Core.sample("name"), { layout: "side", bcKind: "ean13", bc: "590123412345" });
  assert.equal(Core.bcInfo(small).small, true);
  assert.ok(!Core.labelHTML(small, null).includes('class="bc'));
  assert.equal(Core.bcInfo(Object.assign({}, small, { bc: "5901234123458" })).error, "ספרת הביקורת של הברקוד שגויה (צריכה להיות 7)");
});

test("line styles: sizes in steps, weight and alignment; none leaves the markup as it was", async () => {
  const Core = await core();
  const base = Core.sample("card");
  const plain = Core.labelHTML(base, null);
  assert.equal(Core.labelHTML(Object.assign({}, base, { styles: { title: { step: 0 }, lines: [] } }), null), plain);
  const html = Core.labelHTML(Object.assign({}, base, { styles: { title: { step: 2, bold: false }, sub: { align: "center" },
    lines: [null, { step: -1, bold: true, align: "end" }], phone: { step: 1 } } }), null);
  assert.match(html, /<b style="font-size:19\.8[0-9]*pt;font-weight:400">משה כהן<\/b>/);
  assert.match(html, /<i style="font-size:9\.49[0-9]*pt;align-self:stretch;text-align:center">/);
  assert.match(html, /<p style="font-size:7\.99[0-9]*pt">עבודה נקייה ובזמן<\/p><p style="font-size:6\.9[0-9]*pt;font-weight:700;align-self:stretch;text-align:end">הצעת מחיר בחינם<\/p>/);
  assert.match(html, /<u style="font-size:9\.7[0-9]*pt">/);
  // Growing is asked for apart from shrinking.
  assert.ok(Core.labelHTML(Object.assign({}, base, { autoGrow: true }), null).startsWith('<div class="lb L-side B-thin fit grow"'));
  assert.ok(!Core.labelHTML(Object.assign({}, base, { autoGrow: true, autoSize: false }), null).includes("grow"));
});

test("rows are numbered from 1 among the rows that make labels, whatever blank lines and names row", async () => {
  const Core = await core();
  const d = Object.assign(Core.sample("card"), { useList: true, head: true, list: "שם\tעיר\n\nדנה\n \nרון\tאילת\nגל" });
  const lines = Core.listView(d).rows.map((r) => r.line);
  assert.deepEqual(lines, [3, 5, 6]);
  assert.deepEqual(Core.rowNumbers(d, lines), [1, 2, 3]);
  assert.deepEqual(Core.rowNumbers(Object.assign({}, d, { head: false }), [1, 3, 5]), [1, 2, 3]);
});
