// Measures /api/news answered from the feed cache on the real binary, over HTTP.
// Run it with no network (the first call then fails at once and is cached):
//   unshare --net sh -c 'ip link set lo up && node bench/news_bench.js'
// Prints one figure a line: name value unit.
"use strict";
const { startHost } = require("../tests/e2e/lib/host");

const RUNS = 2000;

// Sorted times of RUNS sequential calls, in microseconds, after a warm-up.
async function measure(call) {
  for (let i = 0; i < 50; i++) await call();
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const t = process.hrtime.bigint();
    await call();
    times.push(Number(process.hrtime.bigint() - t) / 1e3);
  }
  times.sort((a, b) => a - b);
  return { at: (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))] };
}

(async () => {
  const host = await startHost();
  try {
    const t = process.hrtime.bigint();
    const first = await host.api("/api/news");
    const firstMs = Number(process.hrtime.bigint() - t) / 1e6;
    if (first.status !== 200) throw new Error("news failed: " + first.text);
    // Baseline: the heartbeat, the cheapest request the host answers.
    const alive = await measure(() => host.request({ path: "/alive" }));
    const news = await measure(() => host.api("/api/news"));
    console.log(`news_first_call_fetch ${firstMs.toFixed(2)} ms`);
    for (const q of [0.5, 0.99]) {
      const name = q === 0.5 ? "median" : "p99";
      const ratio = (news.at(q) / alive.at(q)).toFixed(2);
      console.log(`news_cached_${name} ${news.at(q).toFixed(0)} us (alive ${alive.at(q).toFixed(0)} us, ratio ${ratio})`);
    }
  } finally {
    await host.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
