"use strict";
// What the characters that reach the codes' glyphs cost Chromium: 2000 EAN-13 runs of the
// codes' face laid out and printed to PDF in one page, with each set of characters the face
// could use (Latin-1 as the pages draw them, ASCII alone, and characters outside Latin-1:
// full-width, mathematical and subscript digits), against the same page with its runs as
// plain digits in the same face. Every round prints each variant once, in turn; each figure
// is the median of the rounds, and of each round's ratio to the plain digits.
// Prints one figure a line: name, value, unit.
//   node bench/barcode-chars.js
const { pathToFileURL } = require("node:url");
const path = require("node:path");
const { launchBrowser } = require("../tests/e2e/lib/host");
const { median } = require("./lib");

const ROUNDS = Number(process.env.RUNS || 9);
const VARIANTS = {
  latin1: null, // the face as it is
  ascii: { ean: [0x30, 0x41, 0x4b, 0x61, 0x6b, 0x21, 0x55, 0x75] },
  beyond_latin1: { ean: [0x30, 0xff10, 0x1d7e2, 0x1d7ce, 0x1d7ec, 0x1d7f6, 0x1d7d8, 0x2080] },
};

async function main() {
  const url = (f) => pathToFileURL(path.join(__dirname, "..", "web", f)).href;
  const F = await import(url("barfont.js"));
  const B = await import(url("barcode.js"));
  const own = F.FACES.ean.sets.map((s) => s[1]);
  const codes = [];
  for (let i = 0; i < 2000; i++) {
    const d12 = "729" + String(100000000 + i * 37).slice(-9);
    codes.push(B.bars("ean13", d12 + B.checkDigit(d12)));
  }
  // One page of 2000 runs; the face's characters set to `starts` for the markup and the face.
  const pageOf = (starts, plain) => {
    F.FACES.ean.sets.forEach((s, i) => { s[1] = starts[i]; });
    let body = "";
    for (const c of codes) {
      const html = B.markup(c, 0.33, 8, "");
      body += plain ? html.replace(/>[^<]+<\/div>$/, ">" + c.digits.map((d) => d[0]).join("").slice(0, 13) + "</div>") : html;
    }
    const faces = B.takeFaces().map((f) => f[1]).join("");
    // faceRule keeps its rules by face and height: a fresh module state is not at hand, so
    // the rule is made from the bytes anew.
    const rule = faces.replace(/base64,[^)]+\)/, () => "base64," + Buffer.from(F.fontBytes("ean", 24)).toString("base64") + ")")
      .replace(/unicode-range:[^}]+/, "unicode-range:U+0-10FFFF");
    F.FACES.ean.sets.forEach((s, i) => { s[1] = own[i]; });
    return `<!doctype html><html><head><meta charset="utf-8"><style>${rule}${B.BC_CSS}` +
      "body{margin:0;display:flex;flex-wrap:wrap;gap:2mm}</style></head><body>" + body + "</body></html>";
  };
  const pages = { plain: pageOf(own, true) };
  for (const [name, v] of Object.entries(VARIANTS)) pages[name] = pageOf(v ? v.ean : own, false);

  const browser = await launchBrowser();
  try {
    const t = {}, ratio = {};
    for (let r = 0; r < ROUNDS; r++) {
      const round = {};
      for (const [name, html] of Object.entries(pages)) {
        const page = await browser.newPage();
        await page.setContent(html);
        await page.evaluate(() => document.fonts.ready);
        const a = process.hrtime.bigint();
        await page.pdf({ format: "A4" });
        round[name] = Number(process.hrtime.bigint() - a) / 1e6;
        (t[name] = t[name] || []).push(round[name]);
        await page.close();
      }
      for (const name of Object.keys(VARIANTS)) (ratio[name] = ratio[name] || []).push(round[name] / round.plain);
    }
    for (const name of Object.keys(pages)) console.log(`chars ${name}: layout and PDF of 2000 EAN-13 ${median(t[name]).toFixed(1)} ms`);
    for (const name of Object.keys(VARIANTS)) {
      console.log(`chars ${name} / plain digits, rounds: ${ratio[name].map((x) => x.toFixed(2)).join(" ")} x`);
      console.log(`chars ${name} / plain digits ${median(ratio[name]).toFixed(2)} x`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
