"use strict";
// Merge lists of real size in the editor, in Chromium against the real host: a pasted list
// past the row limit, the names row and the column mapping, the warning on short rows, the
// printed PDF's texts, the list saved as CSV and as a Word table and read back by Python,
// and files from exceljs, LibreOffice and iconv.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");
const ExcelJS = require("exceljs");
const { openEditor, designOf, docOf, tmpDir, waitUntil } = require("./fixtures/editor");

const dir = tmpDir("pelmora-lists-e2e-");
const file = (name, bytes) => {
  const p = path.join(dir, name);
  fs.writeFileSync(p, bytes);
  return p;
};
const addresses = (n) => Array.from({ length: n }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i + 1}\tתל אביב ${i + 1}`);

// The list box filled the way a paste fills it: its value set, then one input event.
async function paste(ed, text) {
  await ed.page.evaluate((t) => {
    const box = document.querySelector("#lList");
    box.value = t;
    box.dispatchEvent(new Event("input", { bubbles: true }));
  }, text);
}
// Waits until the preview's information says what `re` expects, and returns it.
async function waitInfo(ed, re) {
  try {
    await ed.page.waitForFunction((src) => new RegExp(src).test(document.querySelector("#info").textContent), re.source, { timeout: 10000 });
  } catch (e) { /* the assertion below shows what it says instead */ }
  const text = await ed.page.locator("#info").textContent();
  assert.match(text, re);
  return text;
}
async function loadFile(ed, p) {
  // As the import button does: the picker is cleared first, so the same file loads again.
  await ed.page.evaluate(() => { document.querySelector("#toast").hidden = true; document.querySelector("#lFile").value = ""; });
  await ed.page.setInputFiles("#lFile", p);
}
async function toastNow(ed) {
  await ed.page.waitForFunction(() => !document.querySelector("#toast").hidden && document.querySelector("#busy").hidden,
    null, { timeout: 30000 });
  return ed.toast();
}

test("a pasted list of 50,001 rows keeps 50,000 whole rows and says so; counter, info and saved list agree", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "ship", sheet: "a65" })]) });
  try {
    await ed.tab("l");
    await paste(ed, addresses(50001).join("\n"));
    assert.equal(await toastNow(ed), "נטענו 50,000 מתוך 50,001 שורות. ברשימה נכנסות עד 50,000 שורות, והשורות שבסוף לא נכנסו.");
    assert.equal(await ed.page.locator("#lCount").textContent(), "50000 שורות");
    // The pane shows the list in its table (a grid of 50,000 rows and the column names),
    // the last row once scrolled to the end.
    const grid = ed.page.locator("#lGrid");
    assert.equal(await grid.isVisible(), true);
    assert.equal(await grid.getAttribute("aria-rowcount"), "50001");
    await grid.evaluate((g) => { g.scrollTop = g.scrollHeight; });
    const last = grid.locator('.lg-r[data-i="49999"]');
    await last.waitFor();
    assert.deepEqual(await last.locator(".lg-c").allTextContents(), addresses(50000).at(-1).split("\t"));
    assert.equal(await last.locator(".lg-n").textContent(), "50000");
    await waitInfo(ed, /יודפסו 50,000 מדבקות ב-770 דפים/);
    const d = await ed.waitSaved((x) => x.designs[0].list.length > 1000000, 15000);
    assert.equal(d.designs[0].list, addresses(50000).join("\n"));
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("the names row, the column mapping and the warning on short rows; the printed PDF's first, middle and last rows", async () => {
  const rows = ["שם\tרחוב\tעיר\tמיקוד", ...Array.from({ length: 1300 }, (_, i) =>
    i === 6 || i === 699 ? `לקוח ${i + 1}\tרחוב ${i + 1}` : `לקוח ${i + 1}\tרחוב ${i + 1}\tעיר ${i + 1}\t${5100000 + i}`)];
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "ship", sheet: "a65", title: "T", sub: "S",
    lines: "בני ברק 5110000" })]) });
  try {
    await ed.tab("l");
    await paste(ed, rows.join("\n"));
    await ed.drawn();
    // Without a names row, the names row prints as a label.
    await waitInfo(ed, /יודפסו 1,301 מדבקות/);
    await ed.page.locator("#lHead").check();
    await waitInfo(ed, /יודפסו 1,300 מדבקות ב-20 דפים/);
    // The mapping shows the columns by their names; the city and the zip code as further lines.
    const options = await ed.page.locator("#mLines option").allTextContents();
    assert.ok(options.includes("עמודה 3: עיר והלאה"), options.join("|"));
    await ed.page.locator("#mSub").selectOption("c1");
    await ed.page.locator("#mLines").selectOption("r2");
    let d = await ed.waitSaved((x) => x.designs[0].map !== null && x.designs[0].head === true);
    assert.deepEqual(d.designs[0].map, { title: [0], sub: [1], lines: [2, 3] });
    // Rows 7 and 700 (the list's lines 8 and 701, under its names row) lack the city: the
    // design's own city would print. Rows are numbered as the table and the pager number them.
    await waitInfo(ed, /⚠️ בשורות 7, 700 חסרות עמודות, ויודפס בהן הטקסט הקבוע של העיצוב\./);
    // The second line may keep the design's text for every label instead.
    await ed.page.locator("#mSub").selectOption("fixed");
    d = await ed.waitSaved((x) => x.designs[0].map && x.designs[0].map.sub.length === 0);

    // Print: the kit page of the job, printed to PDF by Chromium.
    const before = ed.host.launches().length;
    await ed.page.locator("#printBtn").click();
    const launch = await waitUntil(() => ed.host.launches().slice(before).find((l) => l.prog === "chromium"), { timeout: 10000 });
    const kit = launch.args.find((a) => a.startsWith("--app=")).slice(6).replace("?auto=1&", "?");
    const page = await ed.browser.newPage();
    await page.goto(kit, { waitUntil: "load" });
    const pdf = file("kit.pdf", await page.pdf({ preferCSSPageSize: true, printBackground: true }));
    const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }))[1]);
    assert.equal(pages, 20);
    // pdftotext marks the direction of each run; the texts are read without the marks.
    const text = (n) => execFileSync("pdftotext", ["-f", String(n), "-l", String(n), pdf, "-"], { encoding: "utf8" })
      .replace(/[\u202a-\u202e]/g, "");
    const first = text(1), middle = text(10), last = text(20);
    for (const t of ["לקוח 1", "עיר 1", "5100000"]) assert.ok(first.includes(t), t);
    // No names row; the design's own second line on every label, and the street column unused.
    assert.ok(!/^שם$/m.test(first) && !first.includes("רחוב 1\n"));
    assert.equal(first.split("\n").filter((l) => l === "S").length, 65);
    // Label 600 stands on page 10 (65 a page), label 1300 on page 20.
    for (const t of ["לקוח 600", "עיר 600", "5100599"]) assert.ok(middle.includes(t), t);
    for (const t of ["לקוח 1300", "עיר 1300", "5101299"]) assert.ok(last.includes(t), t);
    // The short row prints the design's own city, as the warning said.
    assert.ok(first.includes("לקוח 7") && first.includes("בני ברק 5110000"));
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

const CSV_READER = String.raw`
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
`;
const DOCX_READER = String.raw`
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
t = d.tables[0]._tbl
rows = t.tr_lst
def text(tr):
    return ["\n".join("".join(x.text or "" for x in p.iter(qn('w:t'))) for p in tc.iter(qn('w:p'))) for tc in tr.tc_lst]
print(json.dumps({"count": len(rows), "rows": [text(rows[i]) for i in (0, 1, len(rows) // 2, len(rows) - 1)],
                  "heading": d.paragraphs[0].text}))
`;

test("the list saved as CSV and as a Word table reads back in Python's csv module and python-docx", async () => {
  const rows = ["שם\tכתובת\tעיר", ...Array.from({ length: 3000 }, (_, i) => `משה "${i + 1}"\tרחוב הרצל ${i + 1}, דירה 3\tעיר ${i + 1}`)];
  const ed = await openEditor({ data: docOf([designOf({ id: "x", name: "לקוחות", kind: "ship", sheet: "a14" })]) });
  try {
    await ed.tab("l");
    await paste(ed, rows.join("\n"));
    await ed.page.locator("#lHead").check();
    await ed.waitSaved((x) => x.designs[0].head === true);
    const saved = async (button, ext) => {
      const before = fs.existsSync(ed.outputDir) ? fs.readdirSync(ed.outputDir).length : 0;
      await ed.page.evaluate(() => { document.querySelector("#toast").hidden = true; });
      await ed.page.locator("#lSave").click();
      await ed.page.locator(button).click();
      // The folder named as every message of the window names it (Linux: its last two parts).
      await ed.waitToast("הרשימה נשמרה בתיקייה \"Documents/Pelmora\" ונפתחה.");
      const files = fs.readdirSync(ed.outputDir).filter((f) => f.endsWith(ext));
      assert.equal(fs.readdirSync(ed.outputDir).length, before + 1);
      return path.join(ed.outputDir, files[0]);
    };
    const csvFile = await saved("#outCsv", ".csv");
    assert.equal(path.basename(csvFile), "לקוחות.csv");
    const csv = JSON.parse(spawnSync("/usr/bin/python3", ["-c", CSV_READER, csvFile], { encoding: "utf8" }).stdout);
    assert.equal(csv.length, 3001);
    assert.deepEqual(csv[0], ["שם", "כתובת", "עיר"]);
    assert.deepEqual(csv[1], ['משה "1"', "רחוב הרצל 1, דירה 3", "עיר 1"]);
    assert.deepEqual(csv[3000], ['משה "3000"', "רחוב הרצל 3000, דירה 3", "עיר 3000"]);

    const docxFile = await saved("#outDocx", ".docx");
    const r = spawnSync("/usr/bin/python3", ["-c", DOCX_READER, docxFile], { encoding: "utf8" });
    assert.equal(r.status, 0, r.stderr);
    const w = JSON.parse(r.stdout);
    assert.equal(w.heading, "לקוחות");
    assert.equal(w.count, 3001);
    assert.deepEqual(w.rows, [["שם", "כתובת", "עיר"], ['משה "1"', "רחוב הרצל 1, דירה 3", "עיר 1"],
      ['משה "1500"', "רחוב הרצל 1500, דירה 3", "עיר 1500"], ['משה "3000"', "רחוב הרצל 3000, דירה 3", "עיר 3000"]]);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("files as they come: Windows-1255 CSV, a workbook of two sheets with dates, an .ods from LibreOffice", async () => {
  const iconv = (t, to) => execFileSync("iconv", ["-f", "UTF-8", "-t", to], { input: Buffer.from(t) });
  const wb = new ExcelJS.Workbook();
  const a = wb.addWorksheet("לקוחות");
  a.addRow(["שם", "תאריך", "סכום"]);
  a.addRow(["משה", new Date(Date.UTC(2026, 0, 1)), 1234.5]);
  a.getColumn(2).numFmt = "dd/mm/yyyy";
  a.getColumn(3).numFmt = "#,##0.00";
  const b = wb.addWorksheet("ספקים");
  b.addRow(["ספק", "נפתח"]);
  b.addRow(["דפוס הצפון", new Date(Date.UTC(2025, 11, 31))]);
  b.getColumn(2).numFmt = "d/m/yyyy";
  const xlsx = file("book.xlsx", Buffer.from(await wb.xlsx.writeBuffer()));
  execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(dir, "lo"), "--headless", "--convert-to", "ods",
    "--outdir", dir, xlsx], { stdio: "pipe", timeout: 120000 });
  const ods = path.join(dir, "book.ods");
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    // Hebrew Excel's CSV: Windows-1255 bytes, quoted cells with commas.
    await loadFile(ed, file("win.csv", iconv('שם,כתובת\r\n"משה כהן","רחוב הרצל 5, דירה 3"\r\n', "WINDOWS-1255")));
    assert.equal(await toastNow(ed), "✓ נטענו 2 שורות. השורה הראשונה נראית כמו כותרות של עמודות.");
    assert.equal(await ed.page.locator("#lList").inputValue(), "שם\tכתובת\nמשה כהן\tרחוב הרצל 5, דירה 3");
    // The offer keeps the names row out of the labels.
    await ed.page.locator("#toastBtns button").click();
    assert.equal(await ed.page.locator("#lHead").isChecked(), true);
    assert.equal(await ed.page.locator("#lCount").textContent(), "שורה אחת");

    // Two sheets: the user chooses; dates and numbers as the sheet shows them.
    for (const [p, sheet, want] of [[xlsx, "1", "ספק\tנפתח\nדפוס הצפון\t31/12/2025"], [xlsx, "0", "שם\tתאריך\tסכום\nמשה\t01/01/2026\t1,234.50"],
      [ods, "1", "ספק\tנפתח\nדפוס הצפון\t31/12/2025"]]) {
      await loadFile(ed, p);
      await ed.page.waitForFunction(() => !document.querySelector("#sheetDlg").hidden);
      assert.deepEqual(await ed.page.locator("#shSel option").allTextContents(), ["לקוחות", "ספקים"]);
      await ed.page.locator("#shSel").selectOption(sheet);
      await ed.page.locator("#shOk").click();
      await toastNow(ed);
      assert.equal(await ed.page.locator("#lList").inputValue(), want, p + " " + sheet);
    }
    // Closing the choice reads nothing and leaves the list as it was.
    const before = await ed.page.locator("#lList").inputValue();
    await loadFile(ed, xlsx);
    await ed.page.waitForFunction(() => !document.querySelector("#sheetDlg").hidden);
    await ed.page.locator("#sheetDlg [data-close]").click();
    await ed.page.waitForTimeout(300);
    assert.equal(await ed.page.locator("#lList").inputValue(), before);
    assert.equal(await ed.page.locator("#busy").isHidden(), true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("copies of each row and a numbered list", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "gemach", sheet: "a21" })]) });
  try {
    await ed.tab("l");
    await ed.page.locator("#lNum").click();
    await ed.page.locator("#nFrom").fill("1");
    await ed.page.locator("#nTo").fill("50");
    await ed.page.locator("#nPre").fill("פריט מס׳");
    await ed.page.locator("#nMake").click();
    await ed.waitToast("✓ נוצרה רשימה של 50 שורות.");
    const box = (await ed.page.locator("#lList").inputValue()).split("\n");
    assert.deepEqual([box.length, box[0], box[49]], [50, "פריט מס׳ 1", "פריט מס׳ 50"]);
    await ed.page.locator("#lEach").fill("3");
    await ed.page.locator("#lEach").dispatchEvent("change");
    await waitInfo(ed, /יודפסו 150 מדבקות ב-8 דפים/);
    const d = await ed.waitSaved((x) => x.designs[0].each === 3);
    assert.equal(d.designs[0].useList, true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

// A paste as the browser delivers it into the focused element: a paste event with the text.
async function clipPaste(ed, selector, text) {
  await ed.page.evaluate(([sel, t]) => {
    const el = document.querySelector(sel), clip = new DataTransfer();
    clip.setData("text/plain", t);
    el.focus();
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true }));
  }, [selector, text]);
}
const rowOf = (ed, i) => ed.page.locator(`#lGrid .lg-r[data-i="${i}"]`);
const cellsOf = (ed, i) => rowOf(ed, i).locator(".lg-c").allTextContents();

test("the list table: a long paste goes to the table, which scrolls, edits a cell, adds and deletes rows, and undoes", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "ship", sheet: "a65", sub: "S", lines: "קבוע" })]) });
  const { page } = ed;
  try {
    await ed.tab("l");
    // An empty list is typed or pasted into the text box.
    assert.deepEqual([await page.locator("#lList").isVisible(), await page.locator("#lGrid").isVisible()], [true, false]);
    const list = addresses(20000);
    list[9] = "משפחת כהן\tרחוב הגפן 3";   // one row without its city
    await clipPaste(ed, "#lList", list.join("\r\n"));
    // The text box never holds it: the table shows it, with its column names and fields.
    await page.locator("#lGrid").waitFor();
    assert.equal(await page.locator("#lList").inputValue(), "");
    assert.equal(await page.locator("#lList").isVisible(), false);
    assert.equal(await page.locator("#lCount").textContent(), "20000 שורות");
    assert.equal(await page.locator("#lGrid").getAttribute("aria-rowcount"), "20001");
    assert.deepEqual(await page.locator("#lGrid .lg-head .lg-c").allTextContents(),
      ["עמודה 1← כותרת", "עמודה 2← שורה שנייה", "עמודה 3← עוד שורות"]);
    // Only the rows in view are drawn.
    assert.ok(await page.locator("#lGrid .lg-r").count() < 40);
    assert.deepEqual(await cellsOf(ed, 0), list[0].split("\t"));
    // The text view is not offered for a list this long.
    assert.equal(await page.locator('#lView input[value="text"]').isDisabled(), true);
    // The short row carries its mark, as the preview's warning names it.
    await waitInfo(ed, /בשורה 10 חסרות עמודות/);
    assert.match(await rowOf(ed, 9).getAttribute("class"), /short/);
    let d = await ed.waitSaved((x) => x.designs[0].list.length > 800000, 15000);
    assert.equal(d.designs[0].list, list.join("\n"));

    // Scrolled to the middle: the rows there, by their line numbers.
    await page.locator("#lGrid").evaluate((g) => { g.scrollTop = 12345 * 30; });
    await rowOf(ed, 12345).waitFor();
    assert.equal(await rowOf(ed, 12345).locator(".lg-n").textContent(), "12346");
    // A click picks the row for the enlarged label; a double click edits the cell.
    await rowOf(ed, 12345).locator(".lg-c").nth(2).click();
    await page.waitForFunction(() => document.querySelector("#rowAt").value === "12346");
    await rowOf(ed, 12345).locator(".lg-c").nth(2).dblclick();
    await page.locator("#lGrid .lg-ed").fill("חיפה");
    await page.keyboard.press("Enter");
    d = await ed.waitSaved((x) => x.designs[0].list.split("\n")[12345].endsWith("\tחיפה"));
    assert.equal(d.designs[0].list.split("\n")[12345], "משפחת ישראלי 12346\tרחוב הרצל 12346\tחיפה");
    assert.deepEqual(await cellsOf(ed, 12345), ["משפחת ישראלי 12346", "רחוב הרצל 12346", "חיפה"]);
    // Enter went on to the next row; Delete takes it out.
    assert.equal(await rowOf(ed, 12346).getAttribute("aria-selected"), "true");
    await page.keyboard.press("Delete");
    d = await ed.waitSaved((x) => x.designs[0].list.split("\n").length === 19999);
    assert.equal(d.designs[0].list.split("\n")[12346], list[12347]);
    // A new row after the selected one, typed cell by cell.
    await page.locator("#lAdd").click();
    await page.locator("#lGrid .lg-ed").fill("לקוח חדש");
    await page.keyboard.press("Tab");
    await page.locator("#lGrid .lg-ed").fill("רחוב חדש");
    await page.keyboard.press("Enter");
    d = await ed.waitSaved((x) => x.designs[0].list.split("\n")[12347] === "לקוח חדש\tרחוב חדש");
    assert.equal(d.designs[0].list.split("\n").length, 20000);
    assert.equal(await page.locator("#lCount").textContent(), "20000 שורות");

    // Undo goes back one change at a time: the new row's second cell, the new row, the
    // deleted row, the edited cell, and at last the paste.
    const back = async (want) => {
      await page.locator("#undoBtn").click();
      return ed.waitSaved(want, 15000);
    };
    await back((x) => x.designs[0].list.split("\n")[12347] === "לקוח חדש");
    await back((x) => x.designs[0].list.split("\n").length === 19999);
    d = await back((x) => x.designs[0].list.split("\n").length === 20000);
    assert.equal(d.designs[0].list.split("\n")[12346], list[12346]);
    d = await back((x) => x.designs[0].list.split("\n")[12345] === list[12345]);
    assert.equal(d.designs[0].list, list.join("\n"));
    assert.equal(await rowOf(ed, 12345).locator(".lg-c").nth(2).textContent(), "תל אביב 12346");
    await back((x) => x.designs[0].list === "");
    assert.equal(await page.locator("#lList").isVisible(), true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a short list is shown in the table or typed in the text box, as the user chooses", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "ship", sheet: "a65", useList: true,
    list: "שם\tעיר\nדנה\tחיפה\nרון\tאילת" })]) });
  const { page } = ed;
  try {
    await ed.tab("l");
    // A stored list opens in the table.
    assert.deepEqual(await cellsOf(ed, 1), ["דנה", "חיפה", ""]);
    // With the names row, the table names its columns by it and leaves it out of the rows.
    await page.locator("#lHead").check();
    await page.waitForFunction(() => document.querySelector("#lGrid").getAttribute("aria-rowcount") === "3");
    assert.deepEqual(await page.locator("#lGrid .lg-head .lg-c b").allTextContents(), ["עמודה 1: שם", "עמודה 2: עיר", "עמודה 3"]);
    assert.deepEqual(await cellsOf(ed, 0), ["דנה", "חיפה", ""]);
    assert.equal(await rowOf(ed, 0).locator(".lg-n").textContent(), "1");
    // The mapping names what each column gives.
    await page.locator("#mSub").selectOption("fixed");
    await page.locator("#mLines").selectOption("c1");
    await page.waitForFunction(() => document.querySelector("#lGrid .lg-head").textContent.includes("עוד שורות"));
    assert.deepEqual(await page.locator("#lGrid .lg-head .lg-c small").allTextContents(), ["← כותרת", "← עוד שורות"]);
    // The text view holds the same list and is typed in as before.
    await page.locator('#lView label:has(input[value="text"])').click();
    assert.equal(await page.locator("#lList").isVisible(), true);
    assert.equal(await page.locator("#lList").inputValue(), "שם\tעיר\nדנה\tחיפה\nרון\tאילת");
    await page.locator("#lList").press("End");
    await page.locator("#lList").pressSequentially("\nגל\tצפת");
    const d = await ed.waitSaved((x) => x.designs[0].list.endsWith("גל\tצפת"));
    assert.equal(d.designs[0].list, "שם\tעיר\nדנה\tחיפה\nרון\tאילת\nגל\tצפת");
    assert.equal(await page.locator("#lList").isVisible(), true);
    assert.equal(await page.locator("#lCount").textContent(), "3 שורות");
    await page.locator('#lView label:has(input[value="grid"])').click();
    assert.deepEqual(await cellsOf(ed, 2), ["גל", "צפת", ""]);
    // As in a spreadsheet: a double click adds to a cell's text, a key typed on a selected
    // cell starts it anew, Escape leaves it as it was.
    await rowOf(ed, 0).locator(".lg-c").nth(1).dblclick();
    await page.keyboard.type(" צפון");
    await page.keyboard.press("Enter");
    await ed.waitSaved((x) => x.designs[0].list.includes("דנה\tחיפה צפון"));
    await rowOf(ed, 1).locator(".lg-c").nth(0).click();
    // (Playwright types Hebrew letters without their key events; Latin ones have them.)
    await page.keyboard.type("Liat");
    await page.keyboard.press("Tab");
    await page.keyboard.type("לא נשמר");
    await page.keyboard.press("Escape");
    const e = await ed.waitSaved((x) => x.designs[0].list.includes("Liat"));
    assert.equal(e.designs[0].list, "שם\tעיר\nדנה\tחיפה צפון\nLiat\tאילת\nגל\tצפת");
    assert.deepEqual(await cellsOf(ed, 1), ["Liat", "אילת", ""]);
    // Rows copied from a spreadsheet go in after the selected row.
    await rowOf(ed, 0).locator(".lg-n").click();
    await page.evaluate(() => { document.querySelector("#toast").hidden = true; });
    await clipPaste(ed, "#lGrid", "עמית\tנהריה\r\nשיר\tעכו\r\n");
    await ed.waitToast("✓ נוספו 2 שורות.");
    const f = await ed.waitSaved((x) => x.designs[0].list.includes("שיר"));
    assert.equal(f.designs[0].list, "שם\tעיר\nדנה\tחיפה צפון\nעמית\tנהריה\nשיר\tעכו\nLiat\tאילת\nגל\tצפת");
    assert.equal(await page.locator("#lCount").textContent(), "5 שורות");
    // Several rows at once: Shift with the arrows (or a click) selects them, Delete takes
    // them out in one step, which one undo puts back.
    await rowOf(ed, 1).locator(".lg-n").click();
    await page.keyboard.press("Shift+ArrowDown");
    await rowOf(ed, 4).locator(".lg-n").click({ modifiers: ["Shift"] });
    assert.deepEqual(await page.locator('#lGrid .lg-r[aria-selected="true"] .lg-n').allTextContents(), ["2", "3", "4", "5"]);
    await page.keyboard.press("Delete");
    await ed.waitSaved((x) => x.designs[0].list === "שם\tעיר\nדנה\tחיפה צפון");
    assert.equal(await page.locator("#lCount").textContent(), "שורה אחת");
    assert.deepEqual(await page.locator('#lGrid .lg-r[aria-selected="true"] .lg-n').allTextContents(), ["1"]);
    await page.keyboard.press("Control+z");
    await ed.waitSaved((x) => x.designs[0].list === f.designs[0].list);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
