// Measures page composition: median time of kitParts for the two largest jobs.
// Prints one figure a line: name value unit.
"use strict";
const path = require("path");

const Core = require(path.join(__dirname, "..", "web", "core.js")).default;

function median(f, runs) {
  for (let i = 0; i < 5; i++) f(); // warm up
  const t = [];
  for (let i = 0; i < runs; i++) {
    const a = process.hrtime.bigint();
    f();
    t.push(Number(process.hrtime.bigint() - a) / 1e6);
  }
  t.sort((x, y) => x - y);
  return t[Math.floor(t.length / 2)];
}

const names = Array.from({ length: 2000 }, (_, i) => `דן${i + 1},ג׳`).join("\n"); // within the list limit of 20,000
const list = Object.assign(Core.sample("name"), { useList: true, list: names });
const copies = Object.assign(Core.sample("card"), { copies: 2000 });

const jobs = [
  ["kitparts_list2000_a65", { design: list }],
  ["kitparts_copies2000_bc10", { design: copies }],
  ["kitparts_preview_list2000_a65", { design: list, first: true }],
];
for (const [name, job] of jobs) {
  const k = Core.kitParts(job);
  const ms = median(() => Core.kitParts(job), 41);
  console.log(`${name} ${ms.toFixed(2)} ms`);
  console.log(`${name}_pages ${k.pages} pages`);
  console.log(`${name}_body ${(Buffer.byteLength(k.body) / 1024).toFixed(0)} KiB`);
}
