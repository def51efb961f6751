"use strict";
// What the benchmark scripts that start a host share.
const fs = require("node:fs");
const path = require("node:path");
const { tmpDir } = require("../tests/e2e/lib/host");

const CHROMIUM = "/usr/bin/chromium";

// PATH for the host: the real browser without the test library's recording
// wrapper (which starts node before every run), and a silent xdg-open.
function benchBin() {
  const dir = tmpDir("pelmora-bench-bin-");
  const exe = (name, body) => {
    fs.writeFileSync(path.join(dir, name), `#!/bin/sh\n${body}\n`);
    fs.chmodSync(path.join(dir, name), 0o755);
  };
  // Keeps the address of each run (shell built-ins only, nothing started).
  exe("chromium", `for a; do last="$a"; done; printf '%s\\n' "$last" >> ${dir}/addresses\n` +
    `PATH=/usr/bin:/bin exec ${CHROMIUM} "$@"`);
  exe("xdg-open", "exit 0");
  exe("gdbus", "exit 1");
  return dir;
}
// The address of the browser's latest run through benchBin's PATH.
const lastAddress = (bin) => fs.readFileSync(path.join(bin, "addresses"), "utf8").trim().split("\n").pop();

module.exports = { benchBin, lastAddress, CHROMIUM };
