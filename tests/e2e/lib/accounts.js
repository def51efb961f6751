"use strict";
// Other accounts on this computer for the tests (made once with useradd; root only).
const { execFileSync } = require("node:child_process");

function ensureUser(name, home) {
  try {
    execFileSync("id", [name], { stdio: "ignore" });
    if (home) execFileSync("usermod", ["-d", home, name]);
  } catch (_) {
    execFileSync("useradd", ["-M", "-d", home || "/nonexistent", "-s", "/usr/sbin/nologin", name]);
  }
}

module.exports = { ensureUser };
