"use strict";
// Fields and barcodes through the editor, as a user makes them: a product list from a
// workbook written by exceljs (a date column, a price with a currency format, a 13-digit
// barcode column) and a Windows-1255 CSV of customers, fields put in with the "➕ שדה"
// button, the barcode section, line styles, the names row offered for a pasted list, and
// the PDF read back by pdftotext and zbarimg.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const ExcelJS = require("exceljs");
const { openEditor, designOf, docOf, tmpDir } = require("./fixtures/editor");

const dir = tmpDir("pelmora-fields-");
const PDF_DONE = "קובץ ה-PDF נשמר בתיקייה \"Documents/Pelmora\" ונפתח. מדפיסים ב\"גודל ממשי\" (100%). הקובץ נשמר בלי הזזת כיול.";

function check(d12) {
  let s = 0;
  for (let i = 0; i < 12; i++) s += (i % 2 ? 3 : 1) * Number(d12[i]);
  return d12 + ((10 - (s % 10)) % 10);
}

async function products(n) {
  const wb = new ExcelJS.Workbook(), ws = wb.addWorksheet("מוצרים");
  ws.addRow(["שם", "משקל", "מחיר", "תוקף", "ברקוד"]);
  for (let i = 0; i < n; i++) {
    const r = ws.addRow([`מוצר ${i + 1}`, `${100 + i} גרם`, i === 1 ? null : 10 + i + 0.9, new Date(Date.UTC(2026, 11, 18 + (i % 10))),
      check("729" + String(1000000 + i * 7).padStart(9, "0"))]);
    r.getCell(3).numFmt = '#,##0.00 "₪"';
    r.getCell(4).numFmt = "dd/mm/yyyy";
  }
  const p = path.join(dir, "products.xlsx");
  fs.writeFileSync(p, Buffer.from(await wb.xlsx.writeBuffer()));
  return p;
}

async function loadFile(ed, p) {
  const { page } = ed;
  await page.evaluate(() => { document.querySelector("#toast").hidden = true; });
  await page.setInputFiles("#lFile", p);
  await page.waitForFunction(() => !document.querySelector("#toast").hidden && document.querySelector("#busy").hidden, null, { timeout: 20000 });
  return page.locator("#toastText").textContent();
}

// Puts the field of a column into a text at its end, through the button and its menu.
async function addField(page, id, label) {
  await page.locator("#" + id).focus();
  await page.locator("#" + id).press("End");
  await page.locator(`.ftools[data-for="${id}"] .fadd`).click();
  await page.locator("#fMenu button", { hasText: label }).first().click();
}

function labelLines(pdf) {
  return execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).split("\n")
    .map((l) => l.replace(/[\u200e\u200f\u202a-\u202e]/g, " ").replace(/\s+/g, " ").trim()).filter((l) => l !== "");
}

test("a product list from a workbook: fields by the button, a barcode from a column, and the PDF", async () => {
  const file = await products(30);
  const ed = await openEditor({ data: docOf([designOf({ id: "p", kind: "product", sheet: "a21", title: "", sub: "", lines: "", phone: "", icon: "" })]),
    browser: "real" });
  try {
    const { page } = ed;
    await ed.tab("l");
    assert.match(await loadFile(ed, file), /השורה הראשונה נראית כמו כותרות/);
    await page.locator("#toastBtns button").click();
    await ed.waitSaved((d) => d.designs[0].head === true);
    await ed.tab("c");
    await addField(page, "fTitle", "שם");
    await page.locator("#fSub").fill("");
    await addField(page, "fSub", "משקל");
    await page.locator("#fSub").press("End");
    await page.locator("#fSub").type(" · ");
    await addField(page, "fSub", "מחיר");
    await page.locator("#fLines").fill("בתוקף עד: ");
    await addField(page, "fLines", "תוקף");
    await page.locator("#bKind").selectOption("ean13");
    await addField(page, "bText", "ברקוד");
    // The title a step larger, the further line bold.
    await page.locator('.ftools[data-line="title"] [data-do="larger"]').click();
    await page.locator("#fLines").click();
    await page.locator('.ftools[data-line="lines"] [data-do="bold"]').click();
    const saved = await ed.waitSaved((d) => d.designs[0].bc === "«ברקוד»" && d.designs[0].styles && d.designs[0].styles.lines.length === 1);
    const d = saved.designs[0];
    assert.deepEqual([d.title, d.sub, d.lines, d.bcKind], ["«שם»", "«משקל» · «מחיר»", "בתוקף עד: «תוקף»", "ean13"]);
    assert.deepEqual([d.styles.title.step, d.styles.lines[0].bold], [1, true]);
    await ed.drawn();
    assert.equal(await page.locator("#lbwrap .bc").count(), 1);
    // Row 2 leaves its price empty: the info lines say so, and printing asks first.
    assert.match(await page.locator("#info").textContent(), /בשורה 2 יש שדה ריק/);
    await page.locator("#pdfBtn").click();
    assert.match(await page.locator("#askText").textContent(), /בשורה 2 יש שדה ריק.*להדפיס בכל זאת\?$/);
    await page.locator("#askYes").click();
    await ed.waitToast(PDF_DONE);
    const pdf = path.join(ed.outputDir, fs.readdirSync(ed.outputDir).find((f) => f.endsWith(".pdf")));
    // pdftotext writes runs between direction marks: each line compared by its words.
    const lines = labelLines(pdf), words = (l) => l.replace(/:/g, " ").split(" ").filter(Boolean).sort().join(" ");
    const has = (l) => lines.some((x) => words(x) === words(l));
    for (const l of ["מוצר 1", "100 גרם · 10.90 ₪", "בתוקף עד: 18/12/2026", "מוצר 15", "114 גרם · 24.90 ₪", "מוצר 30", "129 גרם · 39.90 ₪",
      "101 גרם"]) assert.ok(has(l), l + " in " + JSON.stringify(lines.filter((x) => x.includes("בתוקף")).slice(0, 3)));
    // Each code's text is its plain digits, a line of its own.
    for (const i of [0, 14, 29]) {
      const code = check("729" + String(1000000 + i * 7).padStart(9, "0"));
      assert.ok(lines.includes(code), code + " in " + JSON.stringify(lines.slice(0, 8)));
    }
    const png = path.join(dir, "page");
    execFileSync("pdftoppm", ["-r", "300", "-gray", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, png]);
    const codes = execFileSync("zbarimg", ["-q", "-Sqrcode.disable", png + ".png"], { encoding: "utf8" }).trim().split("\n").sort();
    const want = Array.from({ length: 21 }, (_, i) => "EAN-13:" + check("729" + String(1000000 + i * 7).padStart(9, "0"))).sort();
    assert.deepEqual(codes, want);
  } finally {
    await ed.close();
  }
});

test("a Windows-1255 CSV of customers: city and zip on one line, the phone from its column", async () => {
  const csv = path.join(dir, "customers.csv");
  fs.writeFileSync(csv, execFileSync("iconv", ["-f", "UTF-8", "-t", "WINDOWS-1255"],
    { input: "שם,עיר,מיקוד,טלפון\nמשה כהן,חיפה,3100000,050-1111111\nדנה לוי,אילת,,052-2222222\n" }));
  const ed = await openEditor({ data: docOf([designOf({ id: "s", kind: "ship", sheet: "a14", title: "«שם»", sub: "«עיר» «מיקוד»", lines: "",
    phone: "«טלפון»", extra: "" })]), browser: "real" });
  try {
    const { page } = ed;
    await ed.tab("l");
    await loadFile(ed, csv);
    await page.locator("#toastBtns button").click();
    await ed.waitSaved((d) => d.designs[0].head === true && d.designs[0].useList === true);
    await ed.drawn();
    assert.match(await page.locator("#lbwrap").textContent(), /משה כהן.*חיפה 3100000.*050-1111111/);
    await page.locator("#rowNext").click();
    await ed.drawn();
    const second = await page.locator("#lbwrap").textContent();
    assert.ok(second.includes("אילת") && !second.includes("אילת 3100000"), second);
    assert.ok(second.includes("052-2222222"), second);
  } finally {
    await ed.close();
  }
});

test("a pasted or typed list with a names row gets the offer to keep it off the labels", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "n" })]) });
  try {
    const { page } = ed;
    await ed.tab("l");
    await page.locator("#lList").focus();
    await page.evaluate(() => {
      const box = document.querySelector("#lList"), dt = new DataTransfer();
      dt.setData("text/plain", "שם\tתפקיד\tנייד\nמשה\tמנהל\t050-1\nדנה\tמזכירה\t050-2");
      box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
      box.value = "שם\tתפקיד\tנייד\nמשה\tמנהל\t050-1\nדנה\tמזכירה\t050-2";
      box.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await ed.waitToast("השורה הראשונה נראית כמו כותרות של עמודות.");
    await page.locator("#toastBtns button").click();
    await ed.waitSaved((d) => d.designs[0].head === true);
    // The table numbers the rows that make labels from 1, as the preview's pager does.
    await page.locator('#lView label:has(input[value="grid"])').click();
    assert.deepEqual(await page.locator("#lGrid .lg-r .lg-n").allTextContents(), ["1", "2"]);
  } finally {
    await ed.close();
  }
});
