// Workbooks read without the browser's XML parser, in Node: files written by exceljs through
// the whole reader (ZIP, shared strings, styles, the chosen sheet), and the sheet markup
// other programs write, cell by cell.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { File } = require("node:buffer");
const ExcelJS = require("exceljs");
const { page } = require("./fakes.js");

const { ctx } = page(["core.js", "csv.js", "cellformat.js", "ods.js", "xlsx.js", "listfile.js"], { realTimers: true });
const { ListFile, Xlsx } = ctx;
const plain = (v) => JSON.parse(JSON.stringify(v));
const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const sheet = (rows) => `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet ${NS}><sheetData>${rows}</sheetData></worksheet>`;
// Every row of a sheet's markup, read with the given shared strings and style formats.
function rows(xml, strings = [], codes = []) {
  const r = Xlsx.reader(xml, strings, { codes, date1904: false }), out = [];
  for (let row; (row = r.next()) !== null;) out.push(row);
  return plain(out);
}

test("a workbook written by exceljs: the chosen sheet, shared and inline strings, dates and numbers as shown", async () => {
  const wb = new ExcelJS.Workbook();
  const a = wb.addWorksheet("לקוחות");
  a.addRow(["שם", "תאריך", "סכום", "שעה"]);
  a.addRow(["משה & בניו <בע\"מ>", new Date(Date.UTC(2026, 0, 1)), 1234.5, 0.5]);
  a.getCell("A3").value = { richText: [{ text: "רחוב " }, { font: { bold: true }, text: "הרצל" }] };
  a.getColumn(2).numFmt = "dd/mm/yyyy";
  a.getColumn(3).numFmt = "#,##0.00";
  a.getColumn(4).numFmt = "hh:mm";
  const b = wb.addWorksheet("ספקים");
  b.addRow(["דפוס הצפון", 7]);
  const bytes = Buffer.from(await wb.xlsx.writeBuffer());
  const asked = [];
  const read = (i) => ListFile.read(new File([bytes], "book.xlsx"), (names) => { asked.push(names); return i; });
  assert.deepEqual(plain(await read(0)), { rows: [["שם", "תאריך", "סכום", "שעה"], ['משה & בניו <בע"מ>', "01/01/2026", "1,234.50", "12:00"],
    ["רחוב הרצל", "", "", ""]], total: 3 });
  assert.deepEqual(plain(await read(1)), { rows: [["דפוס הצפון", "7"]], total: 1 });
  assert.deepEqual(plain(asked), [["לקוחות", "ספקים"], ["לקוחות", "ספקים"]]);
  // As the list's text, the way the page receives it from its worker.
  assert.deepEqual(plain(await ListFile.readList(new File([bytes], "book.xlsx"), () => 1)), { text: "דפוס הצפון\t7", rows: 1, total: 1, partial: false });
});

test("sheet markup as other programs write it, cell by cell", () => {
  const cases = [
    // [what, rows markup, shared strings, rows read]
    ["shared strings by number, a missing one empty", '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="C1" t="s"><v>9</v></c></row>', ["א", "ב"], [["ב", "", ""]]],
    ["entities and character references", '<row><c r="A1" t="inlineStr"><is><t>&lt;א&gt; &amp; &#1489;&#x5d2; &quot;ד&apos;</t></is></c></row>', [], [['<א> & בג "ד\'']]],
    ["rich inline runs joined, reading aids left out", '<row><c r="B1" t="inlineStr"><is><r><t>ר</t></r><r><rPr><b/></rPr><t xml:space="preserve">אשון </t></r><rPh sb="0" eb="1"><t>X</t></rPh></is></c></row>', [], [["", "ראשון "]]],
    ["booleans, errors, formulas' cached values, formula strings", '<row><c r="A1" t="b"><v>1</v></c><c r="B1" t="e"><v>#N/A</v></c><c r="C1"><f>1+1</f><v>2</v></c><c r="D1" t="str"><f>A1&amp;"x"</f><v>1x</v></c><c r="E1" t="b"><v>0</v></c></row>', [], [["TRUE", "#N/A", "2", "1x", "FALSE"]]],
    ["formulas without a cached value are empty, never their source", '<row><c r="A1"><f>SUM(B1:B9)</f></c><c r="B1" t="str"><f>"a"&amp;"b"</f></c><c r="C1" t="b"><f>TRUE()</f></c><c r="D1" t="inlineStr"><is><t>x</t></is></c></row>', [], [["", "", "", "x"]]],
    ["numbers without a style by their 15 digits, never the file's raw ones", '<row><c r="A1"><v>10.220000000000001</v></c><c r="B1"><v>8.0213903743315509E-2</v></c><c r="C1"><v>1.23456789e+22</v></c><c r="D1"><v>-0</v></c><c r="E1" t="n"><v>0.30000000000000004</v></c></row>', [], [["10.22", "0.0802139037433155", "1.23456789E+22", "0", "0.3"]]],
    ["line breaks inside a cell as one, escaped characters read", '<row><c r="A1" t="inlineStr"><is><t>שורה 1\r\nשורה 2</t></is></c><c r="B1" t="inlineStr"><is><t>א_x000D_\nב_x005F_x0041_</t></is></c><c r="C1" t="str"><v>a_x000D_\nb</v></c></row>', [], [["שורה 1\nשורה 2", "א\nב_x0041_", "a\nb"]]],
    ["cells without a reference follow the one before", '<row><c t="inlineStr"><is><t>א</t></is></c><c r="C1" t="inlineStr"><is><t>ג</t></is></c><c t="inlineStr"><is><t>ד</t></is></c></row>', [], [["א", "", "ג", "ד"]]],
    // Empty cells (a styled blank) stand as empty texts; the list leaves blank rows out.
    ["empty and self-closing cells and rows", '<row r="1"/><row r="2"><c r="A2" s="1"/><c r="B2"></c></row><row r="3"><c r="B3"><v>5</v></c></row>', [], [[], ["", ""], ["", "5"]]],
    ["comments, CDATA and a processing instruction", '<!-- <row><c><v>no</v></c></row> --><row><?pi x?><c r="A1" t="inlineStr"><is><t><![CDATA[<&>]]> ok</t></is></c></row>', [], [["<&> ok"]]],
    ["attributes in single quotes, spaced, in another order", "<row><c t = 'inlineStr' r='B1'><is><t>ב</t></is></c></row>", [], [["", "ב"]]],
    ["columns past the last a sheet has stop at it", '<row><c r="ZZZZ1"><v>1</v></c></row>', [], [[...Array(16383).fill(""), "1"]]],
    ["prefixed names are other elements: not read", '<x:row><x:c r="A1"><x:v>1</x:v></x:c></x:row>', [], []],
    ["reading stops where the markup breaks; the broken row is not read", '<row><c r="A1"><v>1</v></c></row><row><c><v>2</v></row><row><c r="A3"><v>3</v></c></row>', [], [["1"]]],
  ];
  for (const [what, markup, strings, want] of cases) assert.deepEqual(rows(sheet(markup), strings), want, what);
});

test("styles: a cell's number as its style shows it, the 1904 date system, shared strings of a large part", () => {
  const styles = `<styleSheet ${NS}><numFmts count="1"><numFmt numFmtId="164" formatCode="d/m/yyyy"/></numFmts>` +
    '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs><cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="10"/><xf numFmtId="7"/></cellXfs></styleSheet>';
  const book = (date1904) => `<workbook ${NS} xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">` +
    `<workbookPr date1904="${date1904}"/><sheets><sheet name="ב" sheetId="2" r:id="rId2"/><sheet name="א" sheetId="1" r:id="rId1"/><sheet name="גרף" sheetId="3" r:id="rId3"/></sheets></workbook>`;
  const R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const rels = `<Relationships><Relationship Id="rId1" Type="${R}worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="${R}worksheet" Target="/xl/worksheets/sheet2.xml"/>` +
    `<Relationship Id="rId3" Type="${R}chartsheet" Target="chartsheets/sheet1.xml"/><Relationship Id="rId4" Type="${R}styles" Target="styles.xml"/></Relationships>`;
  const names = ["xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/chartsheets/sheet1.xml"];
  const has = (n) => (names.includes(n) ? n : null);
  const wb = Xlsx.workbook("xl/workbook.xml", book("1"), rels, has);
  assert.deepEqual(plain(wb), { sheets: [{ name: "ב", part: "xl/worksheets/sheet2.xml" }, { name: "א", part: "xl/worksheets/sheet1.xml" }],
    styles: "xl/styles.xml", strings: null, date1904: true });
  // The cell styles' formats in order (the cell style records of cellStyleXfs are not cell styles).
  const st = Xlsx.styles(styles, wb.date1904);
  assert.deepEqual([st.codes.length, st.codes[1], st.date1904], [4, "d/m/yyyy", true]);
  const r = Xlsx.reader(sheet('<row><c r="A1" s="1"><v>0</v></c><c r="B1" s="2"><v>0.125</v></c><c r="C1" s="1" t="s"><v>0</v></c><c r="D1" s="3"><v>39.9</v></c></row>'), ["42"], st);
  assert.deepEqual(plain(r.next()), ["1/1/1904", "12.50%", "42", "₪ 39.90"]);
  assert.equal(Xlsx.workbook("xl/workbook.xml", book("0"), rels, has).date1904, false);
  // Booleans: TRUE and FALSE whatever the number format, or the words a format of words gives them.
  const words = { codes: ["0.00", '"כן";"כן";"לא"'], date1904: false };
  const b = Xlsx.reader(sheet('<row><c r="A1" t="b" s="0"><v>1</v></c><c r="B1" t="b" s="1"><v>1</v></c><c r="C1" t="b" s="1"><v>0</v></c></row>'), [], words);
  assert.deepEqual(plain(b.next()), ["TRUE", "כן", "לא"]);
  // 80,000 shared strings, the reading aids of some left out.
  const many = Array.from({ length: 80000 }, (_, i) => i % 2 ? `<si><t>מחרוזת ${i}</t></si>` : `<si><r><t>מחרוזת </t></r><r><t>${i}</t></r><rPh><t>x</t></rPh></si>`).join("");
  const strings = Xlsx.strings(`<sst ${NS}>${many}</sst>`);
  assert.deepEqual([strings.length, strings[0], strings[79999]], [80000, "מחרוזת 0", "מחרוזת 79999"]);
});

test("a workbook whose parts sit elsewhere than xl/ is found through the package's relationships", async () => {
  const { entries, zip } = require("../e2e/fixtures/xlsx.js");
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet("רשימה").addRow(["שם", 12.5, true, new Date(Date.UTC(2026, 0, 1))]);
  wb.getWorksheet("רשימה").getCell("D1").numFmt = "d mmmm yyyy";
  const bytes = Buffer.from(await wb.xlsx.writeBuffer());
  // Every part moved from xl/ to data/, the relationships rewritten to match.
  const moved = zip(entries(bytes).map((en) => {
    let data = en.data;
    if (/\.rels$|\[Content_Types\]/.test(en.name)) data = Buffer.from(data.toString().replace(/(["/])xl\//g, "$1data/"));
    return { name: en.name.replace(/^xl\//, "data/"), data };
  }));
  assert.ok(!entries(moved).some((en) => en.name.startsWith("xl/")));
  const read = plain(await ListFile.read(new File([moved], "moved.xlsx")));
  assert.deepEqual(read, { rows: [["שם", "12.5", "TRUE", "1 ינואר 2026"]], total: 1 });
  // ISO date cells, as some programs write them, in the cell's date format.
  const iso = Xlsx.reader(sheet('<row><c r="A1" t="d" s="0"><v>2014-02-14T08:27:48.765Z</v></c><c r="B1" t="d"><v>2014-02-14</v></c><c r="C1" t="d"><v>1900-01-10</v></c></row>'),
    [], { codes: ["dd/mm/yyyy hh:mm"], date1904: false });
  assert.deepEqual(plain(iso.next()), ["14/02/2014 08:27", "14/02/2014", "10/01/1900"]);
});

test("rows past a full list are counted from their text, no cells built", () => {
  const r = Xlsx.reader(sheet('<row><c r="XFD1"><v>1</v></c></row><row><c r="A2" s="3"/></row><row><c r="B3" t="inlineStr"><is><t> </t></is></c></row>' +
    '<row><c r="B4" t="inlineStr"><is><t>ד</t></is></c></row>'), [], { codes: [], date1904: false });
  const seen = [];
  for (let row; (row = r.next(true)) !== null;) seen.push(row.length);
  assert.deepEqual(seen, [1, 0, 0, 1]);
});
