// The pages' scripts: each page's modules (from its entry in web/ along its imports)
// bundled into one classic script by esbuild, as the build embeds them and the tests run
// them. `node tools/bundle.js OUTDIR` writes NAME.bundle.js for every page into OUTDIR.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const esbuild = require("esbuild");

const WEB = path.join(__dirname, "..", "web");
// The entries: the editor window, the kit page (print and PDF) and the editor's list worker.
const PAGES = ["editor", "kit", "listworker"];

// The script of one page, as text.
function bundle(page) {
  const r = esbuild.buildSync({
    entryPoints: [path.join(WEB, page + ".js")],
    // The modules are named from the top of the repository, wherever the build runs.
    absWorkingDir: path.join(__dirname, ".."),
    bundle: true,
    format: "iife",
    charset: "utf8",
    // Modules are strict code; the bundle, a classic script, says so.
    banner: { js: '"use strict";' },
    write: false,
    logLevel: "silent",
  });
  if (r.warnings.length) throw new Error(page + ": " + r.warnings.map((w) => w.text).join("; "));
  // esbuild marks its own helper calls for minifiers; the page has no use for the marks,
  // and they would read as placeholders of the host's.
  return r.outputFiles[0].text.replace(/\/\* @__PURE__ \*\/ /g, "");
}

if (require.main === module) {
  const out = process.argv[2];
  if (!out) {
    console.error("usage: node tools/bundle.js OUTDIR");
    process.exit(2);
  }
  fs.mkdirSync(out, { recursive: true });
  try {
    for (const page of PAGES) fs.writeFileSync(path.join(out, page + ".bundle.js"), bundle(page));
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}

module.exports = { PAGES, bundle };
