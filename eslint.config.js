// Lint of the page scripts (web/) and the JavaScript tests and benchmarks: a
// small set of rules that catch faults (unknown names, unused or doubled
// declarations, unreachable code, loose comparisons), not a style.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const globals = require("globals");

const WEB = path.join(__dirname, "web");

// The page scripts share one global scope: each defines one object (Core,
// Base, ...) that the scripts after it use. A file sees every other file's
// object; its own is a declaration.
const modules = {};
for (const f of fs.readdirSync(WEB).filter((n) => n.endsWith(".js"))) {
  const names = [...fs.readFileSync(path.join(WEB, f), "utf8").matchAll(/^var (\w+)/gm)].map((m) => m[1]);
  modules[f] = names;
}
const othersOf = (file) => {
  const out = { qrcode: "readonly" };   // the QR encoder the host puts in front of Core
  for (const [f, names] of Object.entries(modules)) if (f !== file) for (const n of names) out[n] = "readonly";
  return out;
};
// The browser's globals, less those a page script of ours takes for its own object.
const ours = new Set(Object.values(modules).flat());
const browser = Object.fromEntries(Object.entries(globals.browser).filter(([n]) => !ours.has(n)));

const rules = {
  "no-undef": "error",
  "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
  "no-redeclare": "error",
  "no-dupe-keys": "error",
  "no-dupe-args": "error",
  "no-duplicate-case": "error",
  "no-dupe-else-if": "error",
  "no-unreachable": "error",
  "no-self-assign": "error",
  "no-self-compare": "error",
  "no-cond-assign": ["error", "except-parens"],
  "no-const-assign": "error",
  "no-func-assign": "error",
  "no-unsafe-finally": "error",
  "no-unsafe-negation": "error",
  "no-sparse-arrays": "error",
  "no-shadow-restricted-names": "error",
  "no-loss-of-precision": "error",
  "use-isnan": "error",
  "valid-typeof": "error",
  "eqeqeq": ["error", "always", { null: "ignore" }],
};

module.exports = [
  { ignores: ["build/**", "node_modules/**", "third_party/**"] },
  ...Object.keys(modules).map((f) => ({
    files: ["web/" + f],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "script",
      globals: { ...browser, ...othersOf(f) },
    },
    // A script's own top-level object is there for the scripts after it.
    rules: { ...rules, "no-unused-vars": ["error", { vars: "local", args: "none", caughtErrors: "none" }] },
  })),
  {
    // Tests and benchmarks run in Node; functions handed to a page run in its
    // window, beside the page's own objects.
    files: ["tests/**/*.js", "bench/**/*.js", "tools/**/*.js", "eslint.config.js"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "commonjs",
      globals: { ...globals.node, ...browser, ...othersOf("") },
    },
    rules,
  },
];
