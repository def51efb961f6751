"use strict";
// The backup dialog: every daily backup and backup file with when it was written and its
// designs by name; one design restored beside the current ones, or the whole backup after
// the question.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf, configDir, outputDir, tmpDir } = require("./fixtures/editor");

const put = (file, doc, time) => {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, typeof doc === "string" ? doc : JSON.stringify(doc));
  fs.utimesSync(file, time / 1000, time / 1000);
};
const two = (n) => String(n).padStart(2, "0");
const clock = (t) => two(new Date(t).getHours()) + ":" + two(new Date(t).getMinutes());
const summaries = (page, list) => page.locator(`#${list} summary`).allTextContents();

const six = docOf(["א", "ב", "ג", "ד", "ה", "ו"].map((n, i) => designOf({ id: "now" + i, name: n })), "now2");

test("each backup shows when it was written and how many designs it holds, in words that agree", async () => {
  const home = tmpDir("pelmora-bk-");
  const now = new Date();
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 9, 14).getTime();
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 18, 30).getTime();
  const old = new Date(2026, 10, 15, 7, 5).getTime();
  const backups = path.join(configDir(home), "backups");
  put(path.join(backups, "data-2031-01-03.json"), docOf([designOf({ id: "t1", name: "ריבה", kind: "jar" })]), today);
  put(path.join(backups, "data-2031-01-02.json"), docOf([designOf({ id: "y1", name: "כרטיס" }), designOf({ id: "y2", name: "משלוחים", kind: "ship" })]), yesterday);
  put(path.join(backups, "data-2026-12-31.json"), docOf([designOf({ id: "o1" }), designOf({ id: "o2" }), designOf({ id: "o3" })]), old);
  put(path.join(backups, "data-2026-12-30.json"), "{broken", old);
  put(outputDir(home, "גיבוי מדבקות.lovanta"), docOf([designOf({ id: "f1", name: "מהקובץ" })]), yesterday);
  const ed = await openEditor({ home, data: six });
  try {
    const { page } = ed;
    await page.locator("#bkBtn").click();
    await page.waitForFunction(() => document.querySelectorAll("#bkDays summary").length === 3);
    assert.deepEqual(await summaries(page, "bkDays"), [
      `📅 היום ${clock(today)} · עיצוב אחד`, `📅 אתמול ${clock(yesterday)} · 2 עיצובים`, "📅 15/11/2026 07:05 · 3 עיצובים",
    ]);
    assert.deepEqual(await summaries(page, "bkFiles"), [`💾 גיבוי מדבקות.lovanta · אתמול ${clock(yesterday)} · עיצוב אחד`]);
    assert.equal(await page.locator("#bkFilesTitle").textContent(), "קבצי הגיבוי בתיקייה \"Documents/Pelmora\"");
    // Opened, a backup names its designs, each with the emoji of its kind.
    await page.locator("#bkDays summary").nth(1).click();
    assert.deepEqual(await page.locator("#bkDays details[open] .bk-designs span").allTextContents(), ["💼 כרטיס", "📦 משלוחים"]);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("one design comes back from a daily backup beside the current ones, never in place of any", async () => {
  const home = tmpDir("pelmora-bk-");
  // The backup holds a design of an id the document still has (changed since) and one deleted since.
  const kept = designOf({ id: "now1", name: "ב", title: "כפי שהיה אתמול" });
  put(path.join(configDir(home), "backups", "data-2031-01-02.json"), docOf([kept, designOf({ id: "gone", name: "נמחק", title: "ישן" })]), Date.now() - 86400000);
  const ed = await openEditor({ home, data: six });
  try {
    const { page } = ed;
    for (const [at, want] of [[1, { id: "gone", name: "נמחק", title: "ישן" }], [0, { name: "ב", title: "כפי שהיה אתמול" }]]) {
      await page.locator("#bkBtn").click();
      await page.locator("#bkDays summary").first().click();
      await page.locator("#bkDays details[open] .bk-designs button").nth(at).click();
      await ed.waitToast(`✓ העיצוב "${want.name}" נוסף מהגיבוי, ליד העיצובים שהיו.`);
      assert.equal(await page.locator("#bkDlg").isHidden(), true);
      assert.equal(await page.locator("#fTitle").inputValue(), want.title, "the design restored is shown");
    }
    const d = await ed.waitSaved((x) => x.designs.length === 8);
    // The six stay as they were, in their order; the two come after them.
    assert.deepEqual(d.designs.slice(0, 6), six.designs.map((x) => d.designs.find((y) => y.id === x.id)));
    assert.deepEqual(d.designs.slice(0, 6).map((x) => [x.id, x.title]), six.designs.map((x) => [x.id, x.title]));
    assert.equal(d.designs[6].id, "gone");
    // The one whose id is taken comes as a copy of its own beside it.
    assert.notEqual(d.designs[7].id, "now1");
    assert.equal(d.designs[7].title, "כפי שהיה אתמול");
    assert.equal(d.cur, d.designs[7].id);
    // Undo takes the last one back.
    await page.keyboard.press("Control+z");
    await ed.waitSaved((x) => x.designs.length === 7);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("the whole backup replaces the document only after the question, which starts on cancel", async () => {
  const home = tmpDir("pelmora-bk-");
  const backup = docOf([designOf({ id: "b1", name: "מהגיבוי" }), designOf({ id: "b2", name: "שני" })]);
  put(outputDir(home, "גיבוי מדבקות.lovanta"), backup, Date.now());
  const ed = await openEditor({ home, data: six });
  try {
    const { page } = ed;
    await page.locator("#bkBtn").click();
    await page.locator("#bkFiles summary").first().click();
    await page.locator("#bkFiles details[open] > .btn").click();
    await page.locator("#askDlg").waitFor({ state: "visible" });
    assert.equal(await page.locator("#askTitle").textContent(), "לשחזר את כל הגיבוי?");
    assert.equal(await page.locator("#askText").textContent(), "מה שיש עכשיו (6 עיצובים) יוחלף במה שבגיבוי (2 עיצובים). אפשר לבטל את השחזור עם ↶.");
    await page.waitForFunction(() => document.activeElement.id === "askNo");
    // Enter on the first focus keeps the work.
    await page.keyboard.press("Enter");
    await page.waitForTimeout(600);
    assert.equal(ed.data().designs.length, 6);
    await page.locator("#bkFiles details[open] > .btn").click();
    await page.locator("#askYes").click();
    await ed.waitToast("✓ הגיבוי שוחזר.");
    const d = await ed.waitSaved((x) => x.designs.length === 2);
    assert.deepEqual(d.designs.map((x) => x.name), ["מהגיבוי", "שני"]);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a backup file opened from anywhere shows its designs the same way; a file that is none says why", async () => {
  const dir = tmpDir("pelmora-bkf-");
  const file = path.join(dir, "מהמחשב השני.lovanta");
  put(file, docOf([designOf({ id: "x1", name: "ממחשב אחר", kind: "gemach", title: "שם" })]), new Date(2026, 10, 30, 23, 59).getTime());
  const ed = await openEditor({ data: six });
  try {
    const { page } = ed;
    await page.locator("#bkBtn").click();
    await page.setInputFiles("#bkFile", file);
    await page.locator("#bkOpened details[open]").waitFor();
    assert.deepEqual(await summaries(page, "bkOpened"), ["📂 מהמחשב השני.lovanta · 30/11/2026 23:59 · עיצוב אחד"]);
    assert.deepEqual(await page.locator("#bkOpened .bk-designs span").allTextContents(), ["🤝 ממחשב אחר"]);
    await page.locator("#bkOpened .bk-designs button").click();
    const d = await ed.waitSaved((x) => x.designs.length === 7);
    assert.equal(d.designs[6].name, "ממחשב אחר");
    await page.locator("#bkBtn").click();
    for (const [name, text, message] of [["broken.lovanta", "{\"v\":1,\"designs\":[", "הקובץ לא נראה כמו קובץ גיבוי."],
      ["empty.json", "{\"v\":1,\"designs\":[]}", "אין עיצובים בקובץ."]]) {
      fs.writeFileSync(path.join(dir, name), text);
      await page.setInputFiles("#bkFile", path.join(dir, name));
      await ed.waitToast(message);
    }
  } finally {
    await ed.close();
  }
});
