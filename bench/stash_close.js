"use strict";
// How much typing right before a window closes its stash keeps, with the program gone.
// For each pause between the last keystroke and the close, an editor window on the real
// host is typed in after the host was killed, the keystroke made, the pause waited and
// the window closed as a user closes it, the browser ending with it (the app's last
// window); the host started again, the browser again on the same profile, a page of the address
// reads the window's record back (unsealing it with the page's key where it is sealed)
// and tells whether the last keystroke is in it.
// The same for a long list pasted right before the close.
// Prints one line per pause: kept/tries.
// Run as root in a network namespace of its own (PELMORA_EXE picks another build):
//   unshare --net sh -c 'ip link set lo up && node bench/stash_close.js'
const { openEditor, editorPage, designOf, docOf } = require("../tests/e2e/fixtures/editor");
const { startHost, portFree, launchProfile, tmpDir } = require("../tests/e2e/lib/host");

const TRIES = 6;
const PAUSES = [0, 2, 10, 50, 200];

// In a page of the address: every stash record, unsealed where it is sealed.
const readBack = (keys) => new Promise((resolve) => {
  const found = Object.keys(localStorage).filter((k) => k.startsWith("pelmora-stash-")).map((k) => ["storage", localStorage.getItem(k)]);
  const r = indexedDB.open("pelmora-stash", 1);
  r.onupgradeneeded = () => r.result.createObjectStore("texts");
  r.onsuccess = async () => {
    const st = r.result.transaction("texts").objectStore("texts");
    const vs = st.getAll();
    await new Promise((ok) => { vs.onsuccess = ok; });
    r.result.close();
    for (const v of vs.result) found.push(["database", v]);
    const seal = String(keys || "").split(".")[1];
    const bytes = (hex) => Uint8Array.from(hex.match(/../g), (h) => parseInt(h, 16));
    const unb64 = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
    const key = seal ? await crypto.subtle.importKey("raw", bytes(seal), "AES-GCM", false, ["decrypt"]) : null;
    const out = [];
    for (const [where, text] of found) {
      let plain = text;
      if (text.startsWith("pelmora-sealed.1.")) {
        const [iv, body] = text.slice(17).split(".");
        plain = new TextDecoder().decode(await crypto.subtle.decrypt({ name: "AES-GCM", iv: unb64(iv) }, key, unb64(body)));
      }
      out.push([where, JSON.parse(plain)]);
    }
    localStorage.clear();
    const d = indexedDB.open("pelmora-stash", 1);
    d.onsuccess = () => {
      const tx = d.result.transaction("texts", "readwrite");
      tx.objectStore("texts").clear();
      tx.oncomplete = () => { d.result.close(); resolve(out); };
    };
  };
});

// The list pasted into the empty list box, as the browser delivers a paste.
const paste = (text) => {
  const box = document.querySelector("#lList");
  const clip = new DataTransfer();
  clip.setData("text/plain", text);
  box.focus();
  box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true }));
};
const ADDRESSES = Array.from({ length: 20000 }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i % 180 + 1}, דירה ${i % 9 + 1}\tתל אביב ${5110000 + i}`).join("\n");

(async () => {
  const profile = tmpDir("pelmora-profile-");
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "לפני", sub: "" })]), profile });
  let host = ed.host;
  // Only the window under test holds a stash (an open one would take the others' in).
  await ed.browser.close();
  const viewport = { width: 1400, height: 900 };
  try {
    // One try: the window opened, the program killed under it, act(page, tag) made, the
    // pause waited and the window closed; then whether found(records, tag) finds it kept.
    const tries = async (name, pauses, act, found, n = TRIES) => {
      for (const pause of pauses) {
        let kept = 0;
        for (let i = 0; i < n; i++) {
          let context = await launchProfile(profile, { viewport });
          const page = await editorPage(context, host, context.pages()[0]);
          const keys = await page.evaluate(() => window.WINDOW_KEYS);
          await host.kill();
          await portFree(host.port);
          const tag = "ת" + Math.random().toString(36).slice(2, 8);
          await page.locator("#fTitle").fill(tag);
          await page.waitForTimeout(400);
          await act(page, tag);
          if (pause) await page.waitForTimeout(pause);
          await page.close({ runBeforeUnload: true });
          await context.close();
          host = await startHost({ home: ed.home });
          context = await launchProfile(profile, { viewport });
          const reader = context.pages()[0] || await context.newPage();
          await reader.goto(host.base + "/prove?c=" + "0".repeat(32));
          const records = await reader.evaluate(readBack, keys);
          await context.close();
          if (found(records.map(([, r]) => r), tag)) kept++;
        }
        console.log(`${name} pause ${pause} ms: ${kept}/${n} kept`);
      }
    };
    const member = (records, k) => records.map((r) => (r.changes.find((c) => c.k === k) || {}).v);
    await tries("stash_close_last_keystroke", PAUSES, async (page) => {
      await page.locator("#fTitle").press("End");
      await page.keyboard.press("KeyZ");
    }, (records, tag) => member(records, "title").includes(tag + "z"));
    // A list of 20,000 addresses pasted (its record some 2 MB sealed), the window closed
    // soon after: the time its seal takes after the paste.
    await tries("stash_close_paste_20000_addresses", [50, 150, 300], (page, tag) => page.evaluate(paste, ADDRESSES + "\n" + tag),
      (records, tag) => member(records, "list").some((l) => typeof l === "string" && l.endsWith(tag)), 4);
  } finally {
    await host.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
