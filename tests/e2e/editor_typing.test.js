"use strict";
// The editor's panel: typing, clamped fields, the list box and saving, also as the window closes.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { openEditor, designOf, docOf, png, pngUrl } = require("./fixtures/editor");

const doc = () => docOf([designOf({ id: "one", name: "ראשון", title: "התחלה" })]);

test("typing sends one save, after the last key, with the cleaned text while the field keeps what was typed", async () => {
  const ed = await openEditor({ data: doc() });
  try {
    const { page } = ed;
    await page.locator("#fTitle").fill("");
    await page.waitForTimeout(700);
    ed.saves.length = 0;
    await page.locator("#fTitle").pressSequentially("a  b", { delay: 40 });
    assert.equal(ed.saves.length, 0, "nothing is sent while the keys come");
    await page.waitForTimeout(1100);
    assert.equal(ed.saves.length, 1, "one save for the burst of keys");
    assert.equal(JSON.parse(ed.saves[0].body).designs[0].title, "a b");
    assert.equal(await page.locator("#fTitle").inputValue(), "a  b", "the field keeps both blanks");
    const stored = await ed.waitSaved((d) => d.designs[0].title === "a b");
    assert.equal(stored.cur, "one");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("number fields show their clamped values and store them", async () => {
  // A design stored with an offset of its own shows that offset's fields.
  const ed = await openEditor({ data: docOf([designOf({ id: "one", name: "ראשון", title: "התחלה", dx: 1 })]) });
  try {
    const { page } = ed;
    await ed.tab("p");
    await page.selectOption("#pSheet", "custom");
    assert.equal(await page.locator("#pCustom").isVisible(), true);
    const cases = [
      // field, typed, shown, stored member path
      ["#cCols", "0", "1", ["custom", "cols"], 1],
      ["#cCols", "", "1", ["custom", "cols"], 1],
      ["#cCols", "25", "10", ["custom", "cols"], 10],
      ["#cCols", "3", "3", ["custom", "cols"], 3],
      ["#cH", "400", "297", ["custom", "h"], 297],
      ["#pDx", "2.5", "2.5", ["dx"], 2.5],
      ["#pDx", "12", "10", ["dx"], 10],
      ["#pDx", "-12", "-10", ["dx"], -10],
      ["#pDy", "", "0", ["dy"], 0],
      ["#pCopies", "5000", "2000", ["copies"], 2000],
      ["#pSkip", "-3", "0", ["skip"], 0],
    ];
    for (const [sel, typed, shown, at, stored] of cases) {
      await page.locator(sel).fill(typed);
      await page.locator(sel).press("Tab");
      assert.equal(await page.locator(sel).inputValue(), shown, `${sel} ${JSON.stringify(typed)}`);
      const d = await ed.waitSaved((x) => at.reduce((o, k) => o[k], x.designs[0]) === stored);
      assert.equal(d.designs[0].sheet, "custom");
    }
    // Back on a ready sheet the custom group hides; the measures stay with the design.
    await page.selectOption("#pSheet", "a21");
    assert.equal(await page.locator("#pCustom").isVisible(), false);
    const d = await ed.waitSaved((x) => x.designs[0].sheet === "a21");
    assert.equal(d.designs[0].custom.cols, 3);
  } finally {
    await ed.close();
  }
});

test("the list box switches list mode on and counts the rows it keeps", async () => {
  const ed = await openEditor({ data: doc() });
  try {
    const { page } = ed;
    await ed.tab("l");
    assert.equal(await page.locator("#lUse").isChecked(), false);
    assert.equal(await page.locator("#lCount").textContent(), "");
    await page.locator("#lList").pressSequentially("משה כהן");
    assert.equal(await page.locator("#lUse").isChecked(), true);
    assert.equal(await page.locator("#lCount").textContent(), "שורה אחת");
    const cases = [
      ["משה\tרחוב 1\nיוסי, רחוב 2\n\n  \nדנה;חיפה", "3 שורות"],
      ["\n  \n\t\n", "0 שורות"],
      ["", ""],
    ];
    for (const [text, count] of cases) {
      await page.locator("#lList").fill(text);
      assert.equal(await page.locator("#lCount").textContent(), count, JSON.stringify(text));
    }
    // Emptying the list leaves list mode on.
    assert.equal(await page.locator("#lUse").isChecked(), true);
    const d = await ed.waitSaved((x) => x.designs[0].list === "" && x.designs[0].useList === true);
    assert.equal(d.designs[0].useList, true);
  } finally {
    await ed.close();
  }
});

// The page is closed the way a user closes the window (its unload handlers run)
// 200 ms after a change, well inside the 500 ms wait of a save.
async function closeSoonAfterChange(data, title) {
  const ed = await openEditor({ data });
  try {
    await ed.page.locator("#fTitle").fill(title);
    await ed.page.waitForTimeout(200);
    await ed.page.close({ runBeforeUnload: true });
    return await ed.waitSaved((d) => d.designs[0].title === title, 4000).catch(() => ed.data());
  } finally {
    await ed.close();
  }
}

test("closing the window 200 ms after a change still saves it, for a small and for a large document", async () => {
  const small = doc();
  const big = docOf([designOf({ id: "big", name: "עם לוגו", logo: pngUrl(png(200, 160, { noise: true })) }),
    designOf({ id: "two", name: "שני" })]);
  const bigText = JSON.stringify(big);
  assert.ok(bigText.length > 64 * 1024, "the large document is over the keepalive budget");
  for (const [what, data] of [["small", small], ["large", big]]) {
    const d = await closeSoonAfterChange(data, "נשמר בסגירה " + what);
    assert.equal(d.designs[0].title, "נשמר בסגירה " + what, what);
    assert.equal(d.designs.length, data.designs.length);
    if (what === "large") assert.equal(d.designs[0].logo, big.designs[0].logo);
  }
});

test("a large document is sent as it changes, one save at a time, and the last state wins", async () => {
  const big = docOf([designOf({ id: "big", name: "עם לוגו", logo: pngUrl(png(200, 160, { noise: true })) })]);
  const ed = await openEditor({ data: big });
  try {
    const { page } = ed;
    await page.locator("#fTitle").fill("");
    await page.locator("#fTitle").pressSequentially("abcdefgh", { delay: 10 });
    const d = await ed.waitSaved((x) => x.designs[0].title === "abcdefgh");
    assert.equal(d.designs[0].logo, big.designs[0].logo);
    // Not one request per key: keys that come while a save is on its way ride on the next.
    await page.waitForTimeout(300);
    const titles = ed.saves.map((s) => JSON.parse(s.body).designs[0].title).filter((t) => t !== "התחלה");
    assert.equal(titles[titles.length - 1], "abcdefgh");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a logo is stored as a PNG of at most 700 px; removing it empties the logo", async () => {
  const ed = await openEditor({ data: doc() });
  const file = require("node:path").join(ed.home, "wide.png");
  fs.writeFileSync(file, png(1400, 350));
  const bad = require("node:path").join(ed.home, "broken.png");
  fs.writeFileSync(bad, "not an image");
  try {
    const { page } = ed;
    assert.equal(await page.locator("#lgImg").isVisible(), false);
    await page.setInputFiles("#lgFile", file);
    const d = await ed.waitSaved((x) => !!x.designs[0].logo);
    assert.match(d.designs[0].logo, /^data:image\/png;base64,/);
    const size = await page.evaluate((src) => new Promise((res) => {
      const i = new Image();
      i.onload = () => res([i.naturalWidth, i.naturalHeight]);
      i.src = src;
    }), d.designs[0].logo);
    assert.deepEqual(size, [700, 175]);
    assert.equal(await page.locator("#lgImg").isVisible(), true);
    assert.equal(await page.locator("#lgDel").isVisible(), true);

    await page.setInputFiles("#lgFile", bad);
    await ed.waitToast("לא הצלחנו לפתוח את התמונה.");
    assert.equal(ed.data().designs[0].logo, d.designs[0].logo, "a bad file leaves the logo");

    await page.locator("#lgDel").click();
    await ed.waitSaved((x) => x.designs[0].logo === "");
    assert.equal(await page.locator("#lgImg").isVisible(), false);
  } finally {
    await ed.close();
  }
});

test("a stored document whose current id is missing opens on its first design; no stored document gives a saved sample card", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", name: "אחד" }), designOf({ id: "b", name: "שתיים" })], "gone") });
  try {
    assert.equal(await ed.page.locator("#dSel").inputValue(), "a");
    assert.equal(await ed.page.locator("#fTitle").inputValue(), "כותרת");
  } finally {
    await ed.close();
  }
  // No stored document at all (a damaged one is kept, not saved over: editor_damaged.test.js).
  const fresh = await openEditor({});
  try {
    const saved = await fresh.waitSaved((x) => x.designs && x.designs.length === 1);
    assert.equal(saved.designs[0].kind, "card");
    assert.equal(saved.designs[0].title, "משה כהן");
    assert.equal(saved.cur, saved.designs[0].id);
  } finally {
    await fresh.close();
  }
});
