"use strict";
// Labels as templates: three fields and an EAN-13 on every label.
//   - keystroke to redrawn preview on a 2000-row list (the second line's fields retyped);
//   - kitParts for 20,000 labels: every row its own product and code, and a list of 40
//     products printed 500 times each;
//   - the PDF of 2000 such labels through the host, against the same labels without a code:
//     time and size.
// Prints one figure a line: name, median, unit (with the target where there is one).
// ONLY=pdf measures the PDF alone. Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/templates.js'
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { startHost } = require("../tests/e2e/lib/host");
const { designOf, docOf } = require("../tests/e2e/fixtures/editor");
const { benchBin, keystrokes, median, say } = require("./lib");

const RUNS = Number(process.env.RUNS || 3);

function ean(i) {
  return "729" + String(100000000 + i * 37).slice(-9);
}
function products(n) {
  const rows = ["שם\tמשקל\tמחיר\tברקוד"];
  for (let i = 0; i < n; i++) rows.push(`מוצר ${i + 1}\t${100 + (i % 400)} גרם\t${10 + (i % 90)}.90 ₪\t${ean(i)}`);
  return rows.join("\n");
}
const FIELDS = { useList: true, head: true, title: "«שם»", sub: "«משקל» · «מחיר»", lines: "", phone: "", extra: "",
  bcKind: "ean13", bc: "«ברקוד»", bcPos: "line", bcHeight: 8 };

function time(f, runs) {
  for (let i = 0; i < 3; i++) f();
  const t = [];
  for (let i = 0; i < runs; i++) {
    const a = process.hrtime.bigint();
    f();
    t.push(Number(process.hrtime.bigint() - a) / 1e6);
  }
  return median(t);
}

async function main() {
  const Core = (await import(pathToFileURL(path.join(__dirname, "..", "web", "core.js")).href)).default;
  const product = (extra) => Object.assign(Core.sample("product"), FIELDS, extra);

  if (process.env.ONLY !== "pdf") {
    const distinct = product({ list: products(20000) });
    const repeated = product({ list: products(40), each: 500 });
    for (const [name, d] of [["kitparts 20000 labels, 3 fields + EAN-13, every row its own", distinct],
      ["kitparts 20000 labels, 3 fields + EAN-13, 40 products x 500", repeated],
      ["kitparts 20000 labels, 3 fields, no barcode", Object.assign({}, distinct, { bcKind: "none" })]]) {
      const k = Core.kitParts({ design: d });
      say(name, time(() => Core.kitParts({ design: d }), 11), "ms  (target 250)");
      say(name + ": labels", k.count, "");
    }

    await keystrokes(docOf([designOf(Object.assign({ id: "t", kind: "product", sheet: "a21", list: products(2000) }, FIELDS))]),
      "a21, 2000 rows, 3 fields + EAN-13", "#fSub", { typed: (n) => "«משקל» · «מחיר» " + n });
  }

  const bin = benchBin();
  const host = await startHost({ browser: "real", env: { PATH: bin } });
  try {
    // Each run with the code is paired with one without, right after it, so that the
    // machine's load weighs on both alike: the ratio is the median of the pairs' ratios.
    const designs = { with: product({ list: products(2000) }), without: product({ list: products(2000), bcKind: "none" }) };
    // One export of each first: the browser kept between exports starts with the first one.
    // Within a pair the order alternates, so that neither always follows the other.
    for (const name of ["with", "without"]) {
      const r = await host.api("/api/pdf", { name: "bench", data: { design: designs[name] }, parts: [] });
      if (r.status !== 200) throw new Error(r.text);
      fs.rmSync(r.json.path, { force: true });
    }
    const t = { with: [], without: [] }, size = { with: [], without: [] }, pairs = [];
    for (let i = 0; i < RUNS; i++) {
      for (const name of i % 2 ? ["without", "with"] : ["with", "without"]) {
        const a = process.hrtime.bigint();
        const r = await host.api("/api/pdf", { name: "bench", data: { design: designs[name] }, parts: [] });
        t[name].push(Number(process.hrtime.bigint() - a) / 1e6);
        if (r.status !== 200) throw new Error(r.text);
        size[name].push(fs.statSync(r.json.path).size / 1024);
        fs.rmSync(r.json.path, { force: true });
      }
      pairs.push(t.with[i] / t.without[i]);
    }
    for (const name of ["with", "without"]) {
      const label = name === "with" ? "with EAN-13" : "without barcode";
      say(`pdf 2000 labels ${label}`, median(t[name]), "ms");
      say(`pdf 2000 labels ${label}: size`, median(size[name]), "KiB");
    }
    say("pdf 2000 labels: time with / without barcode, pairs", pairs.map((x) => x.toFixed(2)).join(" "), "x");
    say("pdf 2000 labels: time with / without barcode", median(pairs), "x  (target 1.3)");
    say("pdf 2000 labels: size with / without barcode", median(size.with) / median(size.without), "x  (target 1.5)");
  } finally {
    await host.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
