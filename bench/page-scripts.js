// How a page's scripts reach it: the kit page with its script as the build bundles it,
// inline (as the host serves it), against the same modules fetched natively as ES modules
// over HTTP from a fresh profile (as the PDF export's headless browser would fetch them),
// with and without modulepreload. A local Node server stands in for the host.
// Prints one figure a line: name value unit. Usage: node bench/page-scripts.js [runs] (default 15).
"use strict";
const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { bundle } = require("../tools/bundle.js");
const { CHROMIUM } = require("./lib");

const ROOT = path.join(__dirname, "..");
const Core = require("../web/core.js").default;
const RUNS = Number(process.argv[2]) || 15;

// A job of 2000 name stickers (31 pages), as the PDF bench prints.
const rows = Array.from({ length: 2000 }, (_, i) => "שם " + (i + 1)).join("\n");
const job = JSON.stringify({ design: Object.assign(Core.sample("name"), { useList: true, list: rows }) });

// The modules the kit page imports, along its imports.
function graph(entry) {
  const seen = [];
  (function walk(f) {
    if (seen.includes(f)) return;
    seen.push(f);
    for (const m of fs.readFileSync(path.join(ROOT, f), "utf8").matchAll(/^import .*?from "(\.[^"]+)";$/gm)) {
      walk(path.normalize(path.join(path.dirname(f), m[1])));
    }
  })(entry);
  return seen;
}
const modules = graph("web/kit.js");
const head = '<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style id="kitcss"></style></head><body>';
const config = "<script>var CONFIG = { data: " + job + ", parts: null };</script>";
const native = '<script type="module" src="/web/kit.js"></script></body></html>';
const pages = {
  inline: head + config + "<script>\n" + bundle("kit") + "\n</script></body></html>",
  native: head + config + native,
  preload: head.replace("</head>", modules.map((m) => `<link rel="modulepreload" href="/${m}">`).join("") + "</head>") +
    config + native,
};

function serve(req, res) {
  const u = req.url.split("?")[0];
  const page = pages[u.slice(1)];
  if (page) {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
    return res.end(page);
  }
  if (!modules.includes(u.slice(1))) {
    res.writeHead(404);
    return res.end();
  }
  let src = fs.readFileSync(path.join(ROOT, u), "utf8");
  // The encoder's build for every loader, as a module.
  if (u.includes("node_modules")) src = "var module = { exports: {} };\n" + src + "\nexport default module.exports;";
  res.writeHead(200, { "content-type": "text/javascript; charset=utf-8", "cache-control": "max-age=31536000, immutable" });
  res.end(src);
}

const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];

(async () => {
  const server = http.createServer(serve);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const base = "http://127.0.0.1:" + server.address().port + "/";
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
  try {
    const times = Object.fromEntries(Object.keys(pages).map((k) => [k, []]));
    for (let i = 0; i < RUNS; i++) {
      for (const kind of Object.keys(pages)) {
        const context = await browser.newContext();
        const page = await context.newPage();
        await page.goto(base + kind + "?job=x");
        await page.waitForFunction(() => document.querySelector(".pg"));
        // Module scripts run before DOMContentLoaded, as the inline script does.
        times[kind].push(await page.evaluate(() => performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd));
        await context.close();
      }
    }
    for (const [kind, t] of Object.entries(times)) console.log(`kit_scripts_run_${kind} ${median(t).toFixed(1)} ms`);
    console.log(`kit_modules_fetched_native ${modules.length} files`);
    console.log(`kit_page_inline ${(Buffer.byteLength(pages.inline) / 1024).toFixed(1)} KB`);
  } finally {
    await browser.close();
    server.close();
  }
})();
