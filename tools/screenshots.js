"use strict";
// Writes the README's pictures into docs/ (run by tools/screenshots, which
// builds the host and gives it a network of its own).
const fs = require("node:fs");
const path = require("node:path");
const { editorShots, aboutShots, sizeShots } = require("../tests/e2e/fixtures/shots");

const DOCS = path.join(__dirname, "..", "docs");

async function main() {
  fs.mkdirSync(DOCS, { recursive: true });
  const write = (name, png) => {
    fs.writeFileSync(path.join(DOCS, name), png);
    console.log("docs/" + name);
  };
  const errors = [...await editorShots(write), ...await aboutShots(write), ...await sizeShots(write)];
  if (errors.length) throw new Error("page errors: " + errors.join("; "));
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
