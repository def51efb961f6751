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
    const box = await ed.page.locator("#lList").inputValue();
    assert.equal(box.split("\n").length, 50000);
    assert.equal(box.split("\n").at(-1), addresses(50000).at(-1));
    await waitInfo(ed, /יודפסו 50,000 מדבקות ב-770 דפים/);
    const d = await ed.waitSaved((x) => x.designs[0].list.length > 1000000, 15000);
    assert.equal(d.designs[0].list, box);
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
    // Rows 8 and 701 of the list (labels 7 and 700) lack the city: the design's own city would print.
    await waitInfo(ed, /⚠️ בשורות 8, 701 חסרות עמודות, ויודפס בהן הטקסט הקבוע של העיצוב\./);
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
      await ed.waitToast("הרשימה נשמרה בתיקייה \"מסמכים\\Pelmora\" ונפתחה.");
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
