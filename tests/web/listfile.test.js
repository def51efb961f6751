// The merge-list file reader in Node: ZIP entries, inflating within limits,
// text files into rows, rows into list text. Workbooks written by exceljs and
// ZIPs built with zlib. (The sheet markup itself: xlsx.test.js.)
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const zlib = require("node:zlib");
const { File } = require("node:buffer");
const { page } = require("./fakes.js");
const { workbook, zip, deflateBomb } = require("../e2e/fixtures/xlsx.js");

const READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
const NOT_ZIP = "הקובץ לא נראה כמו קובץ אקסל תקין.";
const NO_SHEET = "לא נמצא גיליון בקובץ.";

const { ctx } = page(["core.js", "csv.js", "cellformat.js", "ods.js", "xlsx.js", "listfile.js"], { realTimers: true });
const { ListFile, Core } = ctx;
const file = (name, bytes) => new File([bytes], name);
const text = (u8) => Buffer.from(u8).toString("utf8");
const plain = (v) => JSON.parse(JSON.stringify(v));
// The message a failed read gives, or "resolved".
const outcome = (p) => p.then(() => "resolved", (e) => (e && e.mine ? e.message : "foreign: " + (e && e.message)));

test("unzip: the sheet parts and shared strings of a workbook, stored or deflated, nothing else", async () => {
  const book = await workbook([["שם", "עיר"], ["משה", "בני ברק"]], { sheets: 2 });
  const table = await ListFile.unzip(book);
  assert.deepEqual(Object.keys(table).sort(), ["xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
    "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"]);
  assert.match(text(table["xl/sharedStrings.xml"]), /<t>בני ברק<\/t>/);
  assert.match(text(table["xl/worksheets/sheet1.xml"]), /^<\?xml[\s\S]*<sheetData>/);

  const data = Buffer.from("<worksheet>" + "<row/>".repeat(5000) + "</worksheet>");
  const mixed = zip([
    { name: "xl/worksheets/sheet1.xml", data, store: true },
    { name: "xl/worksheets/sheet2.xml", data },
    { name: "xl/worksheets/Sheet3.xml", data },
    { name: "xl/styles.xml", data },
    { name: "docProps/app.xml", data: Buffer.alloc(0) },
  ]);
  const t = await ListFile.unzip(new Uint8Array(mixed).buffer);
  assert.deepEqual(Object.keys(t), ["xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/styles.xml"]);
  for (const k of Object.keys(t)) assert.equal(text(t[k]), data.toString(), k);
});

test("unzip: damaged, lying or oversized archives fail with the user's message", async () => {
  const good = await workbook([["a", "b"]]);
  const lying = Buffer.from(good);
  lying.writeUInt32LE(good.length + 1000, good.length - 22 + 16);   // the directory starts past the end
  const sheet = (raw, size) => zip([{ name: "xl/worksheets/sheet1.xml", raw, size }]);
  // Two entries that inflate to 100 MB each stay under the limit of one entry but not of the whole file.
  const twice = zip(["xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"].map((name) => ({ name, raw: deflateBomb(100), size: 100 << 20 })));
  const cases = [
    ["not a zip", Buffer.from("שם,עיר\nמשה,בני ברק\n"), NOT_ZIP],
    ["two bytes", Buffer.from("PK"), NOT_ZIP],
    ["empty", Buffer.alloc(0), NOT_ZIP],
    ["cut in half", good.subarray(0, good.length >> 1), NOT_ZIP],
    ["lying directory", lying, READ_FAIL],
    ["one entry over 64 MiB", sheet(deflateBomb(65), 65 << 20), READ_FAIL],
    ["entries over 160 MiB together", twice, READ_FAIL],
    ["just under 64 MiB", sheet(deflateBomb(63), 63 << 20), "resolved"],
  ];
  for (const [name, bytes, want] of cases) {
    assert.equal(await outcome(ListFile.unzip(bytes)), want, name);
  }
  // A broken deflate stream fails in the browser's own words; reading the file gives ours.
  const broken = sheet(Buffer.from([0xff, 0xff, 0xff, 0xff]), 10);
  assert.match(await outcome(ListFile.unzip(broken)), /^foreign: /);
  assert.equal(await outcome(ListFile.read(file("broken.xlsx", broken))), READ_FAIL);
});

test("inflate stops at the limit instead of inflating the whole bomb", async () => {
  // A gigabyte of zeros: reading stops soon after the budget is spent.
  const budget = { left: 8 << 20 };
  const started = process.memoryUsage().arrayBuffers;
  assert.equal(await outcome(ListFile.inflate(new Uint8Array(deflateBomb(1024)), budget)), READ_FAIL);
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
    [[["a\tb", "c\r\nd"]], "a b\tc  d"],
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
    [file("capital.xlsx", zip([{ name: "xl/worksheets/Sheet1.xml", data: Buffer.from("<x/>") }])), NO_SHEET],
    [{ name: "gone.xlsx", size: 10, arrayBuffer: () => Promise.reject(new Error("NotReadableError")) }, READ_FAIL],
    [{ name: "gone.csv", size: 10, slice: () => ({ arrayBuffer: () => Promise.reject(new Error("NotReadableError")) }) }, READ_FAIL],
    [{ name: "huge.xlsx", size: ListFile.FILE_MAX + 1, arrayBuffer: () => { throw new Error("must not read"); } }, READ_FAIL],
  ];
  for (const [f, message] of cases) assert.equal(await outcome(ListFile.read(f)), message, f.name);
});
