"use strict";
// A window left open while the program ended (a restart, a sleep): it says so once, keeps
// what is typed meanwhile, and saves it as soon as the program runs again.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");
const { startHost } = require("./lib/host");

const GONE = "התוכנה נסגרה בינתיים (אולי המחשב נכנס למצב שינה). מה שכתבתם שמור בחלון הזה, ויישמר כשהתוכנה תיפתח שוב.";

test("typing while the program is closed is saved once it runs again, with one message meanwhile", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "לפני" })]) });
  let again = null;
  try {
    const { page } = ed;
    const toasts = [];
    await page.exposeFunction("seenToast", (t) => toasts.push(t));
    await page.evaluate(() => new MutationObserver(() => {
      const el = document.querySelector("#toast");
      if (!el.hidden) window.seenToast(document.querySelector("#toastText").textContent);
    }).observe(document.querySelector("#toast"), { attributes: true, subtree: true, childList: true, characterData: true }));

    await ed.host.stop();
    await page.locator("#fTitle").fill("בזמן שהתוכנה סגורה");
    await ed.waitToast(GONE);
    await page.locator("#fSub").fill("ועוד שורה");
    await page.waitForTimeout(1200);
    assert.ok(!toasts.includes("משהו לא הצליח. נסו שוב."), toasts.join(" | "));
    assert.ok(toasts.every((t) => t === GONE), toasts.join(" | "));
    assert.equal(ed.data().designs[0].title, "לפני", "nothing reached the disk meanwhile");

    // The program is started again: a new run, a new token. The window finds it alone.
    again = await startHost({ home: ed.home });
    await ed.waitToast("✓ התוכנה חזרה, והעבודה נשמרה.");
    const d = await ed.waitSaved((x) => x.designs[0].title === "בזמן שהתוכנה סגורה" && x.designs[0].sub === "ועוד שורה");
    assert.equal(d.designs.length, 1);
    // Saving goes on as usual with the new run.
    await page.locator("#fTitle").fill("אחרי");
    await ed.waitSaved((x) => x.designs[0].title === "אחרי");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
    if (again) await again.stop();
  }
});
