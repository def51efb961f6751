"use strict";
// The merge list from a file: .xlsx written by exceljs (and rewritten at the ZIP level), .csv, .tsv and .txt.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf, tmpDir } = require("./fixtures/editor");
const { workbook, rewrite, zip, deflateBomb, aliases } = require("./fixtures/xlsx");

const loaded = (n) => "✓ נטענו " + (n === 1 ? "שורה אחת" : n + " שורות") + ".";
const HEAD_OFFER = " השורה הראשונה נראית כמו כותרות של עמודות.";
const NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
const NO_SHEET = "לא נמצא גיליון בקובץ.";
const READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
const LARGE = "הגיליון שבקובץ גדול מדי לקריאה. אפשר לשמור רק את הרשימה כקובץ CSV ולטעון אותו.";
const OVERLAP = "הקובץ פגום: חלקים שבתוכו חופפים זה לזה או כפולים. הוא לא נטען.";
const OLD_XLS = "זה קובץ אקסל בפורמט הישן (xls) או קובץ מוגן בסיסמה. אפשר לפתוח אותו באקסל, לשמור כ־xlsx או כ־CSV, ולטעון שוב.";
const NOT_TEXT = "זה לא קובץ טקסט או גיליון שהתוכנה קוראת. אפשר לשמור את הרשימה כ־xlsx או כ־CSV ולטעון שוב.";
const dir = tmpDir("pelmora-lists-");
const file = (name, bytes) => {
  const p = path.join(dir, name);
  fs.writeFileSync(p, bytes);
  return p;
};
const sheetXml = (rowsXml) => Buffer.from('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' +
  rowsXml + "</sheetData></worksheet>");

// Loads one file through the hidden picker; resolves the message shown and the list box's text.
async function load(ed, p) {
  const { page } = ed;
  await page.evaluate(() => { document.querySelector("#toast").hidden = true; });
  await page.setInputFiles("#lFile", p);
  await page.waitForFunction(() => !document.querySelector("#toast").hidden && document.querySelector("#busy").hidden, null, { timeout: 20000 });
  return {
    message: await page.locator("#toastText").textContent(),
    bad: (await page.locator("#toast").getAttribute("class")).includes("bad"),
    list: await page.locator("#lList").inputValue(),
  };
}

test("spreadsheets written by exceljs, and rewritten at the ZIP level, load as list text", async () => {
  const base = await workbook([
    ["משה כהן", "רחוב הרב קוק 12\nדירה 4", "בני ברק"],   // a line break stays inside its cell
    [null, null, null],
    ["יוסי", 42, 3.5],                                   // numbers as the file stores them
    ["   ", "\t"],                                        // blanks only: dropped
    [null, null, "רק C"],                                // only column C
  ]);
  const ac = await workbook([["ראשון", null, "שלישי"]]);
  const cases = [
    ["exceljs.xlsx", base, "משה כהן\tרחוב הרב קוק 12 דירה 4\tבני ברק\nיוסי\t42\t3.5\n\t\tרק C", 3],
    ["a1-c1.xlsx", ac, "ראשון\t\tשלישי", 1],
    ["CAPITALS.XLSX", ac, "ראשון\t\tשלישי", 1],
    // The only worksheet part is the one for sheet 3.
    ["sheet3.xlsx", rewrite(ac, (l) => l.map((e) => e.name === "xl/worksheets/sheet1.xml" ? { ...e, name: "xl/worksheets/sheet3.xml" } : e)),
      "ראשון\t\tשלישי", 1],
    // Shared strings stored (method 0), the worksheet deflated, in one file.
    ["stored.xlsx", rewrite(base, (l) => l.map((e) => ({ ...e, store: e.name === "xl/sharedStrings.xml" }))),
      "משה כהן\tרחוב הרב קוק 12 דירה 4\tבני ברק\nיוסי\t42\t3.5\n\t\tרק C", 3],
    // Inline strings, a missing shared string, a boolean, a formula's cached result.
    ["inline.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", data: sheetXml(
      '<row r="1"><c r="A1" t="inlineStr"><is><t>שורה </t></is></c><c r="B1" t="s"><v>7</v></c><c r="C1" t="b"><v>1</v></c>' +
      '<c r="D1"><f>1+1</f><v>2</v></c></row><row r="9"><c r="AA9" t="inlineStr"><is><t>רחוק</t></is></c></row>') }]),
      "שורה\t\tTRUE\t2\n" + "\t".repeat(26) + "רחוק", 2],
    // Sheet 10 sorts before sheet 2 as text.
    ["order.xlsx", zip([
      { name: "xl/worksheets/sheet2.xml", data: sheetXml('<row><c r="A1" t="inlineStr"><is><t>שתיים</t></is></c></row>') },
      { name: "xl/worksheets/sheet10.xml", data: sheetXml('<row><c r="A1" t="inlineStr"><is><t>עשר</t></is></c></row>') },
    ]), "עשר", 1],
  ];
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    for (const [name, bytes, list, rows] of cases) {
      const r = await load(ed, file(name, bytes));
      assert.deepEqual(r, { message: loaded(rows), bad: false, list }, name);
      assert.equal(await ed.page.locator("#lUse").isChecked(), true);
      assert.equal(await ed.page.locator("#lCount").textContent(), rows === 1 ? "שורה אחת" : rows + " שורות");
    }
    const d = await ed.waitSaved((x) => x.designs[0].list === "עשר");
    assert.equal(d.designs[0].useList, true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("text lists: BOM, CR LF, quoted cells, the delimiter found from the file; a second load replaces", async () => {
  const cases = [
    ["list.csv", "\ufeffa,b\r\nc,d\r\n", "a\tb\nc\td", 2, ""],
    ["list.tsv", "שם\tכתובת, עיר\n\nדנה\tחיפה, ישראל\n", "שם\tכתובת, עיר\nדנה\tחיפה, ישראל", 2, HEAD_OFFER],
    ["list.txt", "אחד, שתיים,שלוש\n\"קו, טציה\",x", "אחד\tשתיים\tשלוש\nקו, טציה\tx", 2, ""],
    ["semi.csv", "א;ב;ג\r\nד;ה;ו", "א\tב\tג\nד\tה\tו", 2, ""],
    ["blank.csv", "\n , \n\t\n", "", 0, ""],
  ];
  const ed = await openEditor({ data: docOf([designOf({ id: "x", list: "ישן\tישן", useList: false })]) });
  try {
    await ed.tab("l");
    for (const [name, text, list, rows, offer] of cases) {
      const r = await load(ed, file(name, text));
      assert.deepEqual(r, { message: loaded(rows) + offer, bad: false, list }, name);
    }
    // An empty result leaves list mode as it was (on, from the loads before).
    assert.equal(await ed.page.locator("#lUse").isChecked(), true);
    const d = await ed.waitSaved((x) => x.designs[0].list === "");
    assert.equal(d.designs[0].useList, true);
  } finally {
    await ed.close();
  }
});

test("files that are not workbooks, or are hostile, give a message and leave the list as it was", async () => {
  const good = await workbook([["a", "b"]]);
  const cut = good.subarray(0, good.length >> 1);
  // The directory claims entries beyond the end of the file.
  const lying = Buffer.from(good);
  lying.writeUInt32LE(good.length + 1000, good.length - 22 + 16);
  const million = sheetXml(Array.from({ length: 1000 }, (_, r) =>
    "<row>" + Array.from({ length: 1000 }, (_, c) => `<c r="${colName(c)}${r + 1}" s="1"/>`).join("") + "</row>").join(""));
  const cases = [
    ["not-a-zip.xlsx", Buffer.from("שם,כתובת\nמשה,בני ברק\n"), NOT_ZIP],
    ["tiny.xlsx", Buffer.from("PK"), NOT_ZIP],
    ["truncated.xlsx", cut, NOT_ZIP],
    ["lying.xlsx", lying, READ_FAIL],
    ["no-sheet.xlsx", rewrite(good, (l) => l.filter((e) => !e.name.startsWith("xl/worksheets/"))), NO_SHEET],
    // Four gigabytes of zeros behind a 4 MB file; every sheet part alike.
    ["bomb.xlsx", zip(["xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"].map((name) => ({ name, raw: deflateBomb(4096), size: 0xffffffff }))), LARGE],
    // One deflated entry that the directory names again and again.
    ["aliases.xlsx", aliases(zip([{ name: "xl/worksheets/sheet1.xml", raw: deflateBomb(8), size: 8 << 20 }]), 1000), OVERLAP],
    // An Excel 97-2003 file, chosen directly or under another name, and a picture as a list.
    ["old.xls", Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(8192, 0x41)]), OLD_XLS],
    ["old.csv", Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(8192, 0x41)]), OLD_XLS],
    ["picture.txt", Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(300, 1)]), NOT_TEXT],
    // A quote that never closes.
    ["quote.csv", Buffer.from('שם,עיר\nמשה,"חולון\nדנה,חיפה\n'), "בשורה 2 של הקובץ נפתחו מירכאות (\") שלא נסגרו, ולכן הקובץ לא נטען. אפשר לתקן את השורה ולטעון שוב."],
    ["broken-deflate.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", raw: Buffer.from([0xff, 0xff, 0xff, 0xff]), size: 10 }]), READ_FAIL],
  ];
  const keep = "שמור\tכאן";
  const ed = await openEditor({ data: docOf([designOf({ id: "x", list: keep, useList: true })]) });
  try {
    const { page } = ed;
    await ed.tab("l");
    for (const [name, bytes, message] of cases) {
      const r = await load(ed, file(name, bytes)).catch((e) => { throw new Error(name + ": " + e.message); });
      assert.deepEqual(r, { message, bad: true, list: keep }, name);
    }
    // A million empty cells read as an empty sheet: the list is emptied, list mode stays.
    const r = await load(ed, file("million.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", data: million }])));
    assert.deepEqual(r, { message: loaded(0), bad: false, list: "" });
    assert.equal(await page.locator("#lUse").isChecked(), true);
    // The editor still answers and works.
    await ed.tab("c");
    await page.locator("#fTitle").fill("עדיין עובד");
    const d = await ed.waitSaved((x) => x.designs[0].title === "עדיין עובד");
    assert.deepEqual([d.designs[0].list, d.designs[0].useList], ["", true]);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("long lists: 20,000 characters on one line, and a sheet far longer than a list keeps", async () => {
  const line = "א".repeat(20000);
  const rows = Array.from({ length: 30000 }, (_, i) => `<row><c r="A${i + 1}" t="inlineStr"><is><t>שם ${i + 1}</t></is></c><c r="XFD${i + 1}"><v>${i}</v></c></row>`).join("");
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    let r = await load(ed, file("long.txt", line + "\n"));
    assert.deepEqual(r, { message: loaded(1), bad: false, list: line });
    let d = await ed.waitSaved((x) => x.designs[0].list.length === 20000);
    assert.equal(d.designs[0].list, line);

    // Every row reaches column XFD (16,384 cells), so a few hundred rows fill the list's
    // 4,000,000 characters; the list keeps whole rows only, and the message counts them.
    r = await load(ed, file("wide.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", data: sheetXml(rows) }])));
    // A list this long is shown in the table only, not in the text box.
    assert.equal(r.list, "");
    d = await ed.waitSaved((x) => x.designs[0].list.startsWith("שם 1\t"));
    const kept = d.designs[0].list.split("\n");
    assert.equal(kept[0], "שם 1" + "\t".repeat(16383) + "0");
    assert.deepEqual(await ed.page.locator('#lGrid .lg-r[data-i="0"] .lg-c').evaluateAll((cs) => [cs.length, cs[0].textContent]), [40, "שם 1"]);
    assert.ok(d.designs[0].list.length <= 4000000 && d.designs[0].list.length > 3900000);
    assert.ok(kept.every((l, i) => l === `שם ${i + 1}` + "\t".repeat(16383) + i), "whole rows");
    // The characters cut this list, not the rows, and the message says so.
    assert.equal(r.message, `נטענו ${kept.length} מתוך 30,000 שורות. ברשימה נכנסים עד 4,000,000 תווים, והשורות שבסוף לא נכנסו.`);
    assert.equal(r.bad, true);
  } finally {
    await ed.close();
  }
});

test("a 10,000-row workbook from exceljs loads whole", async () => {
  const many = await workbook(Array.from({ length: 10000 }, (_, i) => ["שם " + i, "רחוב " + i, "עיר"]));
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    const r = await load(ed, file("many.xlsx", many));
    const d = await ed.waitSaved((x) => x.designs[0].list.startsWith("שם 0\t"));
    const kept = d.designs[0].list.split("\n");
    assert.equal(kept.length, 10000);
    assert.equal(kept[0], "שם 0\tרחוב 0\tעיר");
    assert.equal(kept[9999], "שם 9999\tרחוב 9999\tעיר");
    assert.equal(r.message, loaded(10000));
    assert.equal(await ed.page.locator("#lCount").textContent(), "10000 שורות");
  } finally {
    await ed.close();
  }
});

test("parts of several megabytes read as a whole: strings by number, rows in order, up to a parse error", async () => {
  // 80,000 shared strings (about 2.5 MB); the rows use the last ones.
  const strings = Array.from({ length: 80000 }, (_, i) => `<si><t>מחרוזת ${i}</t></si>`).join("");
  const sst = Buffer.from(`<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">${strings}</sst>`);
  // 60,000 blank rows (about 3 MB), then three with values.
  const blank = Array.from({ length: 60000 }, (_, i) => `<row r="${i + 1}"><c r="A${i + 1}" s="1"/></row>`).join("");
  const tail = '<row><c r="A1" t="s"><v>79999</v></c><c r="B1" t="s"><v>0</v></c></row>' +
    '<row><c r="B2"><v>7</v></c></row><row><c r="A3" t="inlineStr"><is><t>אחרון</t></is></c></row>';
  const ok = zip([{ name: "xl/sharedStrings.xml", data: sst }, { name: "xl/worksheets/sheet1.xml", data: sheetXml(blank + tail) }]);
  // The same with an element left open half-way: the rows after it are not read.
  const broken = zip([{ name: "xl/sharedStrings.xml", data: sst },
    { name: "xl/worksheets/sheet1.xml", data: sheetXml(blank.slice(0, blank.length >> 1) + "<row><c><v>1</v></row>" + blank.slice(blank.length >> 1) + tail) }]);
  // Prefixed element names are not found, in a large part as in a small one.
  const prefixed = zip([{ name: "xl/worksheets/sheet1.xml", data: Buffer.from('<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>' +
    Array.from({ length: 60000 }, (_, i) => `<x:row><x:c r="A${i + 1}" t="inlineStr"><x:is><x:t>שם</x:t></x:is></x:c></x:row>`).join("") + "</x:sheetData></x:worksheet>") }]);
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    assert.deepEqual(await load(ed, file("big-parts.xlsx", ok)), { message: loaded(3), bad: false, list: "מחרוזת 79999\tמחרוזת 0\n\t7\nאחרון" });
    assert.deepEqual(await load(ed, file("broken-half-way.xlsx", broken)), { message: loaded(0), bad: false, list: "" });
    assert.deepEqual(await load(ed, file("prefixed.xlsx", prefixed)), { message: loaded(0), bad: false, list: "" });
  } finally {
    await ed.close();
  }
});

function colName(c) {
  let s = "";
  for (c += 1; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + ((c - 1) % 26)) + s;
  return s;
}

test("a list file is read in a worker: the window itself never reads the file's bytes", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    const workers = [];
    ed.page.on("worker", (w) => workers.push(w.url()));
    // Every way a page can read a picked file, counted in the window's own
    // world (a worker has prototypes of its own, which this does not touch).
    await ed.page.evaluate(() => {
      window.pageReads = [];
      const spy = (proto, names, what) => {
        for (const n of names) {
          const own = proto[n];
          proto[n] = function (...args) {
            window.pageReads.push(what + "." + n);
            return own.apply(this, args);
          };
        }
      };
      spy(Blob.prototype, ["arrayBuffer", "text", "stream"], "Blob");
      spy(FileReader.prototype, ["readAsArrayBuffer", "readAsText", "readAsBinaryString", "readAsDataURL"], "FileReader");
    });
    await ed.tab("l");
    const cases = [
      ["worker.csv", Buffer.from("שם,עיר\nדנה,חיפה\n"), "שם\tעיר\nדנה\tחיפה", 2],
      ["worker.xlsx", await workbook([["אבי", "לוד"], ["גל", "עכו"], ["רון", "אילת"]]), "אבי\tלוד\nגל\tעכו\nרון\tאילת", 3],
    ];
    for (const [name, bytes, list, rows] of cases) {
      const before = workers.length;
      const r = await load(ed, file(name, bytes));
      assert.equal(r.list, list, name);
      assert.ok(r.message.startsWith(loaded(rows)), `${name}: ${r.message}`);
      assert.equal(workers.length, before + 1, `${name}: one worker started for the file`);
    }
    assert.deepEqual(await ed.page.evaluate(() => window.pageReads), [], "the window read the file itself");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a CSV past what is read: the message says only its start was read and names the row limit", async () => {
  const line = "משה כהן,רחוב הרצל 5,תל אביב\n";
  const n = Math.ceil((64 * 1024 * 1024 + 65536) / Buffer.byteLength(line));
  const p = file("huge.csv", Buffer.from(line.repeat(n)));
  const read = Math.floor(64 * 1024 * 1024 / Buffer.byteLength(line));
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    await ed.tab("l");
    const r = await load(ed, p);
    assert.equal(r.message, `נטענו 50,000 שורות. הקובץ גדול מאוד, ונקראו רק ${read.toLocaleString("en-US")} השורות שבתחילתו; ` +
      "ברשימה נכנסות עד 50,000 שורות, והשורות שבסוף לא נכנסו.");
    assert.equal(r.bad, true);
  } finally {
    await ed.close();
  }
});
