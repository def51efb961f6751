"use strict";
// What floods of requests cost the host, and whether a save still goes through:
// resident memory above idle while 300 connections announce 40 MiB bodies and
// send a byte now and then (with a wrong Host, and with the right Host but no
// token); the time of a save meanwhile; and the time of a save while 40 PDF
// exports wait (the stand-in browser takes 2 s a run).
// Prints one figure a line: name value unit (target).
// Run as root: node bench/flood.js (it enters a network namespace of its own).
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");

if (!process.env.PELMORA_BENCH_NS) {
  const r = spawnSync("unshare", ["--net", "sh", "-c", `ip link set lo up && ulimit -n 8192 && exec node ${JSON.stringify(__filename)}`], {
    stdio: "inherit", env: Object.assign({}, process.env, { PELMORA_BENCH_NS: "1" }),
  });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost, sleep } = require("../tests/e2e/lib/host");

const print = (name, value, unit, target) =>
  console.log(`${name} ${+value.toFixed(1)} ${unit}${target ? `  (target ${target})` : ""}`);
const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

async function timedSave(host) {
  const t = process.hrtime.bigint();
  const r = await host.api("/api/data", JSON.stringify({ v: 1, designs: [{ kind: "card", name: "x" }], cur: 0 }));
  if (r.status !== 200) throw new Error("save failed: " + r.text);
  return Number(process.hrtime.bigint() - t) / 1e6;
}

async function flood(host, name, headers) {
  const idle = rssKiB(host.proc.pid);
  const socks = [];
  const head = `POST /api/data HTTP/1.1\r\n${Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join("")}Content-Length: 41943040\r\n\r\n`;
  for (let i = 0; i < 300; i++) {
    const s = net.connect({ port: host.port, host: "127.0.0.1", localAddress: "127.0.0.2" });
    s.on("error", () => {});
    s.on("connect", () => s.write(head));
    socks.push(s);
  }
  const ticker = setInterval(() => socks.forEach((s) => { if (!s.destroyed) s.write("x"); }), 1000);
  let peak = 0;
  let save = 0;
  for (let t = 0; t < 12; t++) {
    await sleep(500);
    peak = Math.max(peak, rssKiB(host.proc.pid) - idle);
    if (t === 4) save = await timedSave(host);
  }
  clearInterval(ticker);
  const open = socks.filter((s) => !s.destroyed && s.readyState === "open").length;
  socks.forEach((s) => s.destroy());
  print(`flood_${name}_rss_above_idle`, peak / 1024, "MiB", "< 32");
  print(`flood_${name}_save_during`, save, "ms");
  print(`flood_${name}_connections_still_open_after_6s`, open, "of 300");
  await sleep(3000);
}

async function queuedExports() {
  // A stand-in browser that takes 2 s and writes a plausible PDF.
  const script = 'for a in "$@"; do case "$a" in --print-to-pdf=*) out="${a#--print-to-pdf=}";; esac; done; sleep 2; head -c 2000 /dev/zero > "$out"';
  const host = await startHost({ browser: { script } });
  try {
    await timedSave(host);
    const design = { data: { design: { kind: "card", name: "x" } }, parts: [], name: "x" };
    const exports = [];
    for (let i = 0; i < 40; i++) exports.push(host.api("/api/pdf", design));
    await sleep(1000);
    const saves = [];
    for (let i = 0; i < 5; i++) saves.push(await timedSave(host));
    print("save_while_40_exports_wait_max", Math.max(...saves), "ms", "< 50");
    await Promise.race([Promise.all(exports), sleep(1000)]);
  } finally {
    await host.stop();
  }
}

(async () => {
  const host = await startHost();
  try {
    await timedSave(host);
    await sleep(500);
    print("idle_rss", rssKiB(host.proc.pid) / 1024, "MiB");
    await flood(host, "wrong_host", { Host: `localhost:${host.port}` });
    await flood(host, "no_token", { Host: `127.0.0.1:${host.port}` });
  } finally {
    await host.stop();
  }
  await queuedExports();
})();
