// List files as other programs write them: CSV and text by exceljs, LibreOffice and iconv
// (quotes, line breaks in cells, semicolons, tabs, byte-order marks, UTF-16, Windows-1255),
// workbook number formats, and OpenDocument spreadsheets converted by LibreOffice.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { tmpDir } = require("../e2e/lib/host");
const { execFileSync } = require("node:child_process");
const ExcelJS = require("exceljs");
const { loadModule, plain } = require("./load.js");

const Csv = loadModule("csv.js", "Csv");
const CellFormat = loadModule("cellformat.js", "CellFormat");
const Ods = loadModule("ods.js", "Ods");

const dir = tmpDir("pelmora-listfiles-");
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

const HEAD = ["שם", "כתובת", "עיר", "תאריך", "סכום"];
const ROWS = [
  ["משה כהן", "רחוב הרצל 5, דירה 3", "תל אביב", new Date(Date.UTC(2026, 0, 1)), 1234.5],
  ['דנה "הגדולה"', "שורה 1\nשורה 2", "חיפה", new Date(Date.UTC(2025, 11, 31)), 0.25],
  ["יוסי; לוי", "\tרחוב עם טאב", "באר שבע", new Date(Date.UTC(2024, 1, 29)), -3],
];

// A workbook of two sheets, written by exceljs with date and number formats.
async function book() {
  const wb = new ExcelJS.Workbook();
  const a = wb.addWorksheet("לקוחות");
  a.addRow(HEAD);
  ROWS.forEach((r) => a.addRow(r));
  a.getColumn(4).numFmt = "dd/mm/yyyy";
  a.getColumn(5).numFmt = "#,##0.00";
  const b = wb.addWorksheet("הזמנות");
  b.addRow(["הזמנה", "פריט"]);
  b.addRow([17, "ספר"]);
  const file = path.join(dir, "book.xlsx");
  await wb.xlsx.writeFile(file);
  return { wb, file };
}

// LibreOffice converts the workbook (the first sheet, for text formats) with a profile of
// its own, so that a desktop instance or another test never stands in the way.
function soffice(file, to, outName) {
  const out = path.join(dir, outName);
  fs.mkdirSync(out, { recursive: true });
  execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(dir, "lo-profile"), "--headless",
    "--convert-to", to, "--outdir", out, file], { stdio: "pipe", timeout: 120000 });
  const made = fs.readdirSync(out)[0];
  return fs.readFileSync(path.join(out, made));
}

function iconv(text, to) {
  return execFileSync("iconv", ["-f", "UTF-8", "-t", to], { input: Buffer.from(text, "utf8") });
}

const SAMPLE = 'שם,עיר\n"משה ""מושיקו"" כהן","תל אביב, יפו"\nדנה,חיפה\n';
const SAMPLE_ROWS = [["שם", "עיר"], ['משה "מושיקו" כהן', "תל אביב, יפו"], ["דנה", "חיפה"]];

test("decode reads UTF-8 with and without its mark, UTF-16 by its mark, else Windows-1255", () => {
  const cases = [
    // name, bytes, encoding
    ["utf-8", Buffer.from(SAMPLE, "utf8"), "utf-8"],
    ["utf-8 with mark", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(SAMPLE, "utf8")]), "utf-8"],
    ["iconv UTF-16 (mark, little-endian)", iconv(SAMPLE, "UTF-16"), "utf-16le"],
    ["iconv UTF-16BE with its mark", Buffer.concat([Buffer.from([0xfe, 0xff]), iconv(SAMPLE, "UTF-16BE")]), "utf-16be"],
    ["iconv WINDOWS-1255", iconv(SAMPLE, "WINDOWS-1255"), "windows-1255"],
    ["iconv CP1255 with niqqud", iconv("שָׁלוֹם,עוֹלָם\n", "CP1255"), "windows-1255"],
  ];
  for (const [name, bytes, encoding] of cases) {
    const r = Csv.decode(new Uint8Array(bytes));
    assert.equal(r.encoding, encoding, name);
    if (name.includes("niqqud")) assert.equal(r.text, "שָׁלוֹם,עוֹלָם\n");
    else assert.equal(r.text, SAMPLE, name);
    assert.deepEqual(plain(Csv.parse(r.text).filter((x) => x.join("") !== "")), name.includes("niqqud")
      ? [["שָׁלוֹם", "עוֹלָם"]] : SAMPLE_ROWS, name);
  }
  // A Windows-1255 file is never mistaken for broken UTF-8 letters.
  assert.doesNotMatch(Csv.decode(new Uint8Array(iconv("משה", "WINDOWS-1255"))).text, /\ufffd/);
});

test("CSV and text files written by exceljs and LibreOffice read back cell for cell", async () => {
  const { wb, file } = await book();
  const shown = [HEAD, ["משה כהן", "רחוב הרצל 5, דירה 3", "תל אביב", "01/01/2026", "1,234.50"],
    ['דנה "הגדולה"', "שורה 1\nשורה 2", "חיפה", "31/12/2025", "0.25"],
    ["יוסי; לוי", "\tרחוב עם טאב", "באר שבע", "29/02/2024", "-3.00"]];
  const excel = Buffer.from(await wb.csv.writeBuffer({ sheetName: "לקוחות", dateFormat: "DD/MM/YYYY" }));
  const cases = [
    // what wrote it, bytes, delimiter found, encoding found
    ["exceljs CSV", excel, ",", "utf-8"],
    ["LibreOffice CSV with semicolons", soffice(file, "csv:Text - txt - csv (StarCalc):59,34,76,1", "semi"), ";", "utf-8"],
    ["LibreOffice text with tabs", soffice(file, "csv:Text - txt - csv (StarCalc):9,34,76,1", "tab"), "\t", "utf-8"],
    // 37 is LibreOffice's number for the Windows-1255 code page.
    ["LibreOffice CSV in Windows-1255", soffice(file, "csv:Text - txt - csv (StarCalc):44,34,37,1", "w1255"), ",", "windows-1255"],
  ];
  for (const [name, bytes, delim, encoding] of cases) {
    const { text, encoding: found } = Csv.decode(new Uint8Array(bytes));
    assert.equal(found, encoding, name);
    assert.equal(Csv.delimiter(text), delim, name);
    const rows = plain(Csv.parse(text)).filter((r) => r.join("") !== "");
    // exceljs writes numbers as stored, LibreOffice as shown.
    const want = shown.map((r, n) => r.map((c, i) => (name === "exceljs CSV" && n && i === 4 ? String(Number(c.replace(/,/g, ""))) : c)));
    if (name !== "exceljs CSV") want[2][4] = "0.25";
    assert.deepEqual(rows, want, name);
  }
});

test("parse follows RFC 4180 and reads the common departures from it as spreadsheets do", () => {
  const cases = [
    // text, delimiter, rows
    ['a,"b,c"\r\nd,e\r\n', ",", [["a", "b,c"], ["d", "e"]]],
    ['"x""y",z', ",", [['x"y', "z"]]],
    ['"two\r\nlines",z\nnext', ",", [["two\r\nlines", "z"], ["next"]]],
    ["a,,\n", ",", [["a", "", ""]]],
    ["a\n\nb", ",", [["a"], [""], ["b"]]],
    ["", ",", []],
    ['ab"c,d', ",", [['ab"c', "d"]]],
    ['"ab"c,d', ",", [["abc", "d"]]],
    ['a\n"never closed,x\ny', ",", [["a"]]],
    ["a;b,c;d", ";", [["a", "b,c", "d"]]],
    ["a\tb;c\td", "\t", [["a", "b;c", "d"]]],
    ["a\rb\r", ",", [["a"], ["b"]]],
  ];
  for (const [text, d, rows] of cases) assert.deepEqual(plain(Csv.parse(text, d)), rows, JSON.stringify(text));
  // A quote never closed stops the reading; the reader says where it opened.
  const r = Csv.reader('a,b\n"c""d",e\nf,"g\nh', ",");
  while (r.next() !== null);
  assert.equal(r.unclosed(), 15);
  const closed = Csv.reader('a,"b"\n', ",");
  while (closed.next() !== null);
  assert.equal(closed.unclosed(), -1);
});

test("delimiter is the one that splits the first records evenly", () => {
  const cases = [
    ["a;b;c\n1;2;3\n", ";"],
    ["a,b\n1,2\n", ","],
    ["שם\tכתובת, עיר\nדנה\tהרצל 1, חיפה\n", "\t"],
    ['"a;b",c\n"d;e",f\n', ","],
    ["כהן, משה;הרצל 1;חיפה\nלוי, דנה;יפו 2;עכו\n", ";"],
    ["one\ntwo\n", ","],
    ["\n\n\na;b\n", ";"],
  ];
  for (const [text, d] of cases) assert.equal(Csv.delimiter(text), d, JSON.stringify(text));
  // A tie goes to what the file's name suggests.
  const tie = "שם\tכתובת, עיר\nדנה\tחיפה, ישראל\n";
  assert.equal(Csv.delimiter(tie, "\t"), "\t");
  assert.equal(Csv.delimiter(tie, ","), ",");
  assert.equal(Csv.delimiter("one\ntwo", "\t"), "\t");
});

test("write gives CSV that Python's csv module reads back, formula-like cells after an apostrophe that our reader takes away", () => {
  const rows = [["שם", "הערה"], ['משה "מושיקו"', "רחוב הרצל 5, דירה 3"], ["שתי\nשורות", " רווח בהתחלה"], ["", "=1+1"],
    ["+972-54-1234567", "סוף"], ["-3", "@SUM(A1)"], ["\tטאב", "\rחזרה"], ["'=כבר עם גרש", "'"], ["a=b", "'x"]];
  const guarded = [["'=1+1", "'+972-54-1234567", "'-3", "'@SUM(A1)", "'\tטאב", "'\rחזרה", "''=כבר עם גרש"]];
  const text = Csv.write(rows);
  assert.ok(text.endsWith("\r\n"));
  assert.equal(text.split("\r\n").length, rows.length + 1);
  const parsed = plain(Csv.parse(text));
  assert.deepEqual(parsed.flat().filter((c) => /^'[=+\-@\t\r']/.test(c)), guarded[0]);
  assert.deepEqual(parsed.map((r) => Csv.unguard(r.slice())), rows);
  const file = path.join(dir, "out.csv");
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, "utf8")]));
  const py = execFileSync("/usr/bin/python3", ["-c",
    "import csv,json,sys\nwith open(sys.argv[1], newline='', encoding='utf-8-sig') as f: print(json.dumps(list(csv.reader(f))))", file]);
  assert.deepEqual(JSON.parse(py.toString()), parsed);
});

test("LibreOffice opens the CSV we write with formula-like cells as text, while it runs an unguarded one", () => {
  const rows = [["=1+1", "+972-54-1234567"], ["-3", "@SUM(A1)"], ["\tטאב", "=HYPERLINK(\"http://x\")"]];
  const control = "=2+2,x\r\n";   // the same as a cell written without the apostrophe
  const file = path.join(dir, "guard.csv");
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(Csv.write(rows) + control, "utf8")]));
  const out = path.join(dir, "guard-out");
  fs.mkdirSync(out, { recursive: true });
  // Formulas evaluated on import (the 13th option), as a spreadsheet opening the file would.
  execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(dir, "lo-profile"), "--headless",
    "--infilter=Text - txt - csv (StarCalc):44,34,76,1,,1037,false,false,false,false,false,0,true", "--convert-to", "xlsx", "--outdir", out, file],
  { stdio: "pipe", timeout: 120000 });
  const x = path.join(out, "guard.xlsx");
  const sheet = execFileSync("unzip", ["-p", x, "xl/worksheets/sheet1.xml"]).toString("utf8");
  const strings = execFileSync("unzip", ["-p", x, "xl/sharedStrings.xml"]).toString("utf8");
  const formulas = [...sheet.matchAll(/<c r="([A-Z]+\d+)"[^>]*>(?:(?!<\/c>).)*<f[ >]/g)].map((m) => m[1]);
  assert.deepEqual(formulas, ["A4"], "only the unguarded control ran as a formula");
  // The strings LibreOffice keeps, each item's runs joined: the apostrophe shows with the text.
  const items = strings.split("<si>").slice(1).map((x) => x.replace(/<[^>]*>/g, "").replace(/&#9;/g, "\t").replace(/&apos;/g, "'").replace(/&quot;/g, '"'));
  assert.deepEqual(items.slice(0, 6), ["'=1+1", "'+972-54-1234567", "'-3", "'@SUM(A1)", "'\tטאב", "'=HYPERLINK(\"http://x\")"]);
});

test("number formats: dates, times, decimals, thousands and percentages as the workbook shows them", () => {
  const cases = [
    // stored value, format code, shown text
    ["46023", "dd/mm/yyyy", "01/01/2026"],
    ["46023", "d/m/yyyy", "1/1/2026"],
    ["46023", CellFormat.builtin(14), "01/01/2026"],
    ["45351", "dd/mm/yy", "29/02/24"],
    ["46023.75", "dd/mm/yyyy hh:mm", "01/01/2026 18:00"],
    ["46023.5", "[$-40D]dddd d mmmm yyyy", "חמישי 1 ינואר 2026"],
    ["46023", "mmm-yy", "ינו-26"],
    ["46023", "[$-409]mmm-yy", "Jan-26"],
    ["46023", "[$-en-US]dddd", "Thursday"],
    ["46023", "yyyy-mm-dd", "2026-01-01"],
    ["0.75", "h:mm", "18:00"],
    ["0.5", "h:mm AM/PM", "12:00 PM"],
    ["0.0006944444444", "mm:ss", "01:00"],
    ["1.25", "[h]:mm:ss", "30:00:00"],
    ["60", "dd/mm/yyyy", "29/02/1900"],
    ["61", "dd/mm/yyyy", "01/03/1900"],
    ["0", "dd/mm/yyyy", "00/01/1900"],
    ["1234.5", "#,##0.00", "1,234.50"],
    ["1234567", "#,##0", "1,234,567"],
    ["-1234.5", "#,##0.00", "-1,234.50"],
    ["-5", "0.00;(0.00)", "(5.00)"],
    ["0", '0.00;-0.00;"אין"', "אין"],
    ["0.256", "0%", "26%"],
    ["0.256", "0.0%", "25.6%"],
    ["12345", "0.00E+00", "1.23E+04"],
    ["501234567", "000-0000000", "050-1234567"],
    ["42", "00000", "00042"],
    ["1.5", "0.##", "1.5"],
    ["12", '"₪"#,##0.00', "₪12.00"],
    ["12", "[$₪-40D] #,##0.00", "₪ 12.00"],
    ["1500000", '#,##0,"K"', "1,500K"],
    ["7", "@", "7"],
    ["0.1", "General", "0.1"],
    ["0.30000000000000004", "General", "0.3"],
    ["123456789012", "General", "123456789012"],
    ["abc", "0.00", "abc"],
    ["2", "[Red]0.0", "2.0"],
    ["-5", "#,###;;", ""],
    ["0", "#,###;;", ""],
    ["1234567.89", '[>=100000]0.0,"K";0', "1234.6K"],
    ["-3.5", '[>=100000]0.0,"K";0', "4"],
    ["10.22", "# ?/?", "10 2/9"],
    ["-3.5", "# ??/??", "-3  1/2 "],
    ["0", "# ?/?", "0    "],
    ["10.22", "?/?", "92/9"],
    ["2.375", "# ?/8", "2 3/8"],
    ["39.9", CellFormat.builtin(7), "₪ 39.90"],
    ["-1234.5", CellFormat.builtin(5), "₪ -1,235"],
    ["0", CellFormat.builtin(43), " -   "],
    ["1.005", "0.00", "1.01"],
    ["10.220000000000001", "General", "10.22"],
    ["1.23456789e+22", "General", "1.23456789E+22"],
    ["1.5e-10", "General", "1.5E-10"],
    ["0.0802139037433155", "mm:ss.0", "55:30.5"],
    ["0.999999", "hh:mm:ss", "23:59:59"],
  ];
  for (const [v, code, want] of cases) assert.equal(CellFormat.format(v, code, false), want, `${v} ${code}`);
  // A workbook that counts from 1904 (older Mac files).
  assert.equal(CellFormat.format("44561", "dd/mm/yyyy", true), "01/01/2026");
});

test("OpenDocument spreadsheets converted by LibreOffice read as the sheet shows them", async () => {
  const { file } = await book();
  const ods = soffice(file, "ods", "ods");
  const dirOds = path.join(dir, "odsx");
  fs.mkdirSync(dirOds, { recursive: true });
  fs.writeFileSync(path.join(dirOds, "book.ods"), ods);
  const xml = execFileSync("unzip", ["-p", path.join(dirOds, "book.ods"), "content.xml"]).toString("utf8");
  assert.deepEqual(plain(Ods.sheets(xml)), ["לקוחות", "הזמנות"]);
  const nonBlank = (rows) => plain(rows).filter((r) => r.length);
  assert.deepEqual(nonBlank(Ods.rows(xml, 0)), [HEAD,
    ["משה כהן", "רחוב הרצל 5, דירה 3", "תל אביב", "01/01/2026", "1,234.50"],
    ['דנה "הגדולה"', "שורה 1\nשורה 2", "חיפה", "31/12/2025", "0.25"],
    ["יוסי; לוי", "\tרחוב עם טאב", "באר שבע", "29/02/2024", "-3.00"]]);
  assert.deepEqual(nonBlank(Ods.rows(xml, 1)), [["הזמנה", "פריט"], ["17", "ספר"]]);
  assert.deepEqual(plain(Ods.rows(xml, 5)), []);
});

test("OpenDocument markup: repeated cells and rows, spaces, comments, covered cells, entities", () => {
  const cell = (t, a = "") => `<table:table-cell${a}><text:p>${t}</text:p></table:table-cell>`;
  const content = (rows) => '<office:document-content><office:body><office:spreadsheet><table:table table:name="א&amp;ב">' +
    rows + '</table:table><table:table table:name="שני"/></office:spreadsheet></office:body></office:document-content>';
  const cases = [
    // rows markup, rows read
    [`<table:table-row>${cell("a", ' table:number-columns-repeated="3"')}</table:table-row>`, [["a", "a", "a"]]],
    [`<table:table-row><table:table-cell table:number-columns-repeated="4"/>${cell("x")}<table:table-cell table:number-columns-repeated="16379"/></table:table-row>`,
      [["", "", "", "", "x"]]],
    [`<table:table-row table:number-rows-repeated="2">${cell("r")}</table:table-row><table:table-row table:number-rows-repeated="1048570"><table:table-cell/></table:table-row>`,
      [["r"], ["r"], []]],
    [`<table:table-row>${cell("a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d")}</table:table-row>`, [["a   b\tc\nd"]]],
    [`<table:table-row><table:table-cell><office:annotation><text:p>הערה</text:p></office:annotation><text:p>גלוי</text:p></table:table-cell></table:table-row>`,
      [["גלוי"]]],
    [`<table:table-row>${cell("a", ' table:number-columns-spanned="2"')}<table:covered-table-cell/>${cell("b")}</table:table-row>`,
      [["a", "", "b"]]],
    [`<table:table-row>${cell("&lt;&amp;&gt; &#1488;&#x5d1;")}${cell('<text:span text:style-name="T1">מו</text:span>דגש')}</table:table-row>`,
      [["<&> אב", "מודגש"]]],
    [`<table:table-row><table:table-cell><text:p>שורה 1</text:p><text:p>שורה 2</text:p></table:table-cell></table:table-row>`,
      [["שורה 1\nשורה 2"]]],
  ];
  for (const [rows, want] of cases) assert.deepEqual(plain(Ods.rows(content(rows), 0)), want, rows.slice(0, 80));
  assert.deepEqual(plain(Ods.sheets(content(""))), ["א&ב", "שני"]);
  assert.deepEqual(plain(Ods.rows(content(""), 1)), []);
});
