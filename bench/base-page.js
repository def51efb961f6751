// The main page as the real host serves it: its transfer size, and the time from
// navigation to the first-run terms being on screen in headless Chromium.
// Prints one figure a line: name value unit. Run as root: node bench/base-page.js [runs] (default 20).
"use strict";
const { spawnSync } = require("node:child_process");

if (!process.env.PELMORA_BENCH_NS) {
  const r = spawnSync("unshare", ["--net", "sh", "-c", `ip link set lo up && exec node ${JSON.stringify(__filename)} ${process.argv.slice(2).join(" ")}`], {
    stdio: "inherit", env: Object.assign({}, process.env, { PELMORA_BENCH_NS: "1" }),
  });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost, launchBrowser } = require("../tests/e2e/lib/host");

const RUNS = Number(process.argv[2]) || 20;

// Notes the moment (ms since navigation start) the About dialog loses its hidden attribute.
function watchTerms() {
  new MutationObserver((_, obs) => {
    const about = document.getElementById("about");
    if (about && !about.hidden) {
      window.__termsAt = performance.now();
      obs.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["hidden"] });
}

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], min: s[0], max: s[s.length - 1] };
}

(async () => {
  const host = await startHost({ browser: "stub" });
  const browser = await launchBrowser();
  try {
    const times = [];
    let transfer = 0;
    let body = 0;
    for (let i = 0; i < RUNS; i++) {
      // A home without prefs.json each time would need a new host; the terms
      // show as long as nobody accepts them, so one host serves every run.
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.addInitScript(watchTerms);
      const res = await page.goto(host.base + "/");
      await page.waitForSelector("#about:not([hidden])");
      times.push(await page.evaluate(() => window.__termsAt));
      if (i === 0) {
        const sizes = await res.request().sizes();
        transfer = sizes.responseHeadersSize + sizes.responseBodySize;
        body = (await res.body()).length;
      }
      await context.close();
    }
    const t = stats(times);
    console.log(`main page transfer ${transfer} bytes`);
    console.log(`main page body ${body} bytes`);
    console.log(`navigation to terms visible (median of ${RUNS}) ${t.median.toFixed(1)} ms`);
    console.log(`navigation to terms visible (min) ${t.min.toFixed(1)} ms`);
    console.log(`navigation to terms visible (max) ${t.max.toFixed(1)} ms`);
  } finally {
    await browser.close();
    await host.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
