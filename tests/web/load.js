// Loads web/core.js the way a page does, in a context of its own and after the QR
// encoder the host puts in front of it, and returns Core; other page modules the same way.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const CORE_PATH = path.join(__dirname, "..", "..", "web", "core.js");
const CORE_SRC = fs.readFileSync(CORE_PATH, "utf8");
const QR_PATH = require.resolve("qrcode-generator");
const QR_SRC = fs.readFileSync(QR_PATH, "utf8");

function loadCore(ctx) {
  const c = vm.createContext(ctx || {});
  vm.runInContext(QR_SRC, c);
  return vm.runInContext(CORE_SRC + ";Core", c);
}

// Values made in the vm context carry its prototypes; compare them as plain JSON.
function plain(v) {
  return JSON.parse(JSON.stringify(v));
}

// A page module of web/ by file name, returning the object it defines under `name`.
function loadModule(file, name, ctx) {
  const src = fs.readFileSync(path.join(__dirname, "..", "..", "web", file), "utf8");
  return vm.runInNewContext(src + ";" + name, Object.assign({ TextDecoder }, ctx || {}));
}

module.exports = { loadCore, loadModule, plain, CORE_SRC, CORE_PATH, QR_SRC };
