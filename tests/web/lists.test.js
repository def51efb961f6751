// Merge lists of real size: whole rows within the limits, the names row, the column mapping,
// rows shorter than the mapping, copies of each row and numbered lists.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();

function addresses(n, from = 1) {
  const out = [];
  for (let i = from; i < from + n; i++) out.push(`משפחת ישראלי ${i}\tרחוב הרצל ${i}\tתל אביב ${i}`);
  return out.join("\n");
}

test("a list past its limits loses whole rows at the end, never part of one", () => {
  // Rows of 60 to 70 characters up to far past the text limit, and exactly at it.
  const big = addresses(61200);
  const atLimit = "x".repeat(3999999) + "\n" + "tail";
  const cases = [
    // list, rows kept, last row kept
    [big, 50000, "משפחת ישראלי 50000"],
    [addresses(50000), 50000, "משפחת ישראלי 50000"],
    ["\n\n" + addresses(50001) + "\n\n", 50000, "משפחת ישראלי 50000"],
    [atLimit, 1, "x".repeat(120)],
    ["x".repeat(3999999) + "\nab", 1, "x".repeat(120)],
    ["x".repeat(3999997) + "\nab", 2, "ab"],
  ];
  for (const [list, rows, last] of cases) {
    const d = Core.design({ list, useList: true });
    assert.ok(d.list.length <= Core.LIST_MAX);
    const r = Core.listRows(d);
    assert.equal(r.length, rows, `${list.length} chars`);
    assert.equal(r[r.length - 1][0], last);
    // Every kept line is a whole line of the source, and what is stored is what is counted.
    assert.ok(list.replace(/^\n+/, "").startsWith(d.list.replace(/^\n+/, "")));
    assert.equal(Core.countRows(d.list), rows);
    assert.equal(Core.kitParts({ design: d, first: true }).count, rows);
    // A second pass keeps it.
    assert.equal(Core.design(d).list, d.list);
  }
  // Rows of 80 characters reach the text limit before the row limit: 4,000,000 / 81 rows stay whole.
  const long = Array.from({ length: 60000 }, (_, i) => String(i).padStart(80, "y")).join("\n");
  const d = Core.design({ list: long });
  assert.equal(d.list.length, 49382 * 81 - 1);
  assert.equal(Core.listRows(d).at(-1)[0].length, 80);
});

test("a pasted list of 500 addresses keeps all 500 rows and the 335th row's city", () => {
  const list = addresses(500);
  assert.ok(list.length > 20000);
  const d = Core.design({ list, useList: true, sheet: "a14" });
  assert.equal(d.list, list);
  const r = Core.listRows(d);
  assert.equal(r.length, 500);
  assert.deepEqual(plain(r[334]), ["משפחת ישראלי 335", "רחוב הרצל 335", "תל אביב 335"]);
  assert.equal(Core.kitParts({ design: d }).count, 500);
});

test("countRows counts the non-blank lines of any text", () => {
  const cases = [["", 0], ["a", 1], ["a\n\n \n\tb\r\n", 2], [" \n \n", 0], [addresses(61200), 61200], [null, 0]];
  for (const [t, n] of cases) assert.equal(Core.countRows(t), n, String(t).slice(0, 20));
});

test("a names row is kept out of the labels and shown as the header", () => {
  const list = "שם\tרחוב\tעיר\nדנה\tהרצל 1\tחיפה\nרון\tיפו 2\tעכו";
  const cases = [
    // head, label rows, header, first label title
    [true, 2, ["שם", "רחוב", "עיר"], "דנה"],
    [false, 3, null, "שם"],
  ];
  for (const [head, rows, header, first] of cases) {
    const d = Core.design({ list, head, useList: true, sheet: "a21" });
    assert.equal(Core.listRows(d).length, rows);
    assert.deepEqual(plain(Core.listHead(d)), header);
    const k = Core.kitParts({ design: d });
    assert.equal(k.count, rows);
    assert.ok(Core.oneLabel(d).includes(">" + first + "</b>"));
  }
  // 50,000 label rows under a names row: the names row does not take a label's place.
  const d = Core.design({ list: "שם\tרחוב\tעיר\n" + addresses(50005), head: true });
  assert.equal(Core.listRows(d).length, 50000);
  assert.equal(Core.listRows(d).at(-1)[0], "משפחת ישראלי 50000");
  assert.equal(Core.listHead(Core.design({ list: "", head: true })), null);
});

// The texts a label shows: title, second line and further lines.
function shown(d, row) {
  const html = Core.labelHTML(d, row);
  const pick = (tag) => {
    const m = new RegExp(`<${tag} [^>]*>(.*?)</${tag}>`).exec(html);
    return m ? m[1].replace(/<br>/g, "\n") : "";
  };
  return [pick("b"), pick("i"), pick("p")];
}

test("the mapping says which columns give each field; no mapping keeps the plain rule", () => {
  const own = { title: "T", sub: "S", lines: "L1\nL2" };
  const row = ["שם", "משפחה", "רחוב", "עיר", "מיקוד"];
  const cases = [
    // map, row, title, sub, lines
    [null, row, "שם", "משפחה", "רחוב\nעיר\nמיקוד"],
    [null, ["a"], "a", "S", "L1\nL2"],
    [null, ["a", "b"], "a", "b", "L1\nL2"],
    [null, ["a", "", "", ""], "a", "", "\n"],
    [{ title: [0, 1], sub: [2], lines: [3, 4] }, row, "שם משפחה", "רחוב", "עיר\nמיקוד"],
    [{ title: [1], sub: [], lines: [2] }, row, "משפחה", "S", "רחוב"],
    [{ title: [], sub: [], lines: [] }, row, "T", "S", "L1\nL2"],
    [{ title: [0], sub: [1], lines: [2, 3] }, ["a", "b", "c"], "a", "b", "c"],
    [{ title: [0], sub: [1], lines: [2, 3] }, ["a", "b"], "a", "b", "L1\nL2"],
    [{ title: [0], sub: [1], lines: [2, 3] }, ["a", "", "", "x"], "a", "", "x"],
    [{ title: [4], sub: [0], lines: [] }, ["a"], "T", "a", "L1\nL2"],
  ];
  for (const [map, r, title, sub, lines] of cases) {
    const d = Core.design(Object.assign({ map, sheet: "a14" }, own));
    assert.deepEqual(shown(d, r), [title, sub, lines], JSON.stringify([map, r]));
  }
});

test("shortRows names the rows whose labels would take the design's own text", () => {
  const list = "a\tb\tc\n\nd\te\nf\n\ng\th\ti";
  const cases = [
    // design members, line numbers
    [{ sub: "S", lines: "L" }, [3, 4]],
    [{ sub: "S", lines: "" }, [4]],
    [{ sub: "", lines: "" }, []],
    [{ sub: "", lines: "", map: { title: [0], sub: [], lines: [] } }, []],
    [{ sub: "S", lines: "L", map: { title: [0], sub: [], lines: [1] } }, [4]],
    [{ sub: "S", lines: "L", map: { title: [0], sub: [2], lines: [] } }, [3, 4]],
    [{ sub: "S", lines: "L", head: true }, [3, 4]],
    [{ title: "T", sub: "", lines: "", map: { title: [1], sub: [], lines: [] } }, [4]],
  ];
  for (const [o, want] of cases) {
    assert.deepEqual(plain(Core.shortRows(Core.design(Object.assign({ list, useList: true }, o)))), want,
      JSON.stringify(o));
  }
  // The name stickers' sample with a list of names alone: every row takes "כיתה ג׳".
  const names = Object.assign(Core.sample("name"), { list: "דנה\nרון\nטל", useList: true });
  assert.deepEqual(plain(Core.shortRows(names)), [1, 2, 3]);
});

test("copies of each row print in a row, within the labels of one run", () => {
  const cases = [
    // list, each, titles in print order (or count)
    ["a\nb\nc", 1, ["a", "b", "c"]],
    ["a\nb\nc", 3, ["a", "a", "a", "b", "b", "b", "c", "c", "c"]],
    ["a\nb", 2.5, ["a", "a", "a", "b", "b", "b"]],
    ["", 4, []],
    [addresses(50000), 2, Core.MAX_LABELS],
    [addresses(300), 500, Core.MAX_LABELS],
  ];
  for (const [list, each, want] of cases) {
    const d = Core.design({ list, each, useList: true, sheet: "a65", copies: 7 });
    const items = Core.items(d);
    if (typeof want === "number") assert.equal(items.length, want);
    else assert.deepEqual(plain(items.map((r) => r[0])), want, JSON.stringify([list, each]));
  }
  const k = Core.kitParts({ design: Core.design({ list: "a\nb", each: 40, useList: true, sheet: "a65" }) });
  assert.equal(k.count, 80);
  assert.equal(k.pages, 2);
  // Copies of each row play no part without the list.
  assert.equal(Core.items(Core.design({ list: "a", each: 5, sheet: "bc10" })).length, 10);
});

test("numbered gives one row per number, with the prefix", () => {
  const cases = [
    // from, to, prefix, rows
    [1, 3, "פריט מס׳", ["פריט מס׳ 1", "פריט מס׳ 2", "פריט מס׳ 3"]],
    [8, 10, "", ["8", "9", "10"]],
    ["5", "6", "  ספר  ", ["ספר 5", "ספר 6"]],
    [3, 1, "x", []],
    [7, undefined, "x", ["x 7"]],
  ];
  for (const [from, to, prefix, want] of cases) {
    const t = Core.numbered(from, to, prefix);
    assert.deepEqual(t === "" ? [] : t.split("\n"), want, JSON.stringify([from, to, prefix]));
  }
  const many = Core.numbered(1, 1e6, "n");
  assert.equal(Core.countRows(many), Core.MAX_ROWS);
  assert.deepEqual(plain(Core.listRows(Core.design({ list: Core.numbered(1, 50, "פריט") })).at(-1)), ["פריט 50"]);
});

test("documents saved before open the same", () => {
  // A design as an earlier version stored it: no names row, mapping or copies of each row.
  const old = { id: "k1", name: "משלוחים", kind: "ship", sheet: "a14", title: "T", sub: "S", lines: "L",
    list: "דנה\tהרצל 1\nרון", useList: true, copies: 0, skip: 2 };
  const d = Core.design(old);
  assert.equal(d.head, false);
  assert.equal(d.map, null);
  assert.equal(d.each, 1);
  assert.deepEqual(plain(Core.listRows(d)), [["דנה", "הרצל 1"], ["רון"]]);
  const k = Core.kitParts({ design: old });
  assert.equal(k.count, 2);
  assert.ok(k.body.includes("<b style=\"font-size:") && k.body.includes(">רון</b>"));
  assert.ok(k.body.includes(">S</i>") && k.body.includes(">L</p>"));
});

test("kitCount gives the labels and pages that kitParts composes", () => {
  const list = (n) => Array.from({ length: n }, (_, i) => "r" + i).join("\n");
  const cases = [
    {}, { skip: 3 }, { skip: 9 }, { copies: 25, skip: 3 }, { copies: 20 }, { copies: 2.5 },
    { useList: true, list: "" }, { useList: true, list: list(45), sheet: "a21" },
    { useList: true, list: list(42), sheet: "a21" }, { useList: true, list: list(3), each: 7, sheet: "a21", skip: 20 },
    { useList: true, list: "שם\n" + list(65), head: true, sheet: "a65" },
    { useList: true, list: list(300), each: 500, sheet: "a65" },
  ];
  for (const o of cases) {
    const d = Core.design(Object.assign({ sheet: "bc10" }, o));
    for (const first of [false, true]) {
      const k = Core.kitParts({ design: d, first }), c = Core.kitCount({ design: d, first });
      assert.deepEqual([c.count, c.pages], [k.count, k.pages], JSON.stringify([o, first]));
    }
  }
});

// ListOut with the Core and Csv it imports, as the editor page holds them.
function listOut() {
  return require("./load.js").web("listout.js");
}

test("a list goes out as CSV with every column and as a Word table of the fields the labels take", () => {
  const ListOut = listOut();
  const list = "שם\tרחוב\tעיר\tמיקוד\nדנה \"הגדולה\"\tהרצל 1, דירה 2\tחיפה\t3100000\nרון\tיפו 2";
  const cases = [
    // design members, CSV text, Word header, Word rows
    [{ head: true }, 'שם,רחוב,עיר,מיקוד\r\n"דנה ""הגדולה""","הרצל 1, דירה 2",חיפה,3100000\r\nרון,יפו 2\r\n',
      ["שם", "רחוב", "עיר · מיקוד"], [['דנה "הגדולה"', "הרצל 1, דירה 2", "חיפה\n3100000"], ["רון", "יפו 2", "L"]]],
    [{ head: false, list: list.split("\n").slice(1).join("\n") }, '"דנה ""הגדולה""","הרצל 1, דירה 2",חיפה,3100000\r\nרון,יפו 2\r\n',
      ["כותרת", "שורה שנייה", "עוד שורות"], [['דנה "הגדולה"', "הרצל 1, דירה 2", "חיפה\n3100000"], ["רון", "יפו 2", "L"]]],
    [{ head: true, map: { title: [0], sub: [], lines: [2] } }, null, ["שם", "עיר"], [['דנה "הגדולה"', "חיפה"], ["רון", "L"]]],
    [{ head: false, list: "א\nב" }, "א\r\nב\r\n", ["כותרת"], [["א"], ["ב"]]],
  ];
  for (const [o, text, header, rows] of cases) {
    const d = Core.design(Object.assign({ name: "לקוחות", list, useList: true, sub: "S", lines: "L" }, o));
    if (text !== null) assert.equal(ListOut.csv(d), text, JSON.stringify(o));
    const w = plain(ListOut.docx(d));
    assert.equal(w.name, "לקוחות");
    const table = w.doc.blocks.find((b) => b.t === "table");
    assert.equal(table.head, true);
    const texts = table.rows.map((r) => r.map((c) => c.paras[0][0].text));
    assert.deepEqual(texts, [header, ...rows], JSON.stringify(o));
    assert.ok(table.rows[0].every((c) => c.paras[0][0].b === true));
  }
});

test("headGuess offers a first row that names the columns, and only such a row", () => {
  const cases = [
    ["שם\tכתובת\tעיר\nדנה\tהרצל 1\tחיפה\nרון\tיפו 2\tעכו", true],
    ["Name,Address,City\nDana,1 Herzl St,Haifa", true],
    ["שם:\tטלפון\nדנה\t050-1234567", true],
    ["לקוח\tרחוב\nדנה\tהרצל 1\nרון\tיפו 2", true],
    ["דנה\tהרצל 1\tחיפה\nרון\tיפו 2\tעכו", false],
    ["דנה כהן\tחיפה\nרון לוי\tעכו", false],
    ["פריט 1\nפריט 2", false],
    ["שם\nשם", false],
    ["שם", false],
    ["", false],
  ];
  for (const [list, want] of cases) assert.equal(Core.headGuess(Core.design({ list })), want, list);
});
