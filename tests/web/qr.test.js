// QR codes on labels: what a code holds, where it stands, how it is drawn, and what the
// editor is told about its size.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const vm = require("node:vm");
const { loadCore, scriptWithout } = require("./load.js");

const Core = loadCore();
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

const card = (o) => Core.design(Object.assign({ sheet: "bc10", title: "T", sub: "S", icon: "★" }, o));
const label = (o, row) => { const d = card(o); return Core.labelHTML(d, row === undefined ? null : row, Core.geom(d)); };
const svgs = (m) => m.match(/<svg class="qr"[^>]*>.*?<\/svg>/g) || [];
const side = (svg) => Number(/width:([0-9.]+)mm/.exec(svg)[1]);
const modules = (svg) => Number(/viewBox="0 0 (\d+) /.exec(svg)[1]);

// The dark modules an SVG path paints, as "row,col" in the code's own grid.
function darkOf(svg) {
  const d = /<path fill="#000" d="([^"]*)"/.exec(svg)[1], out = new Set();
  for (const m of d.matchAll(/M(\d+) (\d+)h(\d+)v1h-(\d+)z/g)) {
    const [x, y, w] = [Number(m[1]), Number(m[2]), Number(m[3])];
    assert.equal(Number(m[4]), w);
    for (let i = 0; i < w; i++) out.add(`${y - 4},${x - 4 + i}`);
  }
  return out;
}

test("the content of a code by its kind", () => {
  // kind, typed, content
  const cases = [
    ["url", "korvid.example/a", "https://korvid.example/a"],
    ["url", "http://x.example", "http://x.example"],
    ["url", "mailto:a@b.example", "mailto:a@b.example"],
    ["url", "korvid.example/שלום", "https://korvid.example/%D7%A9%D7%9C%D7%95%D7%9D"],
    ["tel", "050-123 4567", "tel:0501234567"],
    ["tel", "+972 (3) 555-1234", "tel:+97235551234"],
    ["tel", "tel:*2580", "tel:*2580"],
    ["tel", "אין", ""],
    ["wa", "050-1234567", "https://wa.me/972501234567"],
    ["wa", "+1 555 123 4567", "https://wa.me/15551234567"],
    ["wa", "00972-52-7654321", "https://wa.me/972527654321"],
    ["wa", "https://wa.me/972501234567?text=hi", "https://wa.me/972501234567?text=hi"],
    ["text", "ריבת תות", "ריבת תות"],
    ["text", "   ", ""],
  ];
  for (const [kind, typed, want] of cases) assert.equal(Core.qrContent(kind, typed), want, `${kind} ${typed}`);
});

test("no content, no code: the label is as it was", () => {
  assert.equal(label({ qr: "", qrPos: "tl" }), label({}));
  assert.equal(label({ qr: "  ", qrKind: "text" }), label({}));
  assert.deepEqual(svgs(label({ qr: "אין", qrKind: "tel" })), [], "a phone without digits");
});

test("where the code stands", () => {
  // place, layout, sheet, what the label holds
  const cases = [
    ["logo", "side", "bc10", { pic: true, pad: null }],
    ["tr", "side", "bc10", { corner: "top:1.20mm;right:1.20mm", pad: "padding-right:22.70mm;" }],
    ["tl", "frame", "bc10", { corner: "top:2.40mm;left:2.40mm", pad: "padding-left:23.90mm;" }],
    ["br", "band", "bc10", { corner: "bottom:1.20mm;right:5.20mm", pad: "padding-right:26.70mm;" }],
    ["bl", "band", "bc10", { corner: "bottom:1.20mm;left:1.20mm", pad: "padding-left:22.70mm;" }],
    ["tl", "center", "r24", { corner: "top:5.86mm;left:5.86mm", pad: "padding-left:27.36mm;" }],
  ];
  for (const [qrPos, layout, sheet, want] of cases) {
    const m = label({ qr: "korvid.example", qrPos, layout, sheet }), what = `${qrPos} ${layout} ${sheet}`;
    assert.equal(svgs(m).length, 1, what);
    const style = /style="([^"]*)"/.exec(m)[1];
    if (want.pic) {
      assert.doesNotMatch(m, /class="ic"/, what + ": the code takes the symbol's place");
      assert.ok(m.indexOf("<svg") < m.indexOf('<div class="tx">'), what);
      assert.doesNotMatch(svgs(m)[0], /position:absolute/, what);
    } else {
      assert.match(m, /class="ic"/, what + ": the symbol stays");
      assert.ok(svgs(m)[0].includes("position:absolute;" + want.corner), what + " " + svgs(m)[0].slice(0, 160));
      assert.ok(m.indexOf("<svg") > m.indexOf("</u>"), what + ": after the texts");
    }
    assert.equal(style.startsWith("padding-"), want.pad !== null, what);
    if (want.pad) assert.ok(style.startsWith(want.pad), what + " " + style.slice(0, 40));
  }
  assert.doesNotMatch(label({ qr: "x", logo: PNG }), /class="lg"/, "the code replaces a logo too");
  assert.match(label({ qr: "x", logo: PNG, qrPos: "br" }), /class="lg"/);
});

test("the vector code is the encoder's matrix with a quiet zone of four modules", () => {
  for (const content of ["https://korvid.example/cards", "ריבת תות, תוצרת בית", "x".repeat(200)]) {
    const svg = svgs(label({ qr: content, qrKind: "text", qrSize: 60, sheet: "a4" }))[0];
    const c = require("qrcode-generator");
    c.stringToBytes = c.stringToBytesFuncs["UTF-8"];
    const q = c(0, "M");
    q.addData(/^[\x00-\x7f]*$/.test(content) ? content : "\ufeff" + content, "Byte");
    q.make();
    const n = q.getModuleCount(), want = new Set();
    for (let r = 0; r < n; r++) for (let k = 0; k < n; k++) if (q.isDark(r, k)) want.add(`${r},${k}`);
    assert.equal(modules(svg), n + 8, content);
    assert.deepEqual(darkOf(svg), want, content);
    assert.match(svg, new RegExp(`<path fill="#fff" d="M0 0h${n + 8}v${n + 8}H0z"/>`), "a light square under it all");
  }
});

test("a module is never smaller than 0.4 mm, and the editor is told so", () => {
  // typed size, content, printed size
  const cases = [
    [20, "korvid.example", 20],
    [10, "korvid.example", 11.6], // 21 + 8 modules
    [10, "https://korvid.example/" + "a".repeat(60), 18], // 37 + 8 modules
    [30, "https://korvid.example/" + "a".repeat(60), 30],
  ];
  for (const [qrSize, qr, want] of cases) {
    const d = { qr, qrSize, qrKind: "text", sheet: "a4" };
    const svg = svgs(label(d))[0];
    assert.equal(side(svg), want, `${qrSize} ${qr.length}`);
    assert.ok(side(svg) / modules(svg) >= 0.4 - 1e-9);
    const info = Core.qrInfo(card(d));
    assert.equal(info.size, want);
    assert.equal(info.need, Math.round(modules(svg) * 0.4 * 100) / 100);
  }
});

test("what the editor is told about a code's fit", () => {
  // members, any, fits, content
  const cases = [
    [{}, false, true, ""],
    [{ qr: "korvid.example" }, true, true, "https://korvid.example"],
    [{ qr: "korvid.example", qrSize: 60 }, true, false, "https://korvid.example"],
    [{ qr: "korvid.example", sheet: "a65", qrSize: 10 }, true, true, "https://korvid.example"],
    [{ qr: "korvid.example", sheet: "a65", qrSize: 17 }, true, false, "https://korvid.example"],
    [{ qr: "a", sheet: "a4", qrSize: 60, qrPos: "br" }, true, true, "https://a"],
    [{ useList: true, qrCol: 2, qrKind: "text", list: "a\t\nb\tsecond" }, true, true, "second"],
    [{ useList: true, qrCol: 3, list: "a\tb" }, false, true, ""],
  ];
  for (const [o, any, fits, content] of cases) {
    const info = Core.qrInfo(card(o));
    assert.deepEqual([info.any, info.fits, info.content], [any, fits, content], JSON.stringify(o));
  }
});

test("a code whose content holds a field is judged by each row's own content", () => {
  // A cell holds at most 120 characters; a content of 20 fields can still outgrow a code.
  const list = ["שם\tקישור\tהערה", "אלפא\tkorvid.example/a", "בטא\tkorvid.example/" + "b".repeat(60),
    "גמא\t\t" + "c".repeat(120)].join("\n");
  const d = { useList: true, head: true, qr: "«קישור»" + "«הערה»".repeat(20), qrKind: "text", qrSize: 10, sheet: "a4", list };
  const info = Core.qrInfo(card(d));
  assert.equal(info.content, "korvid.example/a", "the first row's content, filled");
  assert.equal(info.long, true, "2400 characters of the last row cannot be a code");
  // The 60-character row needs 37 + 8 modules of 0.4 mm, more than the typed 10 mm.
  assert.equal(info.need, 18);
  assert.equal(Core.qrInfo(card(Object.assign({}, d, { list: list.split("\n").slice(0, 2).join("\n") }))).long, false);
});

test("a list column gives each label its own code and is not printed as text", () => {
  const d = card({ useList: true, qrCol: 2, qrKind: "url", list: "Alpha\tkorvid.example/a\tLineA\nBeta\t\tLineB\nGamma" });
  const k = Core.kitParts({ design: d });
  const labels = k.body.split('<div class="lb ').slice(1);
  assert.equal(labels.length, 3);
  assert.equal(svgs(labels[0]).length, 1);
  assert.ok(!labels[0].includes("korvid.example/a"), "the column is not a text line");
  assert.match(labels[0], /<b[^>]*>Alpha<\/b><i[^>]*>LineA<\/i>/, "the next column moves up");
  assert.deepEqual(svgs(labels[1]), [], "an empty cell prints no code");
  assert.match(labels[1], /class="ic">★/, "and keeps the symbol");
  assert.deepEqual(svgs(labels[2]), [], "a row without the column");
  const one = Core.oneLabel(d);
  assert.equal(svgs(one).length, 1, "the enlarged label shows the first row's code");
  const mapped = Core.kitParts({ design: card({ useList: true, qrCol: 2, map: { title: [0], sub: [2] },
    list: "Alpha\tkorvid.example/a\tSub" }) }).body;
  assert.match(mapped, /<b[^>]*>Alpha<\/b><i[^>]*>Sub<\/i>/, "with a mapping of columns, the mapping decides");
  assert.equal(svgs(mapped).length, 1);
  const typed = Core.kitParts({ design: card({ useList: true, qr: "korvid.example", list: "A\nB" }) });
  assert.equal(svgs(typed.body).length, 2, "without a column every row carries the typed code");
});

test("without the encoder a design still renders, without its code", async () => {
  const src = await scriptWithout({ "core.js": "Core" }, { "../node_modules/qrcode-generator/dist/qrcode.js": "export default undefined;" });
  const bare = vm.runInNewContext(src + ";Core", {});
  const d = bare.design({ qr: "korvid.example", title: "T" });
  assert.doesNotMatch(bare.oneLabel(d), /<svg/);
  assert.match(bare.oneLabel(d), /<b style="font-size:15pt">T<\/b>/);
});
