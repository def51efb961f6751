"use strict";
// The automatic size's cost per label: measuring and sizing every label of a 2000-label
// list on a65 (rows of very different lengths) in the kit page, and the first page as
// the editor's preview measures it, with the automatic size on and off (off still
// measures, for the overflow marks). Prints one figure a line: name value unit.
// Run as root in a network namespace of its own (the host's port is fixed):
//   unshare --net sh -c 'ip link set lo up && node bench/autosize.js'
const { startHost, launchBrowser } = require("../tests/e2e/lib/host");
const { Core, kitAddress, gotoKit } = require("../tests/e2e/kitpdf");

const RUNS = Number(process.env.RUNS || 5);
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const print = (name, value, unit) => console.log(`${name} ${value} ${unit}`);

// Short names and, every twelfth row, one that does not fit at the design's size (160 %),
// within the 20,000 characters a list keeps.
const rows = Array.from({ length: 2000 }, (_, i) => (i % 12 === 2 ? "בית הספר היסודי הממלכתי בשכונת רמת אלחנן" : "דן" + i)).join("\n");

async function main() {
  const host = await startHost({ browser: "stub" });
  const browser = await launchBrowser();
  try {
    for (const autoSize of [false, true]) {
      const design = Object.assign(Core.sample("name"), { useList: true, list: rows, autoSize, size: 160 });
      const mode = autoSize ? "on" : "off";
      for (const [where, data] of [["kit", { design }], ["preview", { design, first: true }]]) {
        const page = await browser.newPage();
        await gotoKit(page, await kitAddress(host, data));
        const r = await page.evaluate((runs) => {
          const over = () => document.querySelectorAll(".lb.ov").length;
          const times = [];
          for (let i = 0; i < runs; i++) {
            const t = performance.now();
            Pelmora.Fit.run(document);
            times.push(performance.now() - t);
          }
          return { times, labels: document.querySelectorAll(".lb").length, over: over() };
        }, RUNS);
        await page.close();
        const ms = median(r.times);
        print(`autosize_${where}_${mode}_total`, ms.toFixed(1), `ms (${r.labels} labels, ${r.over} still over)`);
        print(`autosize_${where}_${mode}_per_label`, ((ms * 1000) / r.labels).toFixed(1), "us");
      }
    }
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
