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
  // Keeps the kit page's address of each run that has one (shell built-ins only, nothing
  // started); a print window is only noted, never opened.
  exe("chromium", `for a; do case "$a" in --app=*/kit\\?*) app="\${a#--app=}";; esac; last="$a"; done\n` +
    `if [ -n "$app" ]; then printf '%s\\n' "$app" >> ${dir}/addresses; exit 0; fi\n` +
    `case "$last" in */kit\\?*) printf '%s\\n' "$last" >> ${dir}/addresses;; esac\n` +
    `PATH=/usr/bin:/bin exec ${CHROMIUM} "$@"`);
  exe("xdg-open", "exit 0");
  exe("gdbus", "exit 1");
  return dir;
}
// The kit page address of the browser's latest run through benchBin's PATH (a print
// window's without its auto=1, so the page does not print itself).
const lastAddress = (bin) => fs.readFileSync(path.join(bin, "addresses"), "utf8").trim().split("\n").pop()
  .replace("?auto=1&", "?");

const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[s.length >> 1]; };
const say = (name, v, unit) => console.log(`${name} ${typeof v === "number" ? v.toFixed(2) : v} ${unit}`);

// Run in the editor page before a list file is chosen: window.importDone resolves the
// milliseconds from the picker's change to the message the import shows.
const WATCH_IMPORT = () => {
  window.importDone = new Promise((resolve) => {
    let t0 = 0;
    document.addEventListener("change", () => { t0 = performance.now(); }, { capture: true, once: true });
    new MutationObserver((_, obs) => {
      if (!document.querySelector("#toast").hidden) { obs.disconnect(); resolve(performance.now() - t0); }
    }).observe(document.querySelector("#toast"), { attributes: true });
  });
};

// Holds back the preview's 80 ms timer so that the bench can run the redraw itself.
const HOOK = () => {
  const real = window.setTimeout;
  window.heldDraw = null;
  window.setTimeout = function (fn, ms) {
    if (ms === 80) { window.heldDraw = fn; return 1; }
    return real.apply(window, arguments);
  };
  window.clearTimeout = ((realClear) => function (id) { if (id !== 1) realClear(id); })(window.clearTimeout);
};

// typed(n): what the n-th key leaves in the field.
async function keystrokes(data, label, field, { rounds = 41, typed = (n) => "שורה " + n } = {}) {
  const { openEditor } = require("../tests/e2e/fixtures/editor");
  const ed = await openEditor({ data });
  try {
    const { page } = ed;
    await page.evaluate(HOOK);
    const sync = [], loaded = [];
    for (let i = 0; i < rounds; i++) {
      const r = await page.evaluate(([text, id]) => new Promise((resolve) => {
        const f = document.querySelector(id), sf = document.querySelector("#sf");
        const t0 = performance.now();
        f.value = text;
        f.dispatchEvent(new Event("input", { bubbles: true }));
        const draw = window.heldDraw;
        window.heldDraw = null;
        draw();
        void document.body.offsetHeight;   // the layout the redraw causes
        const t1 = performance.now();
        sf.addEventListener("load", () => resolve([t1 - t0, performance.now() - t0]), { once: true });
      }), [typed(i), field]);
      if (i > 0) { sync.push(r[0]); loaded.push(r[1]); }   // the first round warms up
    }
    say(`keystroke-redraw ${label}`, median(sync), "ms");
    say(`keystroke-page-frame ${label}`, median(loaded), "ms");
  } finally {
    await ed.close();
  }
}

module.exports = { benchBin, lastAddress, CHROMIUM, HOOK, WATCH_IMPORT, keystrokes, median, say };
