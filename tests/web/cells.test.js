// Workbook cells held against LibreOffice: workbooks written by exceljs, by LibreOffice itself
// and by hand in the workbook markup (the built-in formats by number, ISO dates, booleans,
// errors) are converted by LibreOffice to CSV under Hebrew settings with every cell as
// shown, and compared cell by cell with what our reader gives. Where LibreOffice shows a
// cell otherwise than Excel does, the reader follows Excel; those cells are named by the
// rule that explains them, and every other cell must agree.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { File } = require("node:buffer");
const ExcelJS = require("exceljs");
const { tmpDir } = require("../e2e/lib/host");
const { zip } = require("../e2e/fixtures/xlsx.js");
const { page } = require("./fakes.js");

const { ctx } = page(["core.js", "csv.js", "cellformat.js", "ods.js", "xlsx.js", "listfile.js"], { realTimers: true });
const { ListFile, Csv, CellFormat } = ctx;
const dir = tmpDir("pelmora-cells-");
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// A LibreOffice profile of the test's own, set to Hebrew (Israel).
const profile = path.join(dir, "lo");
fs.mkdirSync(path.join(profile, "user"), { recursive: true });
fs.writeFileSync(path.join(profile, "user", "registrymodifications.xcu"), '<?xml version="1.0" encoding="UTF-8"?>\n' +
  '<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
  '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>he-IL</value></prop></item>' +
  '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>he</value></prop></item></oor:items>');

function soffice(file, to) {
  const out = path.join(dir, "out-" + path.basename(file) + "-" + to.split(":")[0]);
  fs.mkdirSync(out, { recursive: true });
  execFileSync("soffice", ["-env:UserInstallation=file://" + profile, "--headless", "--convert-to", to, "--outdir", out, file],
    { stdio: "pipe", timeout: 120000 });
  return path.join(out, fs.readdirSync(out)[0]);
}
// The first sheet as LibreOffice shows it: comma-separated, UTF-8, Hebrew (1037), cells as shown (the 9th option).
const shown = (file) => Csv.parse(fs.readFileSync(soffice(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1037,false,false,true"), "utf8").replace(/\r?\n$/, ""), ",");

const FORMATS = ["General", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "##0.0E+0", "# ?/?", "# ??/??", "?/?", "# ?/8",
  "#,###;;", "0.0;(0.0);\"אפס\"", '[>=100000]0.0,"K";0', "0.0,", '"₪" #,##0.00', "[$₪-40D] #,##0.00", "000-0000000",
  "dd/mm/yyyy", "d/m/yy", "d-mmm-yy", "mmmm yyyy", "dddd d mmmm", "ddd", "[$-409]mmmm", "[$-409]ddd d mmm", "h:mm", "hh:mm:ss", "h:mm AM/PM",
  "[h]:mm:ss", "mm:ss.0", "dd/mm/yyyy hh:mm", "@"];
const VALUES = [10.22, 1234567.891234, -3.5, 0, 0.5, 45678.123, 46023.75, 2.5, 100000, 0.0802139037433155, 99.999, 1e-7];

// Where LibreOffice is not Excel, the reader follows Excel. Returns the rule, or null.
function excelWay(lo, ours, cell) {
  const { value, code } = cell;
  // A negative number in a date or time format: Excel shows ####, the reader the number.
  if (value < 0 && ours === String(value)) return "negative date";
  // Days before the 1st of March 1900: Excel counts the 29th of February 1900, LibreOffice
  // does not, so it shows a day earlier what Excel shows for the day before; day 0 is the
  // 0th of January 1900 in Excel, the 30th of December 1899 in LibreOffice.
  // (The workbook may give a date format by its built-in number, shown by its own code.)
  const codes = [code, ...[14, 15, 16, 17, 22].map((id) => CellFormat.builtin(id))];
  if (value >= 2 && value < 61 && codes.some((c) => CellFormat.format(String(value - 1), c, false) === lo)) return "dates before March 1900";
  if (value >= 0 && value < 2 && /1899|-99$|\/99$|דצמ|Dec/.test(lo) && /1900|-00$|\/00$|ינו|Jan/.test(ours)) return "dates before March 1900";
  // Excel writes an exponent with two digits at least, LibreOffice's general form with three.
  if (/E[+-]0\d\d$/.test(lo) && lo.replace(/E([+-])0(\d\d)$/, "E$1$2") === ours) return "exponent digits";
  // A formula without a cached value is empty in Excel until it recalculates; LibreOffice recalculates.
  if (ours === "" && lo !== "") return "formula without a cached value";
  // Excel shows a boolean as TRUE or FALSE whatever the number format.
  if (/^(TRUE|FALSE)$/.test(ours)) return "boolean with a number format";
  // Numbers no date can hold: LibreOffice shows #FMT, Excel the number.
  if (lo === "#FMT") return "outside the calendar";
  return null;
}

function compare(name, lo, ours, valueAt) {
  let same = 0, all = 0;
  const excel = {}, wrong = [];
  lo.forEach((row, i) => row.forEach((v, j) => {
    const o = (ours[i] || [])[j] || "";
    all++;
    if (o === v) { same++; return; }
    const rule = excelWay(v, o, valueAt(i, j));
    if (rule) excel[rule] = (excel[rule] || 0) + 1;
    else wrong.push(`${name} R${i + 1}C${j + 1}: LibreOffice ${JSON.stringify(v)}, ours ${JSON.stringify(o)}`);
  }));
  console.log(`${name}: ${same} of ${all} cells agree with LibreOffice (${(100 * same / all).toFixed(1)}%); as Excel shows them: ${JSON.stringify(excel)}`);
  return wrong;
}

async function ours(file) {
  const r = await ListFile.read(new File([fs.readFileSync(file)], path.basename(file)));
  return JSON.parse(JSON.stringify(r.rows));
}

test("workbooks by exceljs and by LibreOffice read as LibreOffice shows them in Hebrew, or as Excel does", async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet("תאים");
  FORMATS.forEach((f, r) => VALUES.forEach((v, c) => {
    const cell = ws.getCell(r + 1, c + 1);
    cell.value = v;
    cell.numFmt = f;
  }));
  const extra = FORMATS.length + 1;
  ["שורה 1\r\nשורה 2", "שורה\nאחת", true, false, "=נוסחה?", "  רווחים  ", 'מירכאות "כפולות"'].forEach((v, c) => { ws.getCell(extra, c + 1).value = v; });
  ws.getCell(extra + 1, 1).value = new Date(Date.UTC(2026, 0, 1, 9, 30));
  ws.getCell(extra + 1, 1).numFmt = "dd/mm/yyyy hh:mm";
  ws.getCell(extra + 1, 2).value = { formula: "1+1", result: 2 };
  ws.getCell(extra + 1, 3).value = { error: "#DIV/0!" };
  const byExcelJs = path.join(dir, "exceljs.xlsx");
  await wb.xlsx.writeFile(byExcelJs);
  const byLibre = soffice(byExcelJs, "xlsx:Calc MS Excel 2007 XML");
  const odsFile = soffice(byExcelJs, "ods");

  const wrong = [];
  for (const [name, file] of [["exceljs", byExcelJs], ["LibreOffice xlsx", byLibre], ["LibreOffice ods", odsFile]]) {
    wrong.push(...compare(name, shown(file), await ours(file), (i, j) => ({ value: i < FORMATS.length ? VALUES[j] : NaN, code: FORMATS[i] })));
  }
  assert.deepEqual(wrong, []);
});

test("the built-in formats by number, ISO dates, booleans and errors written in the workbook markup", async () => {
  const ids = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49];
  const vals = [10.22, -1234.5, 0, 0.5, 45678.123, 1e15, 12345678901.5, 0.30000000000000004, 1.25, 39.9];
  const x = (s) => Buffer.from(s);
  const R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
  const col = (c) => String.fromCharCode(65 + c);
  const rows = ids.map((id, r) => `<row r="${r + 1}">${vals.map((v, c) => `<c r="${col(c)}${r + 1}" s="${r}"><v>${v}</v></c>`).join("")}</row>`).join("") +
    `<row r="${ids.length + 1}"><c r="A${ids.length + 1}" t="b"><v>1</v></c><c r="B${ids.length + 1}" t="b"><v>0</v></c>` +
    `<c r="C${ids.length + 1}" t="d" s="14"><v>2014-02-14T08:27:48.765Z</v></c><c r="D${ids.length + 1}" t="d" s="22"><v>2014-02-14T08:27:48</v></c>` +
    `<c r="E${ids.length + 1}" t="e"><v>#DIV/0!</v></c><c r="F${ids.length + 1}" t="s"><v>0</v></c><c r="G${ids.length + 1}"><v>8.0213903743315509E-2</v></c></row>`;
  const book = zip([
    { name: "[Content_Types].xml", data: x('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/book/main.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/book/cells.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/book/looks.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/book/words.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>') },
    { name: "_rels/.rels", data: x(`<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="${R}/officeDocument" Target="book/main.xml"/></Relationships>`) },
    { name: "book/main.xml", data: x(`<?xml version="1.0" encoding="UTF-8"?><workbook ${NS} xmlns:r="${R}"><sheets><sheet name="s" sheetId="1" r:id="a"/></sheets></workbook>`) },
    { name: "book/_rels/main.xml.rels", data: x(`<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="a" Type="${R}/worksheet" Target="cells.xml"/><Relationship Id="b" Type="${R}/styles" Target="looks.xml"/><Relationship Id="c" Type="${R}/sharedStrings" Target="/book/words.xml"/></Relationships>`) },
    { name: "book/looks.xml", data: x(`<?xml version="1.0" encoding="UTF-8"?><styleSheet ${NS}><fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="${ids.length}">${ids.map((i) => `<xf numFmtId="${i}" applyNumberFormat="1"/>`).join("")}</cellXfs></styleSheet>`) },
    { name: "book/words.xml", data: x(`<?xml version="1.0" encoding="UTF-8"?><sst ${NS} count="1" uniqueCount="1"><si><t xml:space="preserve">שורה_x000D_\nשנייה</t></si></sst>`) },
    { name: "book/cells.xml", data: x(`<?xml version="1.0" encoding="UTF-8"?><worksheet ${NS}><sheetData>${rows}</sheetData></worksheet>`) },
  ]);
  const file = path.join(dir, "markup.xlsx");
  fs.writeFileSync(file, book);
  const lo = shown(file), read = await ours(file);
  assert.deepEqual(compare("markup", lo, read, (i, j) => ({ value: i < ids.length ? vals[j] : NaN, code: CellFormat.builtin(ids[i]) })), []);
  // ISO date cells in their date format, where LibreOffice agrees.
  assert.deepEqual(read[ids.length].slice(0, 4), ["TRUE", "FALSE", "14/02/2014", "14/02/2014 08:27"]);
  assert.equal(read[7][9], "₪ 39.90");
});
