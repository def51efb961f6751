"use strict";
// What reaches the host when a window closes with a save still to send.
// For each way of sending and each body size, a page on the real host sends a
// document from its page-hide handler and is then closed the way a user closes
// a window; the host's draft.json tells whether the body arrived whole.
// Prints one line per case: name, arrived/tries.
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/editor_close.js'
const fs = require("node:fs");
const path = require("node:path");
const { openEditor } = require("../tests/e2e/fixtures/editor");

const TRIES = 5;
const SIZES = { "20 KB": 20000, "200 KB": 200000, "2 MB": 2000000 };

const WAYS = {
  // The fetch that Base.api makes, started in page-hide.
  plain: (body) => { fetch("/api/draft", { method: "POST", body, headers: { "X-Token": window.TOKEN, "Content-Type": "application/json" } }); },
  // The same as a keepalive request. (A beacon cannot carry the X-Token header,
  // so the host refuses it whatever its size.)
  keepalive: (body) => {
    fetch("/api/draft", { method: "POST", keepalive: true, body, headers: { "X-Token": window.TOKEN, "Content-Type": "application/json" } })
      .catch(() => {});
  },
};

// how: "page" closes the window alone (its unload handlers run); "browser" ends
// the whole browser right after, as when the app's last window goes and the
// browser process exits with it.
async function trial(way, size, how) {
  const ed = await openEditor({ data: { v: 1, designs: [], cur: "" } });
  const draft = path.join(ed.home, ".local/share/KorvidLabels/draft.json");
  try {
    const tag = "t" + Math.random().toString(36).slice(2);
    await ed.page.evaluate(([src, n, mark]) => {
      const send = (0, eval)("(" + src + ")");
      const body = JSON.stringify({ mark, pad: "x".repeat(n) });
      window.addEventListener("pagehide", () => send(body));
    }, [WAYS[way].toString(), size, tag]);
    await ed.page.close({ runBeforeUnload: true });
    if (how === "browser") await ed.browser.close();
    await new Promise((r) => setTimeout(r, 1500));
    if (!fs.existsSync(draft)) return false;
    try {
      const v = JSON.parse(fs.readFileSync(draft, "utf8"));
      return v.mark === tag && v.pad.length === size;
    } catch (_) {
      return false;
    }
  } finally {
    await ed.close();
  }
}

(async () => {
  for (const how of ["page", "browser"]) {
    for (const way of Object.keys(WAYS)) {
      for (const [label, size] of Object.entries(SIZES)) {
        let ok = 0;
        for (let i = 0; i < TRIES; i++) if (await trial(way, size, how)) ok++;
        console.log(`close-send ${how}-close ${way} ${label}: ${ok}/${TRIES} arrived`);
      }
    }
  }
})().catch((e) => { console.error(e); process.exit(1); });
