"use strict";
// No doubled actions: a double click on a command that acts once acts once, against the
// real host (print windows opened, designs made, backup files written), at the speeds a
// double click comes at.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const printWindows = (host) => host.launches().filter((l) => l.prog === "chromium" && l.args.some((a) => a.includes("/kit?auto=1&job=")));
const files = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir) : []);

// command, what to do first, how many times it acted
const COMMANDS = [
  ["🖨️ הדפסה", "#printBtn", null, (ed) => printWindows(ed.host).length],
  ["שכפול", "#dDup", null, (ed) => ed.data().designs.length - 1],
  ["שמירת קובץ גיבוי", "#bkSave", async (ed) => { await ed.page.locator("#bkBtn").click(); }, (ed) => files(ed.outputDir).length],
  ["a kind in the new-design dialog", '#kinds button[data-kind="jar"]', async (ed) => {
    await ed.page.locator("#newBtn").click();
    await ed.page.locator("#newDlg").waitFor({ state: "visible" });
  }, (ed) => ed.data().designs.length - 1],
];

test("a double click on a command acts once", async () => {
  for (const [name, sel, first, acted] of COMMANDS) {
    for (const gap of [0, 120, 300]) {
      const ed = await openEditor({ data: docOf([designOf({ id: "a", name: "כרטיס", title: "אחד" })]) });
      try {
        if (first) await first(ed);
        const box = await ed.page.locator(sel).boundingBox();
        const x = box.x + box.width / 2, y = box.y + box.height / 2;
        await ed.page.mouse.click(x, y);
        await ed.page.waitForTimeout(gap);
        await ed.page.mouse.click(x, y);
        await ed.page.waitForTimeout(1500);
        assert.equal(acted(ed), 1, `${name}, clicks ${gap} ms apart`);
        assert.deepEqual(ed.errors, []);
      } finally {
        await ed.close();
      }
    }
  }
});

test("a second press after the first has done its work acts again", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", name: "כרטיס", title: "אחד" })]) });
  try {
    await ed.page.locator("#dDup").click();
    await ed.page.waitForTimeout(900);
    await ed.page.locator("#dDup").click();
    await ed.waitSaved((d) => d.designs.length === 3);
  } finally {
    await ed.close();
  }
});
