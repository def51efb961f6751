// The merge-list file reader in Node: ZIP entries, inflating within limits,
// text files into rows, rows into list text. Workbooks written by exceljs and
// ZIPs built with zlib. (The sheet markup itself: xlsx.test.js.)
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const zlib = require("node:zlib");
const { File } = require("node:buffer");
const { page } = require("./fakes.js");
const { workbook, zip, deflateBomb, aliases } = require("../e2e/fixtures/xlsx.js");

const READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
const NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
const NO_SHEET = "לא נמצא גיליון בקובץ.";
const OVERLAP = "הקובץ פגום: חלקים שבתוכו חופפים זה לזה או כפולים. הוא לא נטען.";
const MANY = "בקובץ יש יותר מדי חלקים, ולכן הוא לא נטען.";
const METHOD = "הקובץ דחוס או מוצפן בשיטה שהתוכנה לא קוראת. אפשר לשמור אותו שוב באקסל כ־xlsx או כ־CSV.";
const LARGE = "הגיליון שבקובץ גדול מדי לקריאה. אפשר לשמור רק את הרשימה כקובץ CSV ולטעון אותו.";
const OLD_XLS = "זה קובץ אקסל בפורמט הישן (xls) או קובץ מוגן בסיסמה. אפשר לפתוח אותו באקסל, לשמור כ־xlsx או כ־CSV, ולטעון שוב.";
const NOT_TEXT = "זה לא קובץ טקסט או גיליון שהתוכנה קוראת. אפשר לשמור את הרשימה כ־xlsx או כ־CSV ולטעון שוב.";
const unclosed = (line) => `בשורה ${line} של הקובץ נפתחו מירכאות (") שלא נסגרו, ולכן הקובץ לא נטען. אפשר לתקן את השורה ולטעון שוב.`;

// The same ZIP with field `at` of every central record set to `value` (16 bits).
function patchCentral(buf, at, value) {
  const out = Buffer.from(buf), e = out.length - 22;
  let p = out.readUInt32LE(e + 16);
  for (let k = 0; k < out.readUInt16LE(e + 10); k++) {
    out.writeUInt16LE(value, p + at);
    p += 46 + out.readUInt16LE(p + 28) + out.readUInt16LE(p + 30) + out.readUInt16LE(p + 32);
  }
  return out;
}

const { ctx } = page(["core.js", "csv.js", "cellformat.js", "ods.js", "xlsx.js", "listfile.js"], { realTimers: true });
const { ListFile, Core } = ctx;
const file = (name, bytes) => new File([bytes], name);
const text = (u8) => Buffer.from(u8).toString("utf8");
const plain = (v) => JSON.parse(JSON.stringify(v));
// The message a failed read gives, or "resolved".
const outcome = (p) => p.then(() => "resolved", (e) => (e && e.mine ? e.message : "foreign: " + (e && e.message)));

test("unzip: every entry of a workbook, stored or deflated, or those asked for", async () => {
  const book = await workbook([["שם", "עיר"], ["משה", "בני ברק"]], { sheets: 2 });
  const parts = (n) => /^xl\/(worksheets\/sheet\d|sharedStrings|styles|workbook)|^xl\/_rels\/workbook/.test(n);
  const table = await ListFile.unzip(book, parts);
  assert.deepEqual(Object.keys(table).sort(), ["xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
    "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"]);
  assert.match(text(table["xl/sharedStrings.xml"]), /<t>בני ברק<\/t>/);
  assert.match(text(table["xl/worksheets/sheet1.xml"]), /^<\?xml[\s\S]*<sheetData>/);

  const data = Buffer.from("<worksheet>" + "<row/>".repeat(5000) + "</worksheet>");
  const mixed = zip([
    { name: "xl/worksheets/sheet1.xml", data, store: true },
    { name: "xl/worksheets/sheet2.xml", data },
    { name: "xl/styles.xml", data },
    { name: "docProps/app.xml", data: Buffer.alloc(0) },
  ]);
  const t = await ListFile.unzip(new Uint8Array(mixed).buffer);
  assert.deepEqual(Object.keys(t), ["xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/styles.xml", "docProps/app.xml"]);
  for (const k of Object.keys(t).slice(0, 3)) assert.equal(text(t[k]), data.toString(), k);
  // Names are found whatever their case, as a package's part names are.
  assert.equal(ListFile.archive(mixed).has("XL/Styles.XML"), "xl/styles.xml");
});

test("unzip: damaged, crafted or oversized archives are refused, each with its reason", async () => {
  const good = await workbook([["a", "b"]]);
  const lying = Buffer.from(good);
  lying.writeUInt32LE(good.length + 1000, good.length - 22 + 16);   // the directory starts past the end
  const sheet = (raw, size) => zip([{ name: "xl/worksheets/sheet1.xml", raw, size }]);
  // Two entries that inflate to 100 MB each stay under the limit of one entry but not of the whole file.
  const twice = zip(["xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"].map((name) => ({ name, raw: deflateBomb(100), size: 100 << 20 })));
  // One 8 MiB entry named a thousand times by the directory: a file of a few kilobytes.
  const bomb = aliases(sheet(deflateBomb(8), 8 << 20), 1000);
  const small = zip([{ name: "xl/worksheets/sheet1.xml", data: Buffer.from("<x/>") }]);
  const twoNames = zip([{ name: "a.xml", data: Buffer.from("1") }, { name: "a.xml", data: Buffer.from("2") }]);
  const many = zip(Array.from({ length: ListFile.ENTRIES_MAX + 1 }, (_, i) => ({ name: `p/${i}.xml`, data: Buffer.alloc(0), store: true })));
  const stored = zip([{ name: "xl/worksheets/sheet1.xml", data: Buffer.from("<worksheet/>"), store: true }]);
  const storedLie = Buffer.from(stored);
  storedLie.writeUInt32LE(5, storedLie.readUInt32LE(storedLie.length - 6) + 24);   // stored, yet a size of 5 after reading
  const cases = [
    ["not a zip", Buffer.from("שם,עיר\nמשה,בני ברק\n"), NOT_ZIP],
    ["two bytes", Buffer.from("PK"), NOT_ZIP],
    ["empty", Buffer.alloc(0), NOT_ZIP],
    ["cut in half", good.subarray(0, good.length >> 1), NOT_ZIP],
    ["lying directory", lying, READ_FAIL],
    ["one entry over 64 MiB", sheet(deflateBomb(65), 65 << 20), LARGE],
    ["entries over 160 MiB together", twice, LARGE],
    ["an entry that inflates past the size it declares", sheet(deflateBomb(2), 1 << 20), READ_FAIL],
    ["one entry under a thousand names", bomb, OVERLAP],
    ["two entries of one name", twoNames, OVERLAP],
    ["more entries than any workbook has", many, MANY],
    ["bzip2 (method 12)", patchCentral(small, 10, 12), METHOD],
    ["encrypted", patchCentral(small, 8, 0x801), METHOD],
    ["stored with another size", storedLie, READ_FAIL],
    ["just under 64 MiB", sheet(deflateBomb(63), 63 << 20), "resolved"],
  ];
  for (const [name, bytes, want] of cases) {
    assert.equal(await outcome(ListFile.unzip(bytes)), want, name);
  }
  assert.ok(bomb.length < 100 << 10, `the crafted file is ${bomb.length} bytes`);
  // A broken deflate stream fails in the browser's own words; reading the file gives ours.
  const broken = sheet(Buffer.from([0xff, 0xff, 0xff, 0xff]), 10);
  assert.match(await outcome(ListFile.unzip(broken)), /^foreign: /);
  assert.equal(await outcome(ListFile.read(file("broken.xlsx", broken))), READ_FAIL);
  assert.equal(await outcome(ListFile.read(file("bomb.xlsx", bomb))), OVERLAP);
});

test("entries inflate one at a time: a second waits until the first is done", async () => {
  // A large first entry and a small second: inflated side by side, the small one would end first.
  const large = Buffer.from(Array.from({ length: 300000 }, (_, i) => `<row r="${i}"/>`).join(""));
  const small = Buffer.from("<row/>");
  const arc = ListFile.archive(zip([{ name: "a.xml", data: large }, { name: "b.xml", data: small }]));
  const order = [];
  const a = arc.get("a.xml").then((x) => order.push("a " + x.length));
  const b = arc.get("b.xml").then((x) => order.push("b " + x.length));
  const none = await arc.get("c.xml");
  await Promise.all([a, b]);
  assert.deepEqual(order, ["a " + large.length, "b " + small.length]);
  assert.equal(none, undefined);
  // One budget for the whole archive: what the first took is gone for the second.
  assert.equal(arc.budget.left, ListFile.INFLATE_MAX - large.length - small.length);
});

test("inflate stops at the limit instead of inflating the whole bomb", async () => {
  // A gigabyte of zeros: reading stops soon after the budget is spent.
  const budget = { left: 8 << 20 };
  const started = process.memoryUsage().arrayBuffers;
  assert.equal(await outcome(ListFile.inflate(new Uint8Array(deflateBomb(1024)), budget)), LARGE);
  assert.ok(budget.left < 0 && budget.left > -(8 << 20), `budget left ${budget.left}`);
  assert.ok(process.memoryUsage().arrayBuffers - started < 200 << 20, "memory stayed small");
  // What fits comes back whole, and the budget is shared.
  const data = zlib.deflateRawSync(Buffer.from("אבג".repeat(100000)));
  const shared = { left: 1 << 20 };
  const out = await ListFile.inflate(new Uint8Array(data), shared);
  assert.equal(text(out), "אבג".repeat(100000));
  assert.equal(shared.left, (1 << 20) - 600000);
});

test("text files: records by RFC 4180, the delimiter found from the file, BOM and CR dropped, blank lines left out", async () => {
  const { execFileSync } = require("node:child_process");
  const iconv = (t, to) => execFileSync("iconv", ["-f", "UTF-8", "-t", to], { input: Buffer.from(t) });
  // [file content, rows]
  const cases = [
    ["משה,בני ברק\nיוסי,ירושלים\n", [["משה", "בני ברק"], ["יוסי", "ירושלים"]]],
    ["\ufeffשם\tעיר\r\nדן\tחיפה\r\n", [["שם", "עיר"], ["דן", "חיפה"]]],
    ["a\tb,c\nd,e\tf\ng,h", [["a\tb", "c"], ["d", "e\tf"], ["g", "h"]]],
    ["\n\n  \n , \nx\n\n", [["x"]]],
    ["א;ב;ג", [["א", "ב", "ג"]]],
    ['"משה כהן","רחוב הרצל 5, דירה 3","תל אביב"\n', [["משה כהן", "רחוב הרצל 5, דירה 3", "תל אביב"]]],
    ['שם,כתובת\n"דנה","שורה 1\nשורה 2"\n', [["שם", "כתובת"], ["דנה", "שורה 1\nשורה 2"]]],
    [iconv("שם;עיר\nמשה;חולון\n", "WINDOWS-1255"), [["שם", "עיר"], ["משה", "חולון"]]],
    [iconv("שם\tעיר\nמשה\tחולון\n", "UTF-16"), [["שם", "עיר"], ["משה", "חולון"]]],
    ["", []],
    ["\ufeff", []],
    ["last line without end", [["last line without end"]]],
  ];
  for (const [content, rows] of cases) {
    for (const name of ["list.csv", "list.txt", "LIST.TSV"]) {
      const r = plain(await ListFile.read(file(name, content)));
      assert.deepEqual(r, { rows, total: rows.length }, JSON.stringify(String(content)) + " " + name);
    }
  }
});

test("text files: rows past what a list keeps are counted, not kept; huge files stay responsive", async () => {
  const long = "א".repeat(Core.LIST_MAX);
  let r = await ListFile.read(file("one.txt", long + "\nשנייה\nשלישית\n"));
  // The first line fills the list; the one after it is kept as the row past the limit, the rest counted.
  assert.deepEqual(plain(r.rows).map((x) => x[0].length), [Core.LIST_MAX, 5]);
  assert.equal(r.total, 3);
  // Characters the list leaves out take no room.
  const marked = "\u200f".repeat(5000) + "ב".repeat(Core.LIST_MAX - 2);
  r = await ListFile.read(file("marks.txt", marked + "\nג\nד\nה\n"));
  assert.deepEqual(plain(r.rows).slice(1), [["ג"], ["ד"]]);
  assert.equal(r.total, 4);
  // 50,001 short rows: one past the row limit is kept (it may follow a names row), all are counted.
  const many = Array.from({ length: 50100 }, (_, i) => "שורה " + i).join("\n");
  r = await ListFile.read(file("many.csv", many));
  assert.equal(r.rows.length, Core.MAX_ROWS + 1);
  assert.equal(r.total, 50100);
  // Millions of blank lines are read in pieces: timers keep running meanwhile.
  let ticks = 0;
  const timer = setInterval(() => ticks++, 1);
  r = await ListFile.read(file("blank.txt", "\n".repeat(3000000) + "סוף\n"));
  clearInterval(timer);
  assert.deepEqual(plain(r), { rows: [["סוף"]], total: 1 });
  assert.ok(ticks > 0, "the reader paused between pieces");
});

test("rows into list text: a line a row, cells between tabs, tabs and line breaks in a cell become spaces", () => {
  // [rows, text]
  const cases = [
    [[["משה", "בני ברק"], ["יוסי", " ירושלים "]], "משה\tבני ברק\nיוסי\tירושלים"],
    [[["a\tb", "c\r\nd", "e\n\rf"]], "a b\tc d\te  f"],
    [[["", " "], ["x", ""], [], ["", "y"]], "x\t\n\ty"],
    [[], ""],
  ];
  for (const [rows, want] of cases) assert.equal(ListFile.listText(rows), want, JSON.stringify(rows));
});

test("workbooks by name, and what is not a workbook fails without reading the sheets", async () => {
  for (const [name, xl] of [["a.xlsx", true], ["A.XLSX", true], ["b.ods", true], ["a.xls", false], ["a.xlsx.csv", false], ["xlsx", false]]) {
    assert.equal(ListFile.isWorkbook(name), xl, name);
  }
  // [file, message]
  const cases = [
    [file("list.xlsx", "שם,עיר\n"), NOT_ZIP],
    [file("empty.xlsx", ""), NOT_ZIP],
    [file("none.xlsx", zip([{ name: "docProps/app.xml", data: Buffer.from("<x/>") }])), NO_SHEET],
    [file("capital.xlsx", zip([{ name: "xl/worksheets/Sheet1.xml", data: Buffer.from("<x/>") }])), "resolved"],
    [{ name: "gone.xlsx", size: 10, slice: () => new File(["PK\x03\x04"], "x"), arrayBuffer: () => Promise.reject(new Error("NotReadableError")) }, READ_FAIL],
    [{ name: "gone.csv", size: 10, slice: () => ({ arrayBuffer: () => Promise.reject(new Error("NotReadableError")) }) }, READ_FAIL],
    [{ name: "huge.xlsx", size: ListFile.FILE_MAX + 1, slice: () => new File(["PK\x03\x04"], "x"), arrayBuffer: () => { throw new Error("must not read"); } }, LARGE],
  ];
  for (const [f, message] of cases) assert.equal(await outcome(ListFile.read(f)), message, f.name);
});

test("what a file holds decides how it is read: old Excel files and other binary files are refused, whatever their name", async () => {
  const ole = Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(4096, 7)]);
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(200)]);
  const junk = Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 7919) % 256));
  const book = await workbook([["שם", "עיר"], ["משה", "חולון"]]);
  // [file name, bytes, outcome]
  const cases = [
    ["רשימה.xls", ole, OLD_XLS],
    ["רשימה.csv", ole, OLD_XLS],
    ["רשימה.xlsx", ole, OLD_XLS],
    ["רשימה.xls", Buffer.from("שם,עיר\n"), OLD_XLS],
    ["תמונה.csv", png, NOT_TEXT],
    ["תמונה.txt", junk, NOT_TEXT],
    ["מסמך.csv", Buffer.from("%PDF-1.7\n%\xe2\xe3\n1 0 obj"), NOT_TEXT],
    ["book.csv", book, "resolved"],
    ["שמות.csv", Buffer.from("שם,עיר\nמשה,חולון\n"), "resolved"],
  ];
  for (const [name, bytes, want] of cases) assert.equal(await outcome(ListFile.read(file(name, bytes))), want, name);
  // A workbook by another name reads as the workbook it is.
  assert.deepEqual(plain(await ListFile.read(file("book.csv", book))), { rows: [["שם", "עיר"], ["משה", "חולון"]], total: 2 });
});

test("text files: an unclosed quote is refused with its line; a file longer than what is read says so", async () => {
  const cases = [
    ['שם,עיר\n"משה,חולון\nדנה,חיפה\n', unclosed(2)],
    ['a,"b\nc"\nd,e\nf,"g\n\nh', unclosed(4)],
    ['"', unclosed(1)],
    ['a,"b""\n', unclosed(1)],
    ['a,"b"""\n', "resolved"],
  ];
  for (const [content, want] of cases) assert.equal(await outcome(ListFile.read(file("q.csv", content))), want, JSON.stringify(content));
  // The first ENTRY_MAX bytes of a longer file: the row cut at the end is left out, a character
  // cut in two does not turn the file into Windows-1255, and the result says only the start was read.
  const line = "שורה עם תוכן,עיר\n";
  const body = line.repeat(Math.ceil((ListFile.ENTRY_MAX + 4096) / Buffer.byteLength(line))) + '"פתוח,לא נסגר\n';
  // The cut falls inside a Hebrew letter (shifted by one byte when it would not).
  let bytes = Buffer.from("כותרת,עיר\n" + body, "utf8");
  if ((bytes[ListFile.ENTRY_MAX] & 0xc0) !== 0x80) bytes = Buffer.from("כותרת,עירx\n" + body, "utf8");
  assert.equal(bytes[ListFile.ENTRY_MAX] & 0xc0, 0x80);
  const big = plain(await ListFile.read(file("big.csv", bytes)));
  const whole = bytes.subarray(0, ListFile.ENTRY_MAX).toString("latin1").split("\n").length - 1;
  assert.equal(big.partial, true);
  assert.equal(big.total, whole);
  assert.deepEqual(big.rows[1], ["שורה עם תוכן", "עיר"]);
  assert.deepEqual(big.rows[big.rows.length - 1], ["שורה עם תוכן", "עיר"]);
  // Read as list text, it tells the same.
  const list = plain(await ListFile.readList(file("big.csv", bytes)));
  assert.deepEqual([list.partial, list.total], [true, whole]);
  assert.equal(plain(await ListFile.readList(file("small.csv", line))).partial, false);
});

test("a CSV written for spreadsheets reads back to the same text", async () => {
  const rows = [["=1+1", "+972-54-7654321", "-3"], ["@SUM(A1)", "'=גרש", "רגיל"]];
  const r = plain(await ListFile.read(file("out.csv", ctx.Csv.write(rows))));
  assert.deepEqual(r.rows, rows);
});

test("a sheet larger than one entry may be is read from its start, and the result says so", async () => {
  const rows = [];
  let size = 0;
  for (let r = 1; size <= ListFile.ENTRY_MAX + (1 << 20); r++) {
    const row = `<row r="${r}"><c r="A${r}" t="inlineStr"><is><t>שורה ${r}</t></is></c></row>`;
    rows.push(row);
    size += Buffer.byteLength(row);
  }
  const xml = Buffer.from('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows.join("") + "</sheetData></worksheet>");
  const big = zip([{ name: "xl/worksheets/sheet1.xml", data: xml }]);
  const r = plain(await ListFile.read(file("big.xlsx", big)));
  assert.equal(r.partial, true);
  assert.ok(r.total > 500000 && r.total < rows.length, `${r.total} of ${rows.length} rows`);
  assert.deepEqual(r.rows[0], ["שורה 1"]);
  // Only filler at the start of a huge part: refused, nothing replaced.
  const zeros = zip([{ name: "xl/worksheets/sheet1.xml", raw: deflateBomb(70), size: 70 << 20 }]);
  assert.equal(await outcome(ListFile.read(file("zeros.xlsx", zeros))), LARGE);
});
