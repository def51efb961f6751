// Measures saving and reading a 10 MB data document through the real host, and
// the same bytes written and flushed by dd on the same disk as the baseline;
// then the pieces inside the host (storage_bench). The HTTP client is curl, so
// that the figures are the host's and the transfer's, not a client's parsing.
// Prints one figure a line: name value unit [ratio to baseline].
// Run as root: node bench/storage.js (it enters a network namespace of its own).
"use strict";
const { spawnSync, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

if (!process.env.PELMORA_BENCH_NS) {
  const r = spawnSync("unshare", ["--net", "sh", "-c", `ip link set lo up && exec node ${JSON.stringify(__filename)}`], {
    stdio: "inherit", env: Object.assign({}, process.env, { PELMORA_BENCH_NS: "1" }),
  });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost, configDir } = require("../tests/e2e/lib/host");

const RUNS = 21;
const BUILD = path.join(__dirname, "..", "build", "linux");
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A 10 MB document shaped like the editor's: many designs with texts and numbers.
function bigDocument(seed) {
  const designs = [];
  let size = 0;
  for (let i = 0; size < 10 * 1000 * 1000; i++) {
    const d = `{"kind":"card","name":"עיצוב ${seed}-${i}","lines":["שם","טלפון 050-0000000","${"x".repeat(400)}"],"w":85.5,"h":54,"pad":1.50}`;
    size += Buffer.byteLength(d) + 1;
    designs.push(d);
  }
  return `{"v":1,"cur":0,"designs":[${designs.join(",")}]}`;
}

(async () => {
  execFileSync("cmake", ["--build", BUILD, "--target", "Pelmora", "storage_bench"], { stdio: "ignore" });
  const host = await startHost({ browser: "none" });
  try {
    const dir = path.join(host.home, "bench");
    fs.mkdirSync(dir);
    const docs = [0, 1].map((i) => {
      const f = path.join(dir, `doc${i}.json`);
      fs.writeFileSync(f, bigDocument(i));
      return f;
    });
    const noop = path.join(dir, "string.json");
    fs.writeFileSync(noop, JSON.stringify("x".repeat(10 * 1000 * 1000)));
    const curl = (...args) => {
      const out = execFileSync("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code} %{time_total}",
        "-H", `X-Token: ${host.token}`, "-H", "Expect:", ...args]).toString().split(" ");
      if (out[0] !== "200" && out[0] !== "400") throw new Error(`curl: ${out[0]}`);
      return Number(out[1]) * 1000;
    };
    const post = (route, file) => curl("--data-binary", `@${file}`, host.base + route);

    // The first save of the day also writes the backup; measured on its own.
    const first = post("/api/data", docs[0]);
    const saves = [], dd = [], transfer = [], states = [];
    const target = configDir(host.home, "dd-target");
    for (let i = 0; i < RUNS; i++) {
      saves.push(post("/api/data", docs[i % 2]));
      const t0 = process.hrtime.bigint();
      execFileSync("dd", [`if=${docs[i % 2]}`, `of=${target}`, "bs=1M", "conv=fsync"], { stdio: "ignore" });
      dd.push(Number(process.hrtime.bigint() - t0) / 1e6);
      // The same size through the envelope to a route that writes nothing.
      transfer.push(post("/api/backupread", noop));
      states.push(curl(host.base + "/api/state"));
    }
    const base = median(dd);
    const save = median(saves);
    console.log(`storage_document_size ${(fs.statSync(docs[0]).size / 1e6).toFixed(2)} MB`);
    console.log(`storage_dd_fsync_10mb ${base.toFixed(1)} ms`);
    console.log(`storage_data_save_10mb ${save.toFixed(1)} ms ${(save / base).toFixed(2)}x`);
    console.log(`storage_data_first_save_10mb ${first.toFixed(1)} ms ${(first / base).toFixed(2)}x`);
    console.log(`storage_post_10mb_no_write ${median(transfer).toFixed(1)} ms`);
    console.log(`storage_state_10mb ${median(states).toFixed(1)} ms`);
  } finally {
    await host.stop();
  }
  process.stdout.write(execFileSync(path.join(BUILD, "storage_bench")));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
