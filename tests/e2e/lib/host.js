"use strict";
// Starts the real host binary in a throw-away home, with recording stubs for the
// programs it launches, and talks to it over real HTTP.
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const ROOT = path.resolve(__dirname, "../../..");
// PELMORA_EXE runs the files against another Linux build of the host, such as
// the sanitizer build (build/asan/Pelmora).
const LINUX_EXE = process.env.PELMORA_EXE ? path.resolve(ROOT, process.env.PELMORA_EXE) : path.join(ROOT, "build/linux/Pelmora");
// What the sanitizers print when they find a fault.
const SANITIZER_REPORT = /ERROR: (Address|Leak)Sanitizer|runtime error:/;
const WINDOWS_EXE = path.join(ROOT, "build/windows/Pelmora.exe");
const PORT = 47928;
// The build that the shared end-to-end files run against: the Linux program,
// or, with PELMORA_TARGET=windows, the Windows build under Wine.
const TARGET = process.env.PELMORA_TARGET === "windows" ? "windows" : "linux";
// The latest idle end, in seconds after the process was started: the first
// watch tick past 45 s comes 50 s after the program starts counting; under
// Wine the loader and the wine server come first, a few seconds when busy.
const IDLE_END_LATEST = TARGET === "windows" ? 56 : 52;

// A fresh folder under the system's temporary folder, removed when the test
// process ends (PELMORA_KEEP_TMP=1 keeps them, to look at after a failure).
const made = [];
function tmpDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix || "pelmora-"));
  made.push(dir);
  return dir;
}
process.on("exit", () => {
  if (process.env.PELMORA_KEEP_TMP) return;
  for (const dir of made) {
    try { fs.rmSync(dir, { recursive: true, force: true }); } catch (_) { /* still in use */ }
  }
});

// The host's folders in a home: its per-user data folder, and the folder of
// the files it makes for the user.
const configDir = (home, ...parts) => path.join(home, ".local", "share", "KorvidLabels", ...parts);
const outputDir = (home, ...parts) => path.join(home, "Documents", "Pelmora", ...parts);
const slurp = (file) => fs.readFileSync(file, "utf8");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function which(name) {
  for (const dir of (process.env.PATH || "").split(":")) {
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch (_) { /* next */ }
  }
  return null;
}

// A shell script that appends one JSON line per start to the launch log, then
// runs `rest` (shell code) with the original arguments. With `pipeless`, it is a browser
// that cannot be driven over a pipe: started so, it ends at once, unrecorded, and the
// host makes its PDF files by runs of their own, the form these stand-ins speak.
function recorder(log, prog, rest, pipeless) {
  return `#!/bin/sh
${pipeless ? 'for a in "$@"; do [ "$a" = --remote-debugging-pipe ] && exit 1; done' : ''}
node -e 'const fs=require("fs");fs.appendFileSync(process.argv[1], JSON.stringify({prog:process.argv[2],args:process.argv.slice(3),t:Date.now()})+"\\n")' ${JSON.stringify(log)} ${JSON.stringify(prog)} "$@"
${rest || ""}
`;
}

function writeExe(file, text) {
  fs.writeFileSync(file, text);
  fs.chmodSync(file, 0o755);
}

// The stub folder that becomes the host's whole PATH.
function makeStubs(browser) {
  const dir = tmpDir("pelmora-bin-");
  const log = path.join(dir, "launches.jsonl");
  fs.writeFileSync(log, "");
  const node = process.execPath;
  fs.symlinkSync(node, path.join(dir, "node"));
  for (const tool of ["sh", "sleep", "cat", "dd", "head", "printf"]) {
    const real = which(tool);
    if (real) fs.symlinkSync(real, path.join(dir, tool));
  }
  writeExe(path.join(dir, "xdg-open"), recorder(log, "xdg-open"));
  writeExe(path.join(dir, "gdbus"), recorder(log, "gdbus", "exit 1"));
  const chromium = path.join(dir, "chromium");
  if (browser === "stub" || browser === undefined) {
    writeExe(chromium, recorder(log, "chromium", "", true));
  } else if (browser === "real") {
    writeExe(chromium, recorder(log, "chromium", 'PATH=/usr/bin:/bin exec /usr/bin/chromium "$@"'));
  } else if (browser && typeof browser === "object" && browser.script) {
    writeExe(chromium, recorder(log, "chromium", browser.script, !browser.pipe));
  }
  return { dir, log };
}

function readLaunches(log) {
  const text = fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "";
  return text.split("\n").filter(Boolean).map((l) => JSON.parse(l));
}

// What the host asked the system to open (xdg-open's argument), in order.
const opened = (host) => host.launches().filter((l) => l.prog === "xdg-open").map((l) => l.args[l.args.length - 1]);

// One HTTP request over a fresh connection; resolves {status, headers, text, json, bytes}.
// `timeout` (ms) gives up on a reply that has not ended by then.
function httpRequest(port, { method = "GET", path: p = "/", headers = {}, body, host, timeout } = {}) {
  return new Promise((resolveReply, rejectReply) => {
    let timer = null;
    const resolve = (v) => { clearTimeout(timer); resolveReply(v); };
    const reject = (e) => { clearTimeout(timer); rejectReply(e); };
    const buf = body === undefined ? null : Buffer.isBuffer(body) ? body : Buffer.from(body);
    const h = Object.assign({ Host: host || `127.0.0.1:${port}` }, headers);
    if (buf) h["Content-Length"] = String(buf.length);
    const req = require("node:http").request(
      // From 127.0.0.2: a connection from 127.0.0.1 to a port nobody listens on
      // yet can be given that very port as its own and connect to itself,
      // which would then hold the host's port.
      { host: "127.0.0.1", port, method, path: p, headers: h, setHost: false, agent: false, localAddress: "127.0.0.2" },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        // A reply cut off midway settles too, instead of leaving the caller waiting.
        res.on("error", reject);
        res.on("close", () => { if (!res.complete) reject(new Error("the reply was cut off")); });
        res.on("end", () => {
          const bytes = Buffer.concat(chunks);
          const text = bytes.toString("utf8");
          let json;
          try { json = JSON.parse(text); } catch (_) { json = undefined; }
          resolve({ status: res.statusCode, headers: res.headers, text, json, bytes });
        });
      });
    req.on("error", reject);
    if (timeout) timer = setTimeout(() => req.destroy(new Error(`no reply within ${timeout} ms`)), timeout);
    if (buf) req.write(buf);
    req.end();
  });
}

// Sends raw bytes on one connection and collects everything until the peer
// closes or the time runs out; resolves the reply text.
function rawRequest(port, bytes, { timeout = 5000, keepOpen = false } = {}) {
  return new Promise((resolve) => {
    const sock = net.connect({ port, host: "127.0.0.1", localAddress: "127.0.0.2" });
    const chunks = [];
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      sock.destroy();
      resolve(Buffer.concat(chunks).toString("latin1"));
    };
    sock.on("connect", () => {
      sock.write(bytes);
      if (!keepOpen) sock.end();
    });
    sock.on("data", (c) => chunks.push(c));
    sock.on("end", finish);
    sock.on("close", finish);
    sock.on("error", finish);
    setTimeout(finish, timeout);
  });
}

async function waitUntil(fn, { timeout = 10000, every = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (_) { /* not yet */ }
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, every));
  }
}

// Resolves once the port can be bound again (a host just ended, say).
async function portFree(port = PORT) {
  await waitUntil(() => new Promise((resolve) => {
    const probe = net.createServer();
    probe.once("error", () => resolve(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => resolve(true)));
  }), { timeout: 10000 });
}

let wineReady = null;
// One Wine prefix per test process, made once (wineboot takes seconds).
function winePrefix() {
  if (!wineReady) {
    const prefix = tmpDir("pelmora-wine-");
    const home = tmpDir("pelmora-winehome-");
    // The prefix (some 700 MB) goes with the test process's temporary folders;
    // its wine server, which would hold it, is ended first.
    process.prependListener("exit", () => {
      try {
        execFileSync("wineserver", ["-k"], { env: Object.assign({}, process.env, { WINEPREFIX: prefix }), stdio: "ignore", timeout: 20000 });
      } catch (_) { /* none ran */ }
    });
    execFileSync("wineboot", ["-i"], {
      // A home of its own, so that the prefix's Documents is not linked to ours.
      env: Object.assign({}, process.env, { WINEPREFIX: prefix, WINEDEBUG: "-all", HOME: home }),
      stdio: "ignore", timeout: 120000,
    });
    wineReady = prefix;
  }
  return wineReady;
}

/**
 * Starts the host. Options:
 *   home     HOME for the host (a fresh temp dir when absent)
 *   browser  'stub' (default), 'real', 'none', or {script: 'sh code'} (with pipe: true
 *            the script is started for the kept PDF browser as well)
 *   env      extra environment
 *   wine     run build/windows/Pelmora.exe under Wine (default: PELMORA_TARGET=windows)
 *   exe      under Wine: the program to run instead (an installed copy, say)
 *   edgeAt   under Wine with the stub browser: where the stand-in msedge.exe is
 *            put ('ProgramFiles(x86)' by default, 'ProgramFiles', 'LocalAppData')
 *   wait     false: don't wait for the port (for hosts that are expected not to serve)
 *   port     the port to wait on (default 47928)
 *   prefix   a command line the host is started under (it runs the host as "$0")
 *   user     run the host as this Unix user (its home and the stubs are made theirs)
 */
async function startHost(opts = {}) {
  const home = opts.home || tmpDir("pelmora-home-");
  const stubs = makeStubs(opts.browser);
  const env = { HOME: home, PATH: stubs.dir, LANG: "C.UTF-8" };
  for (const name of ["TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]) {
    if (process.env[name]) env[name] = process.env[name];
  }
  const wine = opts.wine === undefined ? TARGET === "windows" : opts.wine;
  let cmd = LINUX_EXE;
  let args = [];
  if (opts.user) {
    // setpriv changes the user and then becomes the host (runuser would stay
    // its parent, and a kill would miss the host); the environment stays as given.
    fs.chmodSync(stubs.dir, 0o755);
    fs.chmodSync(stubs.log, 0o666);
    if (!opts.home) execFileSync("chown", [opts.user, home]);
    args = [`--reuid=${opts.user}`, `--regid=${opts.user}`, "--init-groups", "--", cmd];
    cmd = "/usr/bin/setpriv";
  }
  let edgeDir = null;
  if (wine) {
    const prefix = winePrefix();
    Object.assign(env, { WINEPREFIX: prefix, WINEDEBUG: "-all", PATH: `${stubs.dir}:/usr/bin:/bin` });
    // Windows has no PATH browser: a stand-in Edge where the host looks for it,
    // which writes its start into the same launch log.
    const browser = opts.browser === undefined ? "stub" : opts.browser;
    if (browser !== "stub" && browser !== "none") throw new Error(`no ${JSON.stringify(browser)} browser under Wine`);
    edgeDir = require("../../wine/lib/windows").placeEdge(prefix, browser === "stub" ? opts.edgeAt || "ProgramFiles(x86)" : null);
    env.PELMORA_LAUNCH_LOG = "Z:" + stubs.log.replace(/\//g, "\\");
    cmd = "wine";
    args = [opts.exe || WINDOWS_EXE];
  }
  if (opts.prefix) {
    args = opts.prefix.slice(1).concat([cmd], args);
    cmd = opts.prefix[0];
  }
  Object.assign(env, opts.env || {});
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  const spawnedAt = Date.now();
  const proc = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (c) => { stderr += c; });
  proc.stdout.on("data", () => {});
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  let alive = true;
  exited.then(() => { alive = false; });
  // Its error output is whole once the pipes close (a child of the host that
  // outlives it may hold them: never wait long for that).
  const closed = new Promise((resolve) => proc.on("close", resolve));
  const outputDone = () => Promise.race([closed, new Promise((resolve) => setTimeout(resolve, 2000).unref())]);

  const port = opts.port || PORT;
  const host = {
    home, proc, exited, port, spawnedAt, edgeDir,
    // The name under which the launch log records the browser's windows.
    browserName: wine ? "msedge" : "chromium",
    base: `http://127.0.0.1:${port}`,
    token: "",
    stubDir: stubs.dir,
    stderr: () => stderr,
    launches: () => readLaunches(stubs.log),
    alive: () => alive,
    request: (o) => httpRequest(host.port, o),
    api(p, body, headers = {}) {
      const h = Object.assign({ "X-Token": host.token, "Content-Type": "application/json" }, headers);
      if (body === undefined) return httpRequest(host.port, { method: "GET", path: p, headers: h });
      const b = typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body);
      return httpRequest(host.port, { method: "POST", path: p, headers: h, body: b });
    },
    async stop() {
      if (alive) {
        proc.kill("SIGKILL");
        if (wine) {
          try {
            execFileSync("wineserver", ["-k"], { env: Object.assign({}, process.env, { WINEPREFIX: env.WINEPREFIX }), stdio: "ignore", timeout: 20000 });
          } catch (_) { /* already gone */ }
        }
        await exited;
        // The next host of the test file needs the port.
        await portFree(port).catch(() => {});
      } else if (wine) {
        // Under Wine the program's sockets are closed by the wine server, a
        // moment after the process that started it has ended.
        await portFree(host.port).catch(() => {});
      }
      await outputDone();
      host.checkSanitizers();
    },
    // Fails on a sanitizer's report in the host's error output.
    checkSanitizers() {
      const m = SANITIZER_REPORT.exec(stderr);
      if (m) throw new Error("the host reported a fault:\n" + stderr.slice(Math.max(0, m.index - 200), m.index + 4000));
    },
    kill(signal = "SIGKILL") { proc.kill(signal); return exited; },
    // The Wine prefix's view of a Windows profile folder, for file checks.
    winePath(...parts) { return path.join(env.WINEPREFIX || "", "drive_c", ...parts); },
  };
  if (opts.wait === false) return host;
  await waitUntil(async () => {
    if (!alive) throw new Error("host exited: " + stderr);
    const r = await httpRequest(port, { path: "/" });
    const m = /var TOKEN = "([0-9a-f]+)"/.exec(r.text);
    if (!m) return false;
    host.token = m[1];
    return true;
  }, { timeout: wine ? 60000 : 10000 }).catch((e) => {
    proc.kill("SIGKILL");
    throw new Error(`host did not start: ${e.message} ${stderr}`);
  });
  return host;
}

// Posts a print job and resolves the address of the print window the host opened
// for it (not the window it opens 150 ms after its start, which may be logged later).
async function printWindow(host, data) {
  const before = host.launches().length;
  const r = await host.api("/api/print", { data, parts: [] });
  if (r.status !== 200) throw new Error(`print job refused: ${r.status} ${r.text}`);
  const kit = (a) => a.startsWith("--app=") && a.includes("/kit?");
  const launch = await waitUntil(() => host.launches().slice(before).find((l) => l.prog === "chromium" && l.args.some(kit)));
  return launch.args.find(kit).slice("--app=".length);
}

let chromiumModule = null;
function chromium(opts) {
  if (!chromiumModule) chromiumModule = require(path.join(ROOT, "node_modules/playwright-core")).chromium;
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"].concat(opts.args || []);
  return Object.assign({}, opts, { executablePath: opts.executablePath || "/usr/bin/chromium", args });
}
async function launchBrowser(opts = {}) {
  const o = chromium(opts);
  return chromiumModule.launch(o);
}
// A browser on a profile folder of its own that outlives it, as the program's app window
// keeps one: resolves the browser context.
async function launchProfile(dir, opts = {}) {
  const o = chromium(opts);
  return chromiumModule.launchPersistentContext(dir, o);
}

module.exports = {
  startHost, winePrefix, TARGET, IDLE_END_LATEST, rawRequest, httpRequest, launchBrowser, launchProfile, waitUntil, portFree, tmpDir,
  configDir, outputDir, opened, slurp, sleep, printWindow, ROOT, PORT, LINUX_EXE,
};
