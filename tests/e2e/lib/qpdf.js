"use strict";
// The structure of a PDF checked by qpdf: every object, stream and cross-reference read
// and decoded. A file passes only when qpdf ends cleanly (exit 0, not 2 for errors or 3
// for warnings) and reports neither errors nor warnings.
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");

function qpdfCheck(file) {
  const r = spawnSync("qpdf", ["--check", file], { encoding: "utf8", maxBuffer: 1 << 26 });
  if (r.error) throw r.error;
  const out = `${r.stdout}${r.stderr}`;
  // qpdf's closing words on a sound file mention errors too: they are taken out first.
  const CLEAN = /No syntax or stream encoding errors found; the file may still contain\s+errors that qpdf cannot detect/;
  const ok = r.status === 0 && CLEAN.test(out) && !/warning|error/i.test(out.replace(CLEAN, ""));
  return { ok, status: r.status, out };
}

// Fails the test with qpdf's own words when the file does not pass.
function assertQpdfClean(file, what = file) {
  const r = qpdfCheck(file);
  assert.ok(r.ok, `${what}: qpdf --check ended with ${r.status}:\n${r.out.slice(0, 2000)}`);
}

module.exports = { qpdfCheck, assertQpdfClean };
