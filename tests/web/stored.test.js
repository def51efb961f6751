// Documents saved by the version before fields, styles and barcodes print the same texts:
// the fixture holds such a document (every kind's sample, lists by the plain rule and by a
// mapping, texts with « » that name no column) and the texts of every label it printed.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();
const FIXTURE = JSON.parse(fs.readFileSync(path.join(__dirname, "fixtures", "stored-documents.json"), "utf8"));
const ENT = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'" };

// The texts of each label of a composed body: every title, second, further and contact line.
function labelTexts(body) {
  const un = (t) => t.replace(/<br>/g, "\n").replace(/<[^>]*>/g, "").replace(/&(amp|lt|gt|quot|#39);/g, (m, k) => ENT[k]);
  return body.split('<div class="cr"').join('<div class="lb').split('<div class="lb').slice(1).map((s) => {
    const out = [];
    for (const m of s.matchAll(/<(b|i|p|u)\b[^>]*>([\s\S]*?)<\/\1>/g)) out.push(m[1] + ":" + un(m[2]));
    return out;
  }).filter((t) => t.length);
}

test("a stored document reads unchanged and prints the texts it printed", () => {
  const doc = Core.normalize(FIXTURE.document);
  doc.designs.forEach((d, i) => {
    for (const k of ["title", "sub", "lines", "phone", "extra", "list", "map", "qr", "qrCol", "each", "head"])
      assert.deepEqual(plain(d[k]), FIXTURE.document.designs[i][k], d.name + " " + k);
    assert.deepEqual(labelTexts(Core.kitParts({ design: d }).body), FIXTURE.texts[i], d.name);
  });
});
