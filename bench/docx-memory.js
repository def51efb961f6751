"use strict";
// What a Word export costs the host in memory: a merge list saved as a Word
// table (the editor's request shape: a title, a line, a table of three columns
// with a header row) of about 28 MiB and 36 MiB, one request at a time, and 8
// requests of 28 MiB at once. For each: the request's size, the peak resident
// memory of the host above its idle figure (VmHWM of /proc/<pid>/status, reset
// through clear_refs before the request, and VmRSS sampled every 5 ms), the
// ratio of the two and the time until the reply; the same for 28 MiB of
// pictures.
// Prints one figure a line: name value unit (target).
// Run as root: node bench/docx-memory.js (it enters a network namespace of its own).
// PELMORA_EXE=path measures another build of the host.
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");

if (!process.env.PELMORA_BENCH_NS) {
  const r = spawnSync("unshare", ["--net", "sh", "-c", `ip link set lo up && exec node ${JSON.stringify(__filename)}`], {
    stdio: "inherit", env: Object.assign({}, process.env, { PELMORA_BENCH_NS: "1" }),
  });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost, sleep } = require("../tests/e2e/lib/host");

const MiB = 1024 * 1024;
const print = (name, value, unit, target) =>
  console.log(`${name} ${+value.toFixed(2)} ${unit}${target ? `  (target ${target})` : ""}`);
const status = (pid, key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;

const FIRST = ["אברהם", "שרה", "יצחק", "רבקה", "יעקב", "רחל", "לאה", "יוסף", "מרים", "דוד"];
const LAST = ["כהן", "לוי", "מזרחי", "פרץ", "ביטון", "אזולאי", "פרידמן", "שפירא"];
const CITY = ["ירושלים", "תל אביב-יפו", "חיפה", "באר שבע", "פתח תקווה", "נתניה", "אשדוד"];

// The body the editor sends for a list of `rows` addresses: a name with a
// title, and three lines of address.
function listRequest(rows) {
  const cell = (text, b) => ({ paras: [[b ? { text, b } : { text }]] });
  const table = [[cell("שם", true), cell("כתובת", true)]];
  for (let i = 0; i < rows; i++) {
    table.push([
      cell(`${FIRST[i % FIRST.length]} ${LAST[(i * 7) % LAST.length]}, מנהל/ת חשבונות ${i}`),
      cell(`רחוב הרצל ${1 + (i % 180)}, כניסה ב, דירה ${1 + (i % 23)}\nקומה ${i % 9}, ליד המרכז המסחרי\n` +
        `${CITY[(i * 3) % CITY.length]} ${1000000 + i}`),
    ]);
  }
  return Buffer.from(JSON.stringify({
    name: "רשימה",
    doc: {
      title: "רשימה", credit: "נוצר בתוכנת Pelmora",
      blocks: [{ t: "h1", runs: [{ text: "רשימה" }] }, { t: "p", runs: [{ text: `${rows} שורות` }] },
        { t: "table", head: true, rows: table }],
    },
  }));
}

// A request of about 28 MiB of pictures: 28 of 1 MiB in Base64 each (random
// bytes, which is what a photo looks like to the compressor).
function pictureRequest() {
  const crypto = require("node:crypto");
  const runs = Array.from({ length: 28 }, () =>
    ({ img: "data:image/jpeg;base64," + crypto.randomBytes(786432).toString("base64"), w: 200 }));
  return Buffer.from(JSON.stringify({ name: "תמונות", doc: { blocks: [{ t: "p", runs }] } }));
}

// A request of at least `bytes`, from the size of a small one.
function requestOf(bytes) {
  const probe = listRequest(1000).length;
  return listRequest(Math.ceil((bytes / probe) * 1000));
}

// Runs `send` against a fresh host; its peak resident memory above idle.
async function measure(send) {
  const host = await startHost({ browser: "stub" });
  try {
    await host.api("/api/ping");
    await sleep(300);
    const pid = host.proc.pid;
    const idle = status(pid, "VmRSS");
    fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
    let sampled = 0;
    const sampler = setInterval(() => { sampled = Math.max(sampled, status(pid, "VmRSS")); }, 5);
    const t = process.hrtime.bigint();
    const replies = await send(host);
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    clearInterval(sampler);
    const hwm = Math.max(status(pid, "VmHWM"), sampled);
    const refused = replies.filter((r) => r.status !== 200).length;
    const file = refused ? 0 : fs.statSync(replies[0].json.path).size;
    return { idle, peak: hwm - idle, ms, file, refused };
  } finally {
    await host.stop();
  }
}

(async () => {
  const sizes = [["28mib", 28 * MiB], ["36mib", 36 * MiB]];
  const bodies = {};
  for (const [name, bytes] of sizes) {
    const body = (bodies[name] = requestOf(bytes));
    const m = await measure(async (host) => [await host.api("/api/docx", body)]);
    print(`docx_${name}_request`, body.length / MiB, "MiB");
    print(`docx_${name}_idle_rss`, m.idle / MiB, "MiB");
    print(`docx_${name}_peak_above_idle`, m.peak / MiB, "MiB");
    print(`docx_${name}_peak_ratio`, m.peak / body.length, "x request", "<= 4");
    print(`docx_${name}_time`, m.ms, "ms");
    print(`docx_${name}_file`, m.file / MiB, "MiB");
    if (m.refused) print(`docx_${name}_refused`, m.refused, "of 1");
  }
  const pictures = pictureRequest();
  const p = await measure(async (host) => [await host.api("/api/docx", pictures)]);
  print("docx_pictures_request", pictures.length / MiB, "MiB");
  print("docx_pictures_peak_above_idle", p.peak / MiB, "MiB");
  print("docx_pictures_peak_ratio", p.peak / pictures.length, "x request", "<= 4");
  print("docx_pictures_time", p.ms, "ms");
  const body = bodies["28mib"];
  const m = await measure((host) => Promise.all(Array.from({ length: 8 }, () => host.api("/api/docx", body))));
  print("docx_8x28mib_parallel_requests", (8 * body.length) / MiB, "MiB");
  print("docx_8x28mib_parallel_peak_above_idle", m.peak / MiB, "MiB");
  print("docx_8x28mib_parallel_peak_ratio", m.peak / body.length, "x one request");
  print("docx_8x28mib_parallel_time", m.ms, "ms");
  if (m.refused) print("docx_8x28mib_parallel_refused", m.refused, "of 8");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
