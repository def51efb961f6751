// Barcodes: the content check with its reasons, the bars from the encoder read back by a real
// reader (zbarimg) from a raster of them, the quiet zones and the module widths allowed.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { pathToFileURL } = require("node:url");

const load = () => import(pathToFileURL(path.join(__dirname, "..", "..", "web", "barcode.js")).href);

// The bars as a greyscale image, 3 pixels a module, and what zbarimg reads in it.
function zbar(code) {
  const px = 3, w = code.n * px, h = 90, img = Buffer.alloc(w * h, 255);
  for (const [from, width] of code.bars)
    for (let y = 0; y < h; y++) img.fill(0, y * w + from * px, y * w + (from + width) * px);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "bc-")), "c.pgm");
  fs.writeFileSync(file, Buffer.concat([Buffer.from("P5\n" + w + " " + h + "\n255\n"), img]));
  try {
    return execFileSync("zbarimg", ["-q", file], { encoding: "utf8" }).trim();
  } catch (e) {
    return "";
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true });
  }
}

test("check digits are computed for 12, 7 and 11 digits, and a wrong one or a letter is refused with the reason", async () => {
  const B = await load();
  const cases = [
    ["ean13", "590123412345", { value: "5901234123457" }],
    ["ean13", "5901234123457", { value: "5901234123457" }],
    ["ean13", "729 0000-00000", { value: "7290000000008" }],
    ["ean8", "9638507", { value: "96385074" }],
    ["upca", "03600029145", { value: "036000291452" }],
    ["code128", "IL123456789", { value: "IL123456789" }],
    ["ean13", "", { value: "" }],
    ["none", "123", { value: "" }],
    ["ean13", "5901234123458", { error: "ספרת הביקורת של הברקוד שגויה (צריכה להיות 7)" }],
    ["ean13", "59012341234A", { error: "בברקוד EAN-13 יש רק ספרות" }],
    ["ean13", "59012341234", { error: "ברקוד EAN-13 צריך 12 או 13 ספרות" }],
    ["ean8", "96385075", { error: "ספרת הביקורת של הברקוד שגויה (צריכה להיות 4)" }],
    ["upca", "036000291453", { error: "ספרת הביקורת של הברקוד שגויה (צריכה להיות 2)" }],
    ["code128", "משלוח 12", { error: "ברקוד Code 128 מקבל רק אותיות לטיניות, ספרות וסימנים" }],
    ["code128", "X".repeat(49), { error: "ברקוד Code 128 ארוך מדי (עד 48 תווים)" }],
  ];
  for (const [kind, content, want] of cases) assert.deepEqual(B.prepare(kind, content), want, kind + " " + content);
});

test("the bars read back as the digits with their check digit, and Code 128 as its text", async () => {
  const B = await load();
  let seed = 7;
  const rnd = (n) => {
    let s = "";
    for (let i = 0; i < n; i++) s += String((seed = (seed * 48271) % 2147483647) % 10);
    return s;
  };
  const cases = [["ean13", "590123412345"], ["ean8", "9638507"], ["upca", "03600029145"],
    ["code128", "IL123456789"], ["code128", "RR987654321IL"], ["code128", "abc-12 XYZ/9"]];
  for (let i = 0; i < 12; i++) cases.push(["ean13", rnd(12)], ["ean8", rnd(7)], ["upca", rnd(11)]);
  const names = { ean13: "EAN-13", ean8: "EAN-8", upca: "UPC-A", code128: "CODE-128" };
  for (const [kind, content] of cases) {
    const v = B.prepare(kind, content).value, code = B.bars(kind, v);
    // zbar reports a UPC-A as the EAN-13 it is part of, with a leading 0.
    const want = kind === "upca" ? "EAN-13:0" + v : names[kind] + ":" + v;
    assert.equal(zbar(code), want, kind + " " + content);
  }
});

test("quiet zones, long guard bars and the digits under the bars", async () => {
  const B = await load();
  const cases = [["ean13", "5901234123457", 113, 11, 7, 6, 3], ["ean8", "96385074", 81, 7, 7, 6, 2],
    ["upca", "036000291452", 113, 9, 9, 10, 4], ["code128", "IL123456789", null, 10, 10, 0, 1]];
  for (const [kind, v, n, left, right, long, digits] of cases) {
    const c = B.bars(kind, v);
    if (n !== null) assert.equal(c.n, n, kind);
    const first = c.bars[0], last = c.bars[c.bars.length - 1];
    assert.equal(first[0], left, kind + " quiet before");
    assert.equal(c.n - (last[0] + last[1]), right, kind + " quiet after");
    assert.equal(c.bars.filter((b) => b[2]).length, long, kind + " long bars");
    assert.equal(c.digits.length, digits, kind + " digit groups");
  }
  assert.deepEqual(B.bars("ean13", "5901234123457").digits.map((d) => d[0]), ["901234", "123457", "5"]);
  // EAN and UPC: one run of the codes' face, its width the modules' at 0.33 mm within 0.3 µm a
  // module, its text the digits' characters of the face; Code 128: its bars as paths and its text.
  const digit = new Map((await import(pathToFileURL(path.join(__dirname, "..", "..", "web", "barfont.js")).href)).digitTable());
  const cases2 = [["ean13", "5901234123457", "ean", 4], ["ean8", "96385074", "ean", 7], ["upca", "036000291452", "upc", 2]];
  for (const [kind, v, face, at] of cases2) {
    const code = B.bars(kind, v), svg = B.markup(code, 0.33, 15, "");
    const m = new RegExp('^<div class="bc bf" style="width:([0-9.]+)px;height:([0-9.]+)px;padding-left:([0-9.]+)px;' +
      'font-size:([0-9.]+)px;font-family:' + (face === "ean" ? "PelmoraEAN" : "PelmoraUPC") + '45" role="img" aria-label="' + v + '">([^<]+)</div>$').exec(svg);
    assert.ok(m, svg);
    const mod = Number(m[4]) / 8;
    assert.ok(Math.abs((mod * 25.4) / 96 - 0.33) < 3e-4, kind + " module " + mod);
    assert.deepEqual([m[1], m[2], m[3]].map(Number), [code.n * mod, (45 + 9) * mod, at * mod], kind + " bars of 15 mm and the digits' row");
    assert.equal([...m[5]].map((c) => String.fromCodePoint(digit.get(c.codePointAt(0)))).join(""), v, kind + " text");
    assert.ok(/^[\x21-\x7e\xa1-\xff]+$/.test(m[5]), kind + " text of Latin-1");
  }
  const c128 = B.markup(B.bars("code128", "IL123456789"), 0.33, 15, "");
  assert.match(c128, /^<svg class="bc" viewBox="0 0 [0-9]+ [0-9]+" style="width:[0-9.]+mm;height:[0-9.]+mm" direction="ltr"><path /);
  assert.match(c128, />IL123456789<\/text><\/g><\/svg>$/);
});

test("the module width stays within what the symbology allows", async () => {
  const B = await load();
  const ean = B.bars("ean13", "5901234123457"), c128 = B.bars("code128", "IL123456789");
  const cases = [
    ["ean13", ean, 60, false, 0.33],
    ["ean13", ean, 60, true, 60 / 113],
    ["ean13", ean, 100, true, 0.66],
    ["ean13", ean, 30, false, 30 / 113],
    ["ean13", ean, 29.8, false, null],
    ["code128", c128, c128.n * 0.25, false, 0.25],
    ["code128", c128, c128.n * 0.25 - 0.1, false, null],
  ];
  for (const [kind, code, room, fill, x] of cases) {
    const m = B.moduleFor(kind, code, room, fill);
    if (x === null) assert.equal(m, null, kind + " " + room);
    else assert.ok(Math.abs(m.x - x) < 1e-9 && Math.abs(m.width - x * code.n) < 1e-9, kind + " " + room);
  }
  assert.equal(B.leastWidth("ean13", ean), 29.84);
});

test("the codes' faces read by FreeType: each family with the characters of its sets, at every height", async () => {
  const F = await import(pathToFileURL(path.join(__dirname, "..", "..", "web", "barfont.js")).href);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bf-"));
  try {
    for (const face of Object.keys(F.FACES)) {
      // The ranges of ten the face's sets start, merged where they meet, as fontconfig writes them.
      const starts = F.FACES[face].sets.map((s) => s[1]).sort((a, b) => a - b), ranges = [];
      for (const s of starts) {
        if (ranges.length && ranges[ranges.length - 1][1] + 1 === s) ranges[ranges.length - 1][1] = s + 9;
        else ranges.push([s, s + 9]);
      }
      const want = ranges.map(([a, b]) => a.toString(16) + "-" + b.toString(16)).join(" ");
      for (const tall of [1, 45, F.MAX_BARS]) {
        const file = path.join(dir, face + tall + ".ttf");
        fs.writeFileSync(file, F.fontBytes(face, tall));
        const out = execFileSync("fc-scan", ["--format", "%{family}|%{charset}|%{fontformat}", file], { encoding: "utf8" });
        assert.equal(out, F.familyOf(face, tall) + "|" + want + "|TrueType", face + " " + tall);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});
