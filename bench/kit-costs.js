"use strict";
// Where the kit page of 2000 name stickers on the 65-up sheet spends its time, part by part
// of the label: the first layout of the whole job in a fresh page (its faces loaded first, as
// the kit page does), the measuring pass (Fit) over the laid-out page, and the PDF write
// (Chromium's print, untagged as the host asks) with its size. Each figure is the median of
// RUNS, for the job as it is and for the same markup with one part taken away or changed,
// so the difference is what that part costs.
// Prints one figure a line: name, value, unit.
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/kit-costs.js'
const fs = require("node:fs");
const path = require("node:path");
const { startHost, launchBrowser } = require("../tests/e2e/lib/host");
const { benchBin } = require("./lib");

const RUNS = Number(process.env.RUNS || 7);
const FIRST = ["נועה", "יוסי", "דוד", "שירה", "רון", "טל", "אור", "גיל"];
const design = {
  kind: "name", sheet: "a65", name: "מדבקות שם", title: "יוסי לוי", sub: "כיתה ג׳", icon: "⭐",
  layout: "center", theme: "royal", border: "round", useList: true,
  list: Array.from({ length: 2000 }, (_, i) => `${FIRST[i % 8]} ${i + 1}`).join("\n"),
};
const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const print = (name, value, unit) => console.log(`${name} ${+value.toFixed(1)} ${unit}`);

// The variants: markup replaced (re → by, on the pages' markup) and a style sheet added.
const SYMBOL = '<span class="ic">⭐</span>';
const LAYOUT = {
  as_is: {},
  no_symbol: { re: SYMBOL },
  symbol_in_a_named_face: { css: ".lb .ic{font-family:'Noto Color Emoji'}" },
  symbol_a_hebrew_letter: { re: "⭐", by: "א" },
  texts_without_flex: { css: ".lb,.lb .tx{display:block!important}" },
  boxes_only: { re: `${SYMBOL}<div class="tx">.*?</div>` },
};
const WRITE = {
  as_is: {},
  no_symbol: { re: SYMBOL },
  symbol_a_hebrew_letter: { re: "⭐", by: "א" },
  border_thin: { re: "B-round", by: "B-thin" },
  border_none: { re: "B-round", by: "B-none" },
  round_corners_without_outline: { css: ".B-round{outline:none}" },
};
const variant = (markup, v) => (v.re ? markup.replace(new RegExp(v.re, "g"), v.by || "") : markup);

(async () => {
  const bin = benchBin();
  const host = await startHost({ browser: "real", env: { PATH: bin } });
  const browser = await launchBrowser();
  try {
    const r = await host.api("/api/pdf", { name: "bench", data: { design }, parts: [] });
    if (r.status !== 200) throw new Error(r.text);
    const kit = fs.readFileSync(path.join(bin, "addresses"), "utf8").trim().split("\n")
      .filter((a) => a.startsWith("http")).pop();
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(kit);
    await page.waitForFunction(() => document.querySelector(".pg"));
    const css = await page.evaluate(() => document.getElementById("kitcss").textContent);
    const markup = await page.evaluate(() => document.body.innerHTML.replace(/<script[\s\S]*?<\/script>/g, ""));

    // The measuring pass alone, over the laid-out page (no size to search: reads only).
    const fit = [];
    for (let i = 0; i < RUNS; i++) {
      fit.push(await page.evaluate(() => {
        const t = performance.now();
        window.Pelmora.Fit.run(document);
        return performance.now() - t;
      }));
    }
    print("kit_fit_2000_a65", median(fit), "ms");

    // First layouts: a fresh page of the kit's own address each time, its faces loaded,
    // then the markup put in and laid out.
    let served = "";
    await context.route("**/kit-costs*", (route) =>
      route.fulfill({ contentType: "text/html; charset=utf-8", body: served }));
    const origin = new URL(kit).origin;
    const layout = {};
    for (let run = 0; run < RUNS; run++) {
      for (const [name, v] of Object.entries(LAYOUT)) {
        served = `<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>${css}${v.css || ""}</style>` +
          `</head><body><script>var H=${JSON.stringify(variant(markup, v))};` +
          "Promise.all(['400','700','800'].map(function(w){return document.fonts.load(w+' 16px Heebo','\\u05d0a');}))" +
          ".then(function(){var t=performance.now();document.body.innerHTML=H;document.body.offsetHeight;" +
          "window.took=performance.now()-t;});</script></body></html>";
        const p = await context.newPage();
        await p.goto(`${origin}/kit-costs?${run}-${name}`);
        await p.waitForFunction(() => window.took !== undefined);
        (layout[name] = layout[name] || []).push(await p.evaluate(() => window.took));
        await p.close();
      }
    }
    for (const [name, t] of Object.entries(layout)) print(`kit_first_layout_${name}`, median(t), "ms");

    // The PDF write of each variant, in the kit page itself.
    await page.evaluate(() => document.head.appendChild(Object.assign(document.createElement("style"), { id: "variant" })));
    const write = {}, size = {};
    for (let run = 0; run < RUNS; run++) {
      for (const [name, v] of Object.entries(WRITE)) {
        await page.evaluate(([extra, body]) => {
          document.getElementById("variant").textContent = extra;
          document.body.innerHTML = body;
          return document.body.offsetHeight;
        }, [v.css || "", variant(markup, v)]);
        const t = process.hrtime.bigint();
        const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true, tagged: false });
        (write[name] = write[name] || []).push(Number(process.hrtime.bigint() - t) / 1e6);
        size[name] = pdf.length / 1024;
      }
    }
    for (const name of Object.keys(WRITE)) {
      print(`kit_pdf_write_${name}`, median(write[name]), "ms");
      print(`kit_pdf_write_${name}_size`, size[name], "KB");
    }
  } finally {
    await browser.close();
    await host.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
