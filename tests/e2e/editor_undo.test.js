"use strict";
// Undo and redo in the editor, against the real host: every kind of change goes back and
// forth with Ctrl+Z / Ctrl+Y (and the header's buttons), through the save, so that what
// is undone is what data.json holds; a deleted design comes back from its toast.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf, png, tmpDir } = require("./fixtures/editor");
const { loadCore } = require("../web/load.js");

const Core = loadCore();
// The designs of a document as the editor holds them (the stored document of the test is
// not normalised until the editor first saves it).
const designs = (d) => JSON.stringify(Core.normalize(d).designs);

async function settled(ed) {
  // The last save has gone out and landed: data.json stops changing.
  let last = "", same = 0;
  for (let i = 0; i < 80; i++) {
    await ed.page.waitForTimeout(150);
    const now = fs.readFileSync(ed.dataPath, "utf8");
    same = now === last ? same + 1 : 0;
    if (same >= 8) return JSON.parse(now);
    last = now;
  }
  return JSON.parse(last);
}

const fixtures = tmpDir("pelmora-undo-");
const logoFile = path.join(fixtures, "logo.png");
fs.writeFileSync(logoFile, png(40, 20));
const backupFile = path.join(fixtures, "backup.lovanta");
fs.writeFileSync(backupFile, JSON.stringify(docOf([designOf({ id: "b1", title: "מהגיבוי" })])));

// name, what the user does
const ACTIONS = [
  ["a burst of typing in the title", async (ed) => { await ed.page.locator("#fTitle").pressSequentially(" ועוד", { delay: 40 }); }],
  ["a colour theme", async (ed) => { await ed.tab("s"); await ed.page.locator('#sTheme button[data-k="green"]').click(); }],
  ["the label sheet", async (ed) => { await ed.tab("p"); await ed.page.locator("#pSheet").selectOption("a21"); }],
  ["the merge list typed", async (ed) => { await ed.tab("l"); await ed.page.locator("#lList").pressSequentially("אחד\nשניים", { delay: 30 }); }],
  ["a logo from a file", async (ed) => { await ed.page.locator("#lgFile").setInputFiles(logoFile); await ed.page.waitForSelector("#lgImg:not([hidden])"); }],
  ["a new design", async (ed) => {
    await ed.page.locator("#newBtn").click();
    await ed.page.locator('#kinds button[data-kind="jar"]').click();
  }],
  ["a copy", async (ed) => { await ed.page.locator("#dDup").click(); }],
  ["a delete", async (ed) => { await ed.page.locator("#dDel").click(); await ed.page.locator("#askYes").click(); }],
  ["a backup restored", async (ed) => {
    await ed.page.locator("#bkBtn").click();
    await ed.page.locator("#bkFile").setInputFiles(backupFile);
    await ed.page.locator("#bkOpened details > .btn").click();
    await ed.page.locator("#askYes").click();
  }],
];

test("every kind of change is undone and redone, on disk as in the window", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "ראשון" }), designOf({ id: "b", title: "שני" })]) });
  try {
    const { page } = ed;
    for (const [name, act] of ACTIONS) {
      await ed.tab("c");
      const before = await settled(ed);
      await act(ed);
      const after = await settled(ed);
      assert.notEqual(designs(after), designs(before), name + " changed the document");
      await page.keyboard.press("Control+z");
      assert.equal(designs(await settled(ed)), designs(before), name + ": undone");
      assert.equal(await page.locator("#fTitle").inputValue(), (before.designs.find((d) => d.id === before.cur) || before.designs[0]).title, name);
      await page.keyboard.press("Control+Shift+z");
      assert.equal(designs(await settled(ed)), designs(after), name + ": redone");
      await page.locator("#undoBtn").click();
      assert.equal(designs(await settled(ed)), designs(before), name + ": undone by the button");
      await page.keyboard.press("Control+y");
      assert.equal(designs(await settled(ed)), designs(after), name + ": redone by Ctrl+Y");
    }
    // All the way back, across the delete and the restore, to the stored document.
    for (let i = 0; i < ACTIONS.length; i++) await page.locator("#undoBtn").click();
    const first = await settled(ed);
    assert.deepEqual(first.designs.map((d) => d.title), ["ראשון", "שני"]);
    assert.equal(await page.locator("#undoBtn").isDisabled(), true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a delete is taken back from its toast", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "ראשון" }), designOf({ id: "b", title: "שני" }), designOf({ id: "c", title: "שלישי" })], "b") });
  try {
    const { page } = ed;
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await ed.waitSaved((d) => d.designs.length === 2);
    await page.locator("#toastBtns button", { hasText: "ביטול" }).click();
    const back = await ed.waitSaved((d) => d.designs.length === 3);
    assert.deepEqual(back.designs.map((d) => d.id), ["a", "b", "c"]);
    assert.equal(await page.locator("#fTitle").inputValue(), "שני");
    // After other changes, the toast's button still puts the design back in its place.
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await ed.waitSaved((d) => d.designs.length === 2);
    await page.locator("#fTitle").fill("אחר כך");
    await ed.waitSaved((d) => d.designs[0].title === "אחר כך");
    await page.locator("#toastBtns button", { hasText: "ביטול" }).click();
    const again = await ed.waitSaved((d) => d.designs.length === 3);
    assert.deepEqual(again.designs.map((d) => d.id), ["a", "b", "c"]);
    assert.equal(again.designs[0].title, "אחר כך", "the later change stays");
  } finally {
    await ed.close();
  }
});
