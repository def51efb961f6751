// Whatever value comes in, normalisation gives a valid record, and a second pass keeps it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fc = require("fast-check");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();

const TEXTS = { name: 50, title: 60, sub: 80, lines: 400, phone: 40, extra: 80, icon: 8, qr: 300, bc: 80 };
const KEYS = { kind: Core.KINDS, sheet: Core.SHEETS, theme: Core.THEMES, layout: Core.LAYOUTS, font: Core.FONTS, border: Core.BORDERS,
  qrKind: Core.QR_KINDS, qrPos: Core.QR_POS, bcKind: Core.BC_KINDS, bcPos: Core.BC_POS };
const NUMS = { size: [60, 160], copies: [0, 2000], skip: [0, 300], dx: [-10, 10], dy: [-10, 10],
  qrSize: [10, 60], qrCol: [0, 20], bcHeight: [4, 60] };
const CUSTOM = { cols: [1, 10], rows: [1, 20], w: [10, 210], h: [10, 297], top: [0, 100], side: [0, 100], gx: [0, 50], gy: [0, 50] };
const MEMBERS = ["id", "name", "kind", "sheet", "custom", "title", "sub", "lines", "phone", "extra", "icon", "logo",
  "theme", "layout", "font", "size", "autoSize", "border", "cut", "list", "useList", "copies", "skip", "dx", "dy",
  "head", "map", "each", "qr", "qrKind", "qrPos", "qrSize", "qrCol",
  "bcKind", "bc", "bcPos", "bcHeight", "styles", "autoGrow"];
const BAD_TEXT = /[\u0000-\u0009\u000B-\u001F\u200E\u200F\u202A-\u202E]| {2}/;
const BAD_LIST = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/;

function checkDesign(d) {
  assert.deepEqual(Object.keys(d), MEMBERS);
  assert.ok(typeof d.id === "string" && d.id.length > 0 && d.id.length <= 40);
  for (const [k, max] of Object.entries(TEXTS)) {
    const t = d[k];
    assert.equal(typeof t, "string", k);
    assert.ok(Core.chars(t) <= max && t.length <= max * 8, k);
    assert.doesNotMatch(t, BAD_TEXT, k);
    assert.equal(t.trimStart(), t, k);
  }
  assert.ok(d.name.length > 0);
  for (const [k, table] of Object.entries(KEYS)) assert.ok(Object.prototype.hasOwnProperty.call(table, d[k]), k);
  for (const [k, [lo, hi]] of Object.entries(NUMS)) assert.ok(typeof d[k] === "number" && d[k] >= lo && d[k] <= hi, k);
  assert.deepEqual(Object.keys(d.custom), [...Object.keys(CUSTOM), "round"]);
  for (const [k, [lo, hi]] of Object.entries(CUSTOM)) assert.ok(d.custom[k] >= lo && d.custom[k] <= hi, "custom." + k);
  assert.ok(d.skip <= Core.skipMax(Core.geom(d)), "skip below the sheet's count");
  assert.ok(Number.isInteger(d.each) && d.each >= 1 && d.each <= 500);
  assert.ok(d.map === null || Object.keys(d.map).join() === "title,sub,lines");
  for (const k of ["cut", "useList", "autoSize", "head", "autoGrow"]) assert.equal(typeof d[k], "boolean", k);
  assert.ok(d.styles === null || (Object.keys(d.styles).join() === "title,sub,phone,extra,lines" && Array.isArray(d.styles.lines)));
  assert.equal(typeof d.custom.round, "boolean");
  assert.ok(d.logo === "" || /^data:image\/(png|jpeg|webp|svg\+xml);base64,/.test(d.logo));
  assert.ok(typeof d.list === "string" && d.list.length <= 4000000 && !BAD_LIST.test(d.list));
  assert.doesNotThrow(() => JSON.stringify(d));
}

// What a second pass may change: white space that the first cut left at a text's end.
function trimmed(d) {
  const o = plain(d);
  for (const k of Object.keys(TEXTS)) o[k] = o[k].trim();
  return o;
}

const text = fc.oneof(
  fc.string({ unit: "binary", maxLength: 80 }),
  fc.string({ unit: fc.constantFrom(" ", "\t", "\n", "\r", "\u0000", "\u200f", "\u202b", "a", "ב", "😀", ",", ";"), maxLength: 500 }),
  fc.constantFrom("data:image/png;base64,AAAA", "data:image/gif;base64,AAAA", "120", "-3.5", "", "  ", "bc10", "custom", "jar", "frame", "double", "gold"),
);
const any = fc.anything({ withNullPrototype: true, withBoxedValues: true, withBigInt: true, withDate: true, withMap: true,
  withSet: true, withTypedArray: true, withSparseArray: true, withObjectString: true, stringUnit: "binary" });
const member = fc.oneof(text, fc.double(), fc.integer({ min: -5000, max: 5000 }), fc.boolean(), fc.constant(null), any);
const designLike = fc.record(
  Object.fromEntries([...MEMBERS, "zz"].map((k) => [k, k === "custom" ? fc.oneof(fc.record(Object.fromEntries(
    [...Object.keys(CUSTOM), "round"].map((c) => [c, member])), { requiredKeys: [] }), member) : member])),
  { requiredKeys: [] });
const value = fc.oneof(fc.jsonValue(), any, designLike);

test("design: any value gives a valid record that a second pass keeps", () => {
  fc.assert(fc.property(value, (x) => {
    const d = Core.design(x);
    checkDesign(d);
    const again = Core.design(d);
    checkDesign(again);
    assert.deepEqual(plain(again), trimmed(d));
    assert.deepEqual(plain(Core.design(again)), plain(again));
  }), { numRuns: 1500 });
});

test("normalize: any value gives a valid document that a second pass keeps", () => {
  const doc = fc.oneof(value, fc.record({ v: member, designs: fc.array(value, { maxLength: 90 }), cur: fc.oneof(text, member) }, { requiredKeys: [] }));
  fc.assert(fc.property(doc, fc.nat(), (x, pick) => {
    if (x && Array.isArray(x.designs) && x.designs.length && pick % 2) {
      const el = x.designs[pick % x.designs.length];
      if (el && typeof el === "object" && !Array.isArray(el) && typeof el.id === "string" && el.id) x.cur = el.id;
    }
    const n = Core.normalize(x);
    assert.deepEqual(Object.keys(n), ["v", "designs", "cur"]);
    assert.equal(n.v, 1);
    assert.ok(n.designs.length <= 80);
    n.designs.forEach(checkDesign);
    assert.equal(n.cur, n.designs.length ? (Core.byId(n.designs, n.cur) || {}).id : "");
    const again = Core.normalize(n);
    assert.deepEqual(plain(again), Object.assign(plain(n), { designs: [...n.designs].map(trimmed) }));
  }), { numRuns: 400 });
});

test("rendering and composition never throw and escape every text", () => {
  const bad = fc.constantFrom("<script>x</script>", '"><img src=x onerror=y>', "'&<>", "a\nb");
  const hostile = fc.record({ title: bad, sub: bad, lines: bad, phone: bad, extra: bad, icon: bad, name: bad, list: fc.constantFrom("<a>,\"b\"\n'c'\t<d>", "x"),
    useList: fc.boolean(), sheet: fc.constantFrom(...Object.keys(Core.SHEETS)), layout: fc.constantFrom(...Object.keys(Core.LAYOUTS)),
    logo: fc.constantFrom("", 'data:image/png;base64,"><script>'), copies: fc.integer({ min: 0, max: 40 }) }, { requiredKeys: [] });
  fc.assert(fc.property(fc.oneof(value, hostile), fc.boolean(), (x, first) => {
    const k = Core.kitParts({ design: x, first });
    assert.ok(k.pages >= 1 && k.count >= 0);
    for (const m of [k.body, Core.oneLabel(x), Core.labelHTML(x, ["<r>", "\"q\""], null)]) {
      assert.doesNotMatch(m, /<script|<img src=x|<a>|<d>|<r>|"q"|'c'/);
    }
  }), { numRuns: 500 });
});

test("no member of Core throws, whatever it is given", () => {
  const boom = () => { throw new Error("boom"); };
  const revocable = Proxy.revocable({}, {});
  revocable.revoke();
  const hostile = [undefined, null, 0, -1, NaN, Infinity, "", "x".repeat(1e5), [], [null], {}, Object.create(null),
    { toString: boom, valueOf: boom }, new Proxy({}, { get: boom, has: boom, ownKeys: boom }), revocable.proxy,
    Symbol("s"), 10n, () => 1, { design: { toString: boom } }, { sheet: "custom", custom: { cols: { valueOf: boom } } }];
  for (const [name, f] of Object.entries(Core)) {
    if (typeof f !== "function") continue;
    for (const a of hostile) {
      for (const b of [undefined, a]) {
        assert.doesNotThrow(() => f(a, b, a, b), `${name}(${String(typeof a)})`);
      }
    }
  }
});
