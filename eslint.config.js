// Lint of the page scripts (web/) and the JavaScript tests and benchmarks: a
// small set of rules that catch faults (unknown names, unused or doubled
// declarations, unreachable code, loose comparisons), not a style.
"use strict";
const globals = require("globals");

// The page scripts are ES modules: each sees only what it imports, so a name used but
// never imported is an error. The one page value they take from the browser's globals
// is the run's token (and the page's configuration), which the page's inline
// configuration script sets (web/base.js, web/config.js say so where they read it).
// Functions handed to a page in the tests run in its window, where the page's modules
// are one object, Pelmora (web/expose.js).
const browser = globals.browser;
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
  {
    files: ["web/**/*.js"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: browser },
    rules: { ...rules, "no-import-assign": "error" },
  },
  {
    // Tests and benchmarks run in Node; functions handed to a page run in its
    // window, beside the page's own objects.
    files: ["tests/**/*.js", "bench/**/*.js", "tools/**/*.js", "eslint.config.js"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "commonjs",
      globals: { ...globals.node, ...browser, Pelmora: "readonly" },
    },
    rules,
  },
];
