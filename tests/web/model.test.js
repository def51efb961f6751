// The design model: texts and numbers, designs, documents, samples, list rows and items.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();

const MEMBERS = ["id", "name", "kind", "sheet", "custom", "title", "sub", "lines", "phone", "extra",
  "icon", "logo", "theme", "layout", "font", "size", "autoSize", "border", "cut", "list", "useList", "copies",
  "skip", "dx", "dy", "head", "map", "each", "qr", "qrKind", "qrPos", "qrSize", "qrCol",
  "bcKind", "bc", "bcPos", "bcHeight", "styles", "autoGrow"];
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

test("esc writes the five markup characters as entities", () => {
  const cases = [
    [`<b>"Tom" & 'Jerry'</b>`, "&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"],
    [null, ""],
    [undefined, ""],
    [12, "12"],
    ["&amp;", "&amp;amp;"],
    [PNG, PNG],
    ["שלום", "שלום"],
  ];
  for (const [v, want] of cases) assert.equal(Core.esc(v), want, String(v));
  assert.equal(Core.esc({ toString() { throw new Error("no"); } }), "");
  assert.equal(Core.esc(Object.create(null)), "");
});

test("clean: controls and direction marks become blanks, runs collapse, ends trimmed, cut", () => {
  const cases = [
    [["  a  b  "], "a b"],
    [["a\tb"], "a b"],
    [["a\r\nb"], "a \nb"],
    [["a\nb"], "a\nb"],
    [["\u200fשלום\u200e"], "שלום"],
    [["a\u202Bb\u202Ec"], "a b c"],
    [["a\u0000b\u001Fc"], "a b c"],
    [["a \u0007 b"], "a b"],
    [[null], ""],
    [[undefined], ""],
    [[42], "42"],
    [[true], "true"],
    [["x".repeat(100)], "x".repeat(80)],
    [["x".repeat(100), 5], "xxxxx"],
    [["abc def", 4], "abc "],
    // Cut by what a reader counts as one character, never inside an emoji sequence
    // or between a letter and its points.
    [["a😀b", 1], "a"],
    [["a😀b", 2], "a😀"],
    [["👩‍🍳👩‍🍳👩‍🍳", 2], "👩‍🍳👩‍🍳"],
    [["🏳️‍🌈🇮🇱x", 2], "🏳️‍🌈🇮🇱"],
    [["👍🏽👍🏽", 1], "👍🏽"],
    [["שָׁלוֹם", 2], "שָׁל"],
    // A character of more code units than a text may hold per character is left out.
    [["a" + "\u0301".repeat(20) + "b", 1], ""],
    [["x" + "a" + "\u0301".repeat(20), 2], "x"],
  ];
  for (const [args, want] of cases) assert.equal(Core.clean(...args), want, JSON.stringify(args));
  assert.equal(Core.clean({ toString() { throw new Error("no"); } }, 10), "");
  assert.equal(Core.clean(Object.create(null), 10), "");
  assert.equal(Core.clean(" ".repeat(2e6) + "x" + " ".repeat(2e6), 10), "x");
});

test("num: numbers and numeric texts, clamped; null, false and empty count as 0", () => {
  const cases = [
    [[5, 0, 10, 3], 5],
    [["7.5", 0, 10, 3], 7.5],
    [["-4", -10, 10, 0], -4],
    [[99, 0, 10, 3], 10],
    [[-99, 0, 10, 3], 0],
    [[null, 60, 160, 100], 60],
    [[false, -10, 10, 5], 0],
    [["", -10, 10, 5], 0],
    [[true, 0, 10, 5], 1],
    [["abc", 60, 160, 100], 100],
    [[undefined, 0, 10, 3], 3],
    [[{}, 0, 10, 3], 3],
    [[[5], 0, 10, 3], 3],
    [[Infinity, 0, 10, 3], 3],
    [["Infinity", 0, 10, 3], 3],
    [[NaN, 0, 10, 3], 3],
    [[2.75, 0, 10, 3], 2.75],
  ];
  for (const [args, want] of cases) assert.equal(Core.num(...args), want, JSON.stringify(args));
  const boom = { valueOf() { throw new Error("no"); } };
  assert.equal(Core.num(5, boom, boom, 1), 5);
});

test("uid: time in base 36 and up to six random characters", () => {
  const id = Core.uid();
  assert.match(id, /^[0-9a-z]{8}[0-9a-z]{0,6}$/);
  assert.equal(parseInt(id.slice(0, 8), 36) <= Date.now(), true);
  assert.notEqual(Core.uid(), Core.uid());
});

test("byId finds the first element with exactly that id", () => {
  const a = [{ id: "x", n: 1 }, { id: "y", n: 2 }, { id: "x", n: 3 }];
  assert.equal(Core.byId(a, "x").n, 1);
  assert.equal(Core.byId(a, "y").n, 2);
  assert.equal(Core.byId(a, "z"), null);
  assert.equal(Core.byId(a, "X"), null);
  assert.equal(Core.byId(null, "x"), null);
  assert.equal(Core.byId("x", "x"), null);
  assert.equal(Core.byId([null, 3, { id: 1 }], 1).id, 1);
});

test("unpack returns its argument", () => {
  const o = { design: {} };
  assert.equal(Core.unpack(o), o);
  assert.equal(Core.unpack(null), null);
});

test("every kind of design starts on a ready sheet that fits, under a name and a picture of its own", () => {
  const kinds = Object.entries(Core.KINDS);
  assert.equal(kinds[0][0], "card", "the default design's kind comes first");
  for (const [key, k] of kinds) {
    assert.ok(k.sheet !== "custom" && Core.SHEETS[k.sheet], `${key}: ${k.sheet}`);
    assert.equal(Core.fits(Core.geom(Core.design({ sheet: k.sheet }))), true, key);
    // A sample of the kind is made on that sheet, under the kind's name.
    const d = Core.sample(key);
    assert.deepEqual([d.kind, d.sheet, d.name], [key, k.sheet, k.name], key);
  }
  // Documents saved by earlier versions name these kinds: each still opens as that kind.
  for (const key of ["card", "product", "ship", "gemach", "jar", "name"]) assert.equal(Core.design({ kind: key }).kind, key, key);
  for (const member of ["name", "emoji"]) {
    const all = kinds.map(([, k]) => k[member]);
    assert.equal(new Set(all).size, all.length, member + "s differ");
    for (const v of all) assert.ok(typeof v === "string" && v.trim() !== "", member);
  }
});

test("design of nothing is a default business card with a new id", () => {
  for (const v of [undefined, null, 0, 7, "text", true, [], [1, 2], {}, Object.create(null), () => 1]) {
    const d = Core.design(v);
    assert.deepEqual(Object.keys(d), MEMBERS);
    const { id, ...rest } = plain(d);
    assert.match(id, /^[0-9a-z]{8,14}$/);
    assert.deepEqual(rest, {
      name: "כרטיס ביקור", kind: "card", sheet: "bc10",
      custom: { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false },
      title: "", sub: "", lines: "", phone: "", extra: "", icon: "", logo: "", theme: "navy",
      layout: "side", font: "modern", size: 100, autoSize: false, border: "thin", cut: false, list: "", useList: false,
      copies: 0, skip: 0, dx: 0, dy: 0, head: false, map: null, each: 1,
      qr: "", qrKind: "url", qrPos: "logo", qrSize: 20, qrCol: 0,
      bcKind: "none", bc: "", bcPos: "line", bcHeight: 12, styles: null, autoGrow: false,
    });
  }
});

test("design: one member at a time", () => {
  // member, given value, normalised value
  const cases = [
    ["id", "abc", "abc"],
    ["id", "x".repeat(50), "x".repeat(40)],
    ["id", "   ", "   "],
    ["name", "   ", "כרטיס ביקור"],
    ["name", "\u200fמשה\u200f", "משה"],
    ["name", "n".repeat(60), "n".repeat(50)],
    ["name", 5, "5"],
    ["kind", "jar", "jar"],
    ["kind", "toString", "card"],
    ["kind", "__proto__", "card"],
    ["kind", ["jar"], "card"],
    ["sheet", "custom", "custom"],
    ["sheet", "a99", "bc10"],
    ["sheet", "hasOwnProperty", "bc10"],
    ["title", "t".repeat(70), "t".repeat(60)],
    ["title", "<b>", "<b>"],
    ["sub", "s".repeat(90), "s".repeat(80)],
    ["lines", "a\nb\n", "a\nb"],
    ["lines", "l".repeat(500), "l".repeat(400)],
    ["phone", "050\u200e-1234567", "050 -1234567"],
    ["phone", "p".repeat(50), "p".repeat(40)],
    ["extra", "e".repeat(90), "e".repeat(80)],
    ["icon", "⭐⭐⭐⭐⭐⭐⭐⭐⭐", "⭐⭐⭐⭐⭐⭐⭐⭐"],
    ["icon", "🍓🍓🍓🍓🍓🍓🍓🍓🍓", "🍓🍓🍓🍓🍓🍓🍓🍓"],
    ["icon", "👩‍🍳", "👩‍🍳"],
    ["icon", "🏳️‍🌈", "🏳️‍🌈"],
    ["icon", "👨‍👩‍👧‍👦👨‍👩‍👧‍👦", "👨‍👩‍👧‍👦👨‍👩‍👧‍👦"],
    ["title", "👩‍🍳".repeat(70), "👩‍🍳".repeat(60)],
    ["logo", PNG, PNG],
    ["logo", "data:image/jpeg;base64,AAAA", "data:image/jpeg;base64,AAAA"],
    ["logo", "data:image/webp;base64,AAAA", "data:image/webp;base64,AAAA"],
    ["logo", "data:image/svg+xml;base64,AAAA", "data:image/svg+xml;base64,AAAA"],
    ["logo", "data:image/gif;base64,R0lGOD", ""],
    ["logo", "data:image/svg+xml,<svg/>", ""],
    ["logo", "https://example.com/a.png", ""],
    ["logo", " data:image/png;base64,AAAA", ""],
    ["logo", 12, ""],
    ["logo", { src: PNG }, ""],
    ["theme", "gold", "gold"],
    ["theme", "pink", "navy"],
    ["layout", "frame", "frame"],
    ["layout", "left", "side"],
    ["font", "classic", "classic"],
    ["font", 1, "modern"],
    ["size", "120", 120],
    ["size", 500, 160],
    ["size", "abc", 100],
    ["size", null, 60],
    ["size", 99.5, 99.5],
    ["border", "double", "double"],
    ["border", "dotted", "thin"],
    ["cut", true, true],
    ["cut", "true", false],
    ["cut", 1, false],
    ["list", "a\u0000b\u200ec\td\r\ne", "abc\td\r\ne"],
    ["list", "x".repeat(4000005), "x".repeat(4000000)],
    ["list", "x".repeat(3999999) + "👩‍🍳", "x".repeat(3999999)],
    ["list", 123, "123"],
    ["list", null, ""],
    ["useList", true, true],
    ["useList", "yes", false],
    ["copies", null, 0],
    ["copies", "12", 12],
    ["copies", 2.5, 2.5],
    ["copies", 3000, 2000],
    ["copies", -1, 0],
    ["skip", "5", 5],
    ["autoSize", true, true],
    ["autoSize", "yes", false],
    ["dx", 12, 10],
    ["dx", "-0.5", -0.5],
    ["dy", -11, -10],
    ["dy", [], 0],
    ["head", true, true],
    ["head", 1, false],
    ["map", null, null],
    ["map", [1, 2], null],
    ["map", "title", null],
    ["map", { title: [1, 0], sub: [2.7], lines: "3" }, { title: [1, 0], sub: [2], lines: [] }],
    ["map", { title: [-1, 256, "2", null, 255] }, { title: [255], sub: [], lines: [] }],
    ["map", { title: Array(40).fill(1) }, { title: Array(16).fill(1), sub: [], lines: [] }],
    ["each", undefined, 1],
    ["each", 0, 1],
    ["each", 2.2, 3],
    ["each", "4", 4],
    ["each", 9999, 500],
    ["qr", "  https://example.com\u200f  ", "https://example.com"],
    ["qr", "x".repeat(400), "x".repeat(300)],
    ["qr", null, ""],
    ["qrKind", "wa", "wa"],
    ["qrKind", "fax", "url"],
    ["qrPos", "bl", "bl"],
    ["qrPos", "middle", "logo"],
    ["qrSize", "30", 30],
    ["qrSize", 5, 10],
    ["qrSize", 99, 60],
    ["qrSize", "big", 20],
    ["qrCol", 2.7, 2],
    ["qrCol", 50, 20],
    ["qrCol", -1, 0],
  ];
  for (const [member, given, want] of cases) {
    const d = Core.design({ [member]: given });
    assert.deepEqual(plain(d[member]), want, `${member} ${String(JSON.stringify(given)).slice(0, 40)}`);
  }
});

test("design: skipped slots stay below the sheet's count", () => {
  // sheet, custom record, skip given, skip kept
  const cases = [
    ["bc10", null, 9, 9],
    ["bc10", null, 12, 9],
    ["bc10", null, 8.5, 8.5],
    ["a65", null, 300, 64],
    ["a4", null, 5, 0],
    ["a2", null, 1, 1],
    ["custom", { cols: 3, rows: 4 }, 20, 11],
    ["custom", { cols: 2.5, rows: 1 }, 20, 2],
  ];
  for (const [sheet, custom, skip, want] of cases) {
    const d = Core.design({ sheet, custom, skip });
    assert.equal(d.skip, want, `${sheet} ${skip}`);
    assert.equal(Core.skipMax(Core.geom(d)) >= d.skip, true);
  }
});

test("logos of 1,500,000 characters or more are dropped", () => {
  const body = (n) => "data:image/png;base64," + "A".repeat(n - 22);
  assert.equal(Core.design({ logo: body(1499999) }).logo.length, 1499999);
  assert.equal(Core.design({ logo: body(1500000) }).logo, "");
  assert.equal(Core.design({ logo: body(3000000) }).logo, "");
});

test("design: the kind gives the default name and sheet", () => {
  assert.equal(Core.design({ kind: "nope" }).sheet, "bc10");
  assert.equal(Core.design({ kind: "jar" }).sheet, "r24");
  assert.equal(Core.design({ kind: "jar", sheet: "a24" }).sheet, "a24");
  assert.equal(Core.design({ kind: "name" }).name, "מדבקות שם לציוד");
  assert.equal(Core.design({ kind: "ship", name: " \u200f " }).name, "מדבקת משלוח / כתובת");
});

test("design: the custom record is bounded member by member", () => {
  const cases = [
    [undefined, { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false }],
    ["x", { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false }],
    [[3, 3], { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false }],
    [{ cols: 0, rows: 99, w: 5, h: 400, top: -1, side: 101, gx: 60, gy: -2, round: true },
      { cols: 1, rows: 20, w: 10, h: 297, top: 0, side: 100, gx: 50, gy: 0, round: true }],
    [{ cols: "3", rows: null, w: "abc", round: "yes" },
      { cols: 3, rows: 1, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false }],
  ];
  for (const [given, want] of cases) assert.deepEqual(plain(Core.design({ custom: given }).custom), want);
  assert.deepEqual(Object.keys(Core.design({ custom: { round: true, zz: 1, cols: 3 } }).custom),
    ["cols", "rows", "w", "h", "top", "side", "gx", "gy", "round"]);
});

test("design drops unknown members and keeps the order of its table", () => {
  const d = Core.design({ zz: 1, dy: 2, id: "q", title: "t" });
  assert.deepEqual(Object.keys(d), MEMBERS);
  assert.equal(d.zz, undefined);
});

test("design survives hostile values", () => {
  const boom = () => { throw new Error("boom"); };
  const getters = {};
  for (const m of MEMBERS) Object.defineProperty(getters, m, { get: boom, enumerable: true });
  const trap = new Proxy({}, { get: boom, has: boom, ownKeys: boom, getOwnPropertyDescriptor: boom });
  const revocable = Proxy.revocable({}, {});
  revocable.revoke();
  const badText = { toString: boom, valueOf: boom };
  const values = [
    getters, trap, revocable.proxy,
    { custom: trap, title: badText, name: badText, size: badText, list: badText, logo: badText },
    { custom: getters, title: Symbol("s"), list: Symbol("l"), size: 10n },
    { title: "x".repeat(5e6), list: "\u0000".repeat(3e5) + "ok", logo: "data:image/png;base64," + "A".repeat(4e6) },
    Object.assign(Object.create(null), { title: Object.create(null), custom: Object.create(null) }),
  ];
  for (const v of values) {
    const d = Core.design(v);
    assert.deepEqual(Object.keys(d), MEMBERS);
    assert.equal(typeof d.id, "string");
  }
  const big = Core.design(values[5]);
  assert.equal(big.title.length, 60);
  assert.equal(big.list, "ok");
  assert.equal(big.logo, "");
});

test("normalize: documents", () => {
  for (const v of [null, undefined, 3, "text", [], [{}], {}, { designs: "x" }, { designs: {} }]) {
    assert.deepEqual(plain(Core.normalize(v)), { v: 1, designs: [], cur: "" }, JSON.stringify(v));
  }
  assert.deepEqual(plain(Core.blank()), { v: 1, designs: [], cur: "" });
  const doc = Core.normalize({ v: 7, designs: [{ id: "a" }, { id: "b" }], cur: "b", extra: 1 });
  assert.deepEqual(Object.keys(doc), ["v", "designs", "cur"]);
  assert.equal(doc.v, 1);
  assert.equal(doc.cur, "b");
  assert.equal(Core.normalize({ designs: [{ id: "a" }, { id: "b" }], cur: "c" }).cur, "a");
  assert.equal(Core.normalize({ designs: [{ id: "a" }], cur: 5 }).cur, "a");
});

test("normalize keeps the first 80 designs; cur naming the 81st falls back", () => {
  const designs = Array.from({ length: 81 }, (_, i) => ({ id: "d" + i }));
  const doc = Core.normalize({ designs, cur: "d80" });
  assert.equal(doc.designs.length, 80);
  assert.equal(doc.cur, "d0");
  assert.equal(Core.normalize({ designs, cur: "d79" }).cur, "d79");
});

test("normalize: elements that are not designs become business cards", () => {
  const doc = Core.normalize({ designs: [5, "x", null, [], { id: "" }] });
  assert.equal(doc.designs.length, 5);
  for (const d of doc.designs) {
    assert.equal(d.kind, "card");
    assert.equal(d.sheet, "bc10");
    assert.match(d.id, /^[0-9a-z]{8,14}$/);
  }
  assert.equal(doc.cur, doc.designs[0].id);
});

test("normalize survives a designs array with throwing elements", () => {
  const designs = [{ id: "a" }];
  Object.defineProperty(designs, 1, { get() { throw new Error("x"); }, enumerable: true });
  const doc = Core.normalize({ designs, cur: "a" });
  assert.equal(doc.designs.length, 2);
  assert.equal(doc.cur, "a");
  const lying = new Proxy([], { get(t, k) { if (k === "length") throw new Error("len"); return t[k]; } });
  assert.deepEqual(plain(Core.normalize({ designs: lying })), { v: 1, designs: [], cur: "" });
});

test("ids are not made unique", () => {
  const doc = Core.normalize({ designs: [{ id: "x", title: "1" }, { id: "x", title: "2" }], cur: "x" });
  assert.equal(Core.byId(doc.designs, "x").title, "1");
});

test("sample contents per kind", () => {
  // kind, title, sub, lines, phone, extra, icon, theme, layout, border
  const cases = [
    ["card", "משה כהן", "שיפוצים ועבודות גבס", "עבודה נקייה ובזמן\nהצעת מחיר בחינם", "050-1234567", "בני ברק", "🔨", "navy", "side", "thin"],
    ["product", "עוגיות חמאה", "מאפיית השכונה", "משקל: 250 גרם\nבהשגחה מהודרת", "03-1234567", "", "🍪", "navy", "side", "thin"],
    ["ship", "לכבוד: משפחת לוי", "רחוב הרב קוק 12, דירה 4", "בני ברק 5110000", "052-7654321", "שולח: חנות הספרים", "📦", "navy", "band", "thin"],
    ["gemach", "גמ״ח כלי בית", "פריט מס׳ 17", "נא להחזיר נקי ושלם\nתודה ותזכו למצוות", "054-1112233", "", "🤝", "green", "side", "thin"],
    ["jar", "ריבת תות", "תוצרת בית", "טבת תשפ״ז", "", "", "🍓", "red", "center", "thin"],
    ["name", "יוסי לוי", "כיתה ג׳", "", "", "", "⭐", "royal", "center", "round"],
  ];
  for (const [kind, title, sub, lines, phone, extra, icon, theme, layout, border] of cases) {
    const d = Core.sample(kind);
    assert.deepEqual(Object.keys(d), MEMBERS);
    assert.deepEqual(
      [d.kind, d.name, d.sheet, d.title, d.sub, d.lines, d.phone, d.extra, d.icon, d.theme, d.layout, d.border],
      [kind, Core.KINDS[kind].name, Core.KINDS[kind].sheet, title, sub, lines, phone, extra, icon, theme, layout, border], kind);
    assert.equal(d.font, "modern");
    assert.equal(d.size, 100);
    assert.equal(d.autoSize, true, "a new design sizes its text to fit");
    assert.equal(d.copies, 0);
  }
  assert.notEqual(Core.sample("card").id, Core.sample("card").id);
});

test("listRows", () => {
  const rows = (list) => plain(Core.listRows(Core.design({ list })));
  const cases = [
    ["a, b ;c", [["a", "b", "c"]]],
    ["a\tb, c", [["a", "b, c"]]],
    ["  ", []],
    ["", []],
    ["a,,b", [["a", "", "b"]]],
    ["one\r\ntwo\r\n", [["one"], ["two"]]],
    ["x\n\n \t \ny", [["x"], ["y"]]],
    ["a;b\nc\td\te", [["a", "b"], ["c", "d", "e"]]],
    ["q".repeat(130), [["q".repeat(120)]]],
    ["  a  ,  b  ", [["a", "b"]]],
    ["a\u00a0b, c", [["a\u00a0b", "c"]]],
  ];
  for (const [list, want] of cases) assert.deepEqual(rows(list), want, JSON.stringify(list));
  const many = Array.from({ length: 50001 }, (_, i) => "r" + i).join("\n");
  const r = Core.listRows(Core.design({ list: many }));
  assert.equal(r.length, 50000);
  assert.equal(r[49999][0], "r49999");
  assert.deepEqual(plain(Core.listRows(null)), []);
  assert.deepEqual(plain(Core.listRows({ list: 5 })), [["5"]]);
});

test("items", () => {
  const n = (o) => Core.items(Core.design(Object.assign({ sheet: "bc10" }, o)));
  const cases = [
    [{}, 10],
    [{ skip: 3 }, 7],
    [{ skip: 15 }, 1],
    [{ skip: 10 }, 1],
    [{ copies: 5, skip: 3 }, 5],
    [{ copies: 2.5 }, 3],
    [{ copies: 0.1 }, 1],
    [{ skip: 2.5 }, 7],
    [{ copies: 2000 }, 2000],
    [{ useList: true, list: "" }, 0],
    [{ useList: true, list: "a\nb\nc", copies: 9 }, 3],
    [{ useList: false, list: "a\nb\nc" }, 10],
    [{ sheet: "a4" }, 1],
    [{ sheet: "a65" }, 65],
    [{ sheet: "custom", custom: { cols: 2.5, rows: 2 } }, 6],
  ];
  for (const [o, count] of cases) assert.equal(n(o).length, count, JSON.stringify(o));
  assert.ok(n({ copies: 3 }).every((x) => x === null));
  assert.deepEqual(plain(n({ useList: true, list: "a,b\nc" })), [["a", "b"], ["c"]]);
});

test("copy and same: plain values, member by member", () => {
  const d = Core.sample("card");
  const c = Core.copy(d);
  assert.ok(Core.same(c, d));
  c.custom.cols = 9;
  assert.equal(d.custom.cols, 2, "the copy is deep");
  // a, b, same
  const cases = [
    [{ a: 1, b: [1, 2] }, { a: 1, b: [1, 2] }, true],
    [{ a: 1, b: 2 }, { b: 2, a: 1 }, false],
    [[1, 2], { 0: 1, 1: 2 }, false],
    [{ a: null }, { a: undefined }, false],
    ["x", "x", true],
    [{ m: { title: [0, 1] } }, { m: { title: [0, 2] } }, false],
  ];
  for (const [a, b, want] of cases) assert.equal(Core.same(a, b), want, JSON.stringify([a, b]));
  const trap = new Proxy({}, { ownKeys() { throw new Error("boom"); } });
  assert.equal(Core.copy(trap), null);
  assert.equal(Core.same(trap, {}), false);
});
