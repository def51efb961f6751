// The field engine: which «names» count, how a row fills them, what an empty field takes
// with it, and what the editor is told about fields and rows.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const load = () => import(pathToFileURL(path.join(__dirname, "..", "..", "web", "fields.js")).href);

const HEAD = ["שם", "משקל", "מחיר", "תאריך", "עיר", "מיקוד", "Barcode"];
const ROW = ["עוגיות", "250 גרם", "35.00 ₪", "18/12/2026", "חיפה", "3100000", "7290000000001"];

test("a row fills every field of a text, by name or by number", async () => {
  const F = await load();
  const cols = F.columns(HEAD, [ROW]);
  const cases = [
    ["בתוקף עד: «תאריך»", "בתוקף עד: 18/12/2026"],
    ["«משקל» · «מחיר»", "250 גרם · 35.00 ₪"],
    ["«עיר» «מיקוד»", "חיפה 3100000"],
    ["«1»", "עוגיות"],
    ["«7»", "7290000000001"],
    ["« מחיר »", "35.00 ₪"],
    ["«barcode»", "7290000000001"],
    ["שורה\n«שם»\nסוף", "שורה\nעוגיות\nסוף"],
    ["«8»", "«8»"],
    ["«0»", "«0»"],
    ["«ציטוט»", "«ציטוט»"],
    ["«שם» אמר «ציטוט»", "עוגיות אמר «ציטוט»"],
    ["טקסט בלי שדות", "טקסט בלי שדות"],
  ];
  for (const [s, want] of cases) assert.equal(F.fill(s, cols, ROW).text, want, s);
});

test("an empty field takes the blanks and separators it leaves at either end, and a line of empty fields goes", async () => {
  const F = await load();
  const cols = F.columns(HEAD, []);
  const row = ["עוגיות", "250 גרם", "", "", "חיפה", "", ""];
  const cases = [
    ["«משקל» · «מחיר»", "250 גרם", true],
    ["«מחיר» · «משקל»", "250 גרם", true],
    ["«עיר» «מיקוד»", "חיפה", true],
    ["«עיר», «מיקוד»", "חיפה", true],
    ["«מיקוד» - «עיר»", "חיפה", true],
    ["«שם» · «מחיר» · «משקל»", "עוגיות · 250 גרם", true],
    ["«שם» «מחיר», «משקל»", "עוגיות, 250 גרם", true],
    ["בתוקף עד: «תאריך»", "", true],
    ["«שם»\nבתוקף עד: «תאריך»\nמאפיית השכונה", "עוגיות\nמאפיית השכונה", true],
    ["«מחיר» · «תאריך»", "", true],
    ["«שם» - «משקל»", "עוגיות - 250 גרם", false],
    ["תל-אביב «עיר»", "תל-אביב חיפה", false],
    ["«שם» 050-«מיקוד»", "עוגיות 050", true],
    ["050-«מיקוד»", "", true],
  ];
  for (const [s, want, empty] of cases) {
    const r = F.fill(s, cols, row);
    assert.deepEqual([r.text, r.empty], [want, empty], s);
  }
  // A row shorter than the columns leaves the fields beyond it empty.
  assert.equal(F.fill("«שם» · «7»", cols, ["עוגיות"]).text, "עוגיות");
});

test("without a names row only numbers count, up to the list's widest row", async () => {
  const F = await load();
  const rows = [["a", "b"], ["c", "d", "e"]];
  const cols = F.columns(null, rows);
  assert.equal(cols.count, 3);
  assert.equal(F.fill("«3»/«2»", cols, rows[1]).text, "e/d");
  assert.equal(F.fill("«4» «שם»", cols, rows[1]).text, "«4» «שם»");
  assert.equal(F.hasFields("«2026» שנה", cols), false);
  assert.equal(F.hasFields("«2»", cols), true);
  assert.equal(F.hasFields("«2»", F.columns(null, [])), false);
});

test("the report names the fields that match no column and the rows that leave one empty", async () => {
  const F = await load();
  const rows = [ROW, ["ריבה", "", "20 ₪"], ["דבש", "500 גרם", "40 ₪", "1/1/2027"]];
  const cols = F.columns(HEAD, rows);
  const texts = ["«שם»", "«משקל» · «מחיר»", "בתוקף «תאריך»", "«מחיר»\n«צבע» «גודל»", "«צבע»", ""];
  assert.deepEqual(F.unmatched(texts, cols), ["צבע", "גודל"]);
  assert.deepEqual(F.emptyRows(texts, cols, rows), [1]);
  assert.deepEqual(F.emptyRows(["«שם»", "«5»"], cols, rows), [1, 2]);
  assert.deepEqual(F.emptyRows(["אין שדות"], cols, rows), []);
});

test("the field menu and the mapping written as fields", async () => {
  const F = await load();
  const cols = F.columns(["שם", "", "עיר", "שם"], [["a", "b", "c", "d", "e"]]);
  assert.deepEqual(F.menu(cols).map((m) => [m.field, m.label]), [
    ["«שם»", "שם"], ["«2»", "עמודה 2"], ["«עיר»", "עיר"], ["«4»", "שם"], ["«5»", "עמודה 5"],
  ]);
  // Every field the menu offers leads back to its own column.
  for (const m of F.menu(cols)) assert.equal(F.fill(m.field, cols, ["a", "b", "c", "d", "e"]).text, "abcde"[m.col]);
  assert.deepEqual(F.mappedTexts(null, cols), { title: "«שם»", sub: "«2»", lines: "«עיר»\n«4»\n«5»" });
  assert.deepEqual(F.mappedTexts({ title: [0, 3], sub: [], lines: [2, 1] }, cols),
    { title: "«שם» «4»", sub: "", lines: "«עיר»\n«2»" });
});
