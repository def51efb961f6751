// The host's table of the codes' faces: their families and the digit each of their
// characters draws, from web/barfont.js, as a C++ source the PDF export links.
// `node tools/barcode_text.js OUT.cpp`
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

async function main() {
  const F = await import(pathToFileURL(path.join(__dirname, "..", "web", "barfont.js")).href);
  const families = Object.values(F.FACES).map((f) => JSON.stringify(f.family)).join(", ");
  const table = F.digitTable().map(([c, d]) => "{0x" + c.toString(16) + ", 0x" + d.toString(16) + "}").join(", ");
  const out = `// Generated from web/barfont.js at build time. Do not edit.
#include "app/barcode_text.h"

#include <string>

namespace app {

const pdf::FontText& barcodeFontText() {
  static const pdf::FontText text = [] {
    pdf::FontText t;
    for (const char* family : {${families}})
      for (int tall = 1; tall <= ${F.MAX_BARS}; ++tall) t.fonts.insert(family + std::to_string(tall));
    t.text = {${table}};
    return t;
  }();
  return text;
}

}  // namespace app
`;
  const file = process.argv[2];
  fs.mkdirSync(path.dirname(file), { recursive: true });
  // Written only when it changes, so that a build with the same faces compiles nothing again.
  if (!fs.existsSync(file) || fs.readFileSync(file, "utf8") !== out) fs.writeFileSync(file, out);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
