"use strict";
// The Windows installer under Wine: its size, the size of what it installs, and
// the time from starting the installed program to its first whole page.
// Prints one figure a line: name, value, unit. Builds the Windows target first.
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/installer.js'
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { execFileSync, spawn } = require("node:child_process");
const { winePrefix, portFree, ROOT } = require("../tests/e2e/lib/host");

const RUNS = Number(process.env.RUNS || 7);
const SETUP = path.join(ROOT, "build/windows/PelmoraSetup.exe");
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(2);

// Resolves once / has come back whole (its closing tag read).
function firstPage() {
  return new Promise((resolve) => {
    const req = http.get({ host: "127.0.0.1", port: 47928, path: "/", headers: { Host: "127.0.0.1:47928" }, agent: false },
      (res) => {
        let text = "";
        res.on("data", (c) => { text += c; });
        res.on("end", () => resolve(text.includes("</html>")));
      });
    req.on("error", () => resolve(false));
  });
}

async function main() {
  execFileSync("cmake", ["--preset", "windows"], { cwd: ROOT, stdio: "ignore" });
  execFileSync("cmake", ["--build", "build/windows"], { cwd: ROOT, stdio: "ignore" });
  const prefix = winePrefix();
  const env = Object.assign({}, process.env, { WINEPREFIX: prefix, WINEDEBUG: "-all", WINEDLLOVERRIDES: "winemenubuilder.exe=d" });
  execFileSync("wine", [SETUP, "/S"], { env, stdio: "ignore" });
  const user = fs.readdirSync(path.join(prefix, "drive_c", "users")).find((u) => u !== "Public");
  const dir = path.join(prefix, "drive_c", "users", user, "AppData", "Local", "Programs", "Pelmora");
  const stopServer = () => {
    try { execFileSync("wineserver", ["-k"], { env, stdio: "ignore" }); } catch (_) { /* none ran */ }
  };
  const installed = fs.readdirSync(dir).reduce((sum, f) => sum + fs.statSync(path.join(dir, f)).size, 0);

  console.log(`installer_size ${mib(fs.statSync(SETUP).size)} MiB`);
  console.log(`installed_size ${mib(installed)} MiB`);

  // The wine server is kept up between runs, as on a desktop where Windows is
  // already running; the first run pays for starting it and is reported apart.
  stopServer();
  const times = [];
  for (let i = 0; i <= RUNS; i++) {
    const started = process.hrtime.bigint();
    const proc = spawn("wine", [path.join(dir, "Pelmora.exe")], { env: Object.assign({}, env, { PATH: "/usr/bin:/bin" }), stdio: "ignore" });
    while (!(await firstPage())) await new Promise((r) => setTimeout(r, 5));
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    proc.kill("SIGKILL");
    if (i === 0) {
      stopServer();
      spawn("wineserver", ["-f", "-p"], { env, stdio: "ignore", detached: true }).unref();
    }
    await new Promise((r) => proc.exitCode !== null ? r() : proc.on("exit", r));
    await portFree();
  }
  stopServer();
  console.log(`installed_start_to_first_page_wine_cold ${times[0].toFixed(0)} ms`);
  console.log(`installed_start_to_first_page_wine_median ${median(times.slice(1)).toFixed(0)} ms`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
