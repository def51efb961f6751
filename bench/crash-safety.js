// Kills the host with SIGKILL at random moments while large saves stream in,
// round after round on the same home, and checks after each kill that data.json,
// draft.json and the backups are each one whole document that was sent.
// Prints one figure a line: name value unit. Not a test: it takes minutes.
// Run as root: node bench/crash-safety.js [rounds] (default 200).
"use strict";
const { spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

if (!process.env.PELMORA_BENCH_NS) {
  const r = spawnSync("unshare", ["--net", "sh", "-c", `ip link set lo up && exec node ${JSON.stringify(__filename)} ${process.argv.slice(2).join(" ")}`], {
    stdio: "inherit", env: Object.assign({}, process.env, { PELMORA_BENCH_NS: "1" }),
  });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost, tmpDir, portFree, configDir } = require("../tests/e2e/lib/host");

const ROUNDS = Number(process.argv[2]) || 200;
const WRITERS = 4;
const sha = (b) => crypto.createHash("sha1").update(b).digest("hex");
const sent = new Set();

// A distinct document of 1 to 8 MB.
function documentFor(round, writer, n) {
  const size = 1e6 + crypto.randomInt(7e6);
  const head = `{"v":1,"round":${round},"writer":${writer},"n":${n},"designs":[{"kind":"card","fill":"`;
  const doc = Buffer.alloc(size, "x");
  doc.write(head, 0);
  doc.write('"}]}', size - 4);
  sent.add(sha(doc));
  return doc;
}

// Posts the body in pieces, so that a kill can land in the middle of it.
function streamPost(host, route, body) {
  return new Promise((resolve) => {
    const req = http.request({
      host: "127.0.0.1", port: host.port, method: "POST", path: route, agent: false, setHost: false,
      headers: { Host: `127.0.0.1:${host.port}`, "X-Token": host.token, "Content-Length": String(body.length) },
    }, (res) => { res.resume(); res.on("end", () => resolve(res.statusCode)); });
    req.on("error", () => resolve(0));
    let at = 0;
    const step = () => {
      if (at >= body.length) return req.end();
      const next = Math.min(body.length, at + 256 * 1024);
      const more = req.write(body.subarray(at, next));
      at = next;
      if (more) setImmediate(step); else req.once("drain", step);
    };
    step();
  });
}


// Every stored document must be whole and one that was sent.
function check(home, failures, round) {
  const cfg = configDir(home);
  const files = ["data.json", "draft.json"].map((n) => path.join(cfg, n));
  const backups = path.join(cfg, "backups");
  if (fs.existsSync(backups)) for (const n of fs.readdirSync(backups)) if (!n.endsWith(".tmp")) files.push(path.join(backups, n));
  for (const f of files) {
    if (!fs.existsSync(f)) continue;
    const bytes = fs.readFileSync(f);
    let ok = sent.has(sha(bytes));
    if (ok) {
      try { JSON.parse(bytes); } catch (_) { ok = false; }
    }
    if (!ok) failures.push(`round ${round}: ${path.relative(home, f)} is not a whole sent document (${bytes.length} bytes)`);
  }
}

// The temporary files of the host's saves under the config folder: its own names
// end in ".tmp".
function temporaries(home) {
  const out = [];
  const walk = (dir) => {
    if (!fs.existsSync(dir)) return;
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      if (e.isDirectory()) walk(path.join(dir, e.name));
      else if (e.name.endsWith(".tmp")) out.push(path.join(dir, e.name));
    }
  };
  walk(configDir(home));
  return out;
}

(async () => {
  const home = tmpDir("pelmora-crash-");
  const failures = [];
  let completed = 0, cut = 0, refused = 0, dataChanges = 0, lastData = "";
  let leftBehind = 0, leftBytes = 0;
  const t0 = Date.now();
  for (let round = 0; round < ROUNDS; round++) {
    const host = await startHost({ home, browser: "none" });
    let alive = true;
    const loop = async (writer, route) => {
      for (let n = 0; alive; n++) {
        const status = await streamPost(host, route, documentFor(round, writer, n));
        if (status === 200) completed++;
        // Sent but never answered: the kill cut it.
        else if (status === 0) cut++;
        else refused++;
      }
    };
    const loops = [];
    for (let w = 0; w < WRITERS; w++) loops.push(loop(w, w === 0 ? "/api/draft" : "/api/data"));
    await new Promise((r) => setTimeout(r, crypto.randomInt(20, 600)));
    // No save starts after this, so each one left unanswered was cut by the kill.
    alive = false;
    host.proc.kill("SIGKILL");
    await host.exited;
    await Promise.all(loops);
    check(home, failures, round);
    const left = temporaries(home);
    leftBehind = left.length;
    leftBytes = left.reduce((sum, f) => sum + fs.statSync(f).size, 0);
    const data = configDir(home, "data.json");
    const now = fs.existsSync(data) ? sha(fs.readFileSync(data)) : "";
    if (now !== lastData) dataChanges++;
    lastData = now;
    await portFree(host.port);
  }
  // One more start on the same home, as if it came an hour after the last kill (a start
  // leaves files younger than a few minutes to a copy that may still be writing them).
  const hourAgo = new Date(Date.now() - 3600e3);
  for (const f of temporaries(home)) fs.utimesSync(f, hourAgo, hourAgo);
  const last = await startHost({ home, browser: "none" });
  const logFile = configDir(home, "pelmora.log");
  const said = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, "utf8") : "").match(/removed (\d+) temporary files/);
  for (let i = 0; i < 50 && leftBehind > 0 && !said(); i++) await new Promise((r) => setTimeout(r, 100));
  await last.stop();
  const afterStart = temporaries(home).length;
  const removedAtStart = said() ? said()[1] : 0;
  console.log(`crash_rounds ${ROUNDS} rounds`);
  console.log(`crash_saves_completed ${completed} saves`);
  console.log(`crash_saves_cut_by_kill ${cut} saves`);
  console.log(`crash_saves_refused ${refused} saves`);
  console.log(`crash_temporary_files_after_last_kill ${leftBehind} files`);
  console.log(`crash_temporary_bytes_after_last_kill ${(leftBytes / 1048576).toFixed(1)} MB`);
  console.log(`crash_temporary_files_removed_at_next_start ${removedAtStart} files`);
  console.log(`crash_temporary_files_after_next_start ${afterStart} files`);
  console.log(`crash_data_json_changed ${dataChanges} rounds`);
  console.log(`crash_damaged_files ${failures.length} files`);
  console.log(`crash_duration ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  for (const f of failures.slice(0, 10)) console.log(`# ${f}`);
  fs.rmSync(home, { recursive: true, force: true });
  process.exit(failures.length ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
