// The catalogue of the makers' sheets is what tools/sheet-catalogue.mjs writes from gLabels'
// template database, where that database is installed.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const ROOT = path.join(__dirname, "..", "..");
const TEMPLATES = "/usr/share/libglabels-3.0/templates";

test("the committed catalogue is the tool's output, and the tool counts what it left out", { skip: !fs.existsSync(TEMPLATES) && "gLabels' templates are not installed" }, () => {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "pelmora-cat-")), "sheetcatalogue.js");
  fs.copyFileSync(path.join(ROOT, "web", "sheetcatalogue.js"), out);
  const said = execFileSync(process.execPath, [path.join(ROOT, "tools", "sheet-catalogue.mjs"), TEMPLATES, out], { encoding: "utf8" });
  assert.equal(fs.readFileSync(out, "utf8"), fs.readFileSync(path.join(ROOT, "web", "sheetcatalogue.js"), "utf8"));
  assert.match(said, /^left out: .*shape \d+/m);
  // Written afresh, without the keys of an earlier catalogue, the keys come out the same.
  fs.rmSync(out);
  execFileSync(process.execPath, [path.join(ROOT, "tools", "sheet-catalogue.mjs"), TEMPLATES, out], { encoding: "utf8" });
  assert.equal(fs.readFileSync(out, "utf8"), fs.readFileSync(path.join(ROOT, "web", "sheetcatalogue.js"), "utf8"));
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
});

test("a key of an earlier catalogue stays with its sheet when the sheet's first code changes", { skip: !fs.existsSync(TEMPLATES) && "gLabels' templates are not installed" }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pelmora-cat-"));
  const out = path.join(dir, "sheetcatalogue.js");
  const text = fs.readFileSync(path.join(ROOT, "web", "sheetcatalogue.js"), "utf8");
  // A design saved with the key "g-old-name" for the sheet of Herma 4677.
  fs.writeFileSync(out, text.replace(/\["g-herma-4103", "/, '["g-old-name", "'));
  execFileSync(process.execPath, [path.join(ROOT, "tools", "sheet-catalogue.mjs"), TEMPLATES, out], { encoding: "utf8" });
  const again = fs.readFileSync(out, "utf8");
  assert.match(again, /\["g-old-name", "Herma 4103\|[^"]*Herma 4677/);
  assert.doesNotMatch(again, /"g-herma-4103"/);
  fs.rmSync(dir, { recursive: true, force: true });
});
