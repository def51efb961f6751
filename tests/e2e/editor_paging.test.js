"use strict";
// Every page and every row in view: the page preview moves through all pages of the run,
// the enlarged label through the list's rows (and jumps to a row by its number), with the
// overflow mark on a row whose text leaves the label.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const frameLabels = (page) => page.frameLocator("#sf").locator(".lb").count();

test("the page preview moves through every page of the run", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "c", sheet: "bc10", copies: 25, skip: 3 })]) });
  try {
    const { page } = ed;
    // page shown, labels on it, whether back and forward can be pressed
    const want = [["דף 1 מתוך 3", 7, true, false], ["דף 2 מתוך 3", 10, false, false], ["דף 3 מתוך 3", 8, false, true]];
    for (let i = 0; i < want.length; i++) {
      const [text, labels, first, last] = want[i];
      await ed.drawn();
      assert.equal(await page.locator("#pageOf").textContent(), text);
      assert.equal(await frameLabels(page), labels, text);
      assert.deepEqual([await page.locator("#pagePrev").isDisabled(), await page.locator("#pageNext").isDisabled()], [first, last], text);
      if (i < want.length - 1) await page.locator("#pageNext").click();
    }
    await page.locator("#pagePrev").click();
    await ed.drawn();
    assert.equal(await page.locator("#pageOf").textContent(), "דף 2 מתוך 3");
    // Fewer copies: the page in view is held within the run.
    await ed.tab("p");
    await page.locator("#pCopies").fill("5");
    await page.locator("#pCopies").press("Tab");
    await ed.drawn();
    assert.equal(await page.locator("#pageOf").textContent(), "דף 1 מתוך 1");
    assert.equal(await page.locator("#rowNav").isHidden(), true, "no rows without a list");
  } finally {
    await ed.close();
  }
});

test("the enlarged label moves through the rows, jumps to a row, and marks the rows that overflow", async () => {
  const rows = Array.from({ length: 45 }, (_, i) => `שם ${i + 1}\tכתובת ${i + 1}`);
  // Row 3 carries far more text than its label holds: each cell is cut at 120 characters,
  // so the text runs over eight columns.
  rows[2] = ["שם ארוך מאוד שלא נכנס", ...Array.from({ length: 8 }, () => "ועוד מילים ".repeat(11))].join("\t");
  const ed = await openEditor({ data: docOf([designOf({ id: "l", sheet: "a21", useList: true, list: rows.join("\n") })]) });
  try {
    const { page } = ed;
    const title = () => page.locator("#lbwrap .lb b").textContent();
    await ed.drawn();
    assert.equal(await page.locator("#rowNav").isVisible(), true);
    assert.equal(await page.locator("#rowOf").textContent(), "מתוך 45");
    assert.equal(await title(), "שם 1");
    assert.equal(await page.locator("#rowOver").isHidden(), true);
    assert.equal(await page.locator("#rowPrev").isDisabled(), true);
    await page.locator("#rowNext").click();
    assert.equal(await title(), "שם 2");
    await page.locator("#rowNext").click();
    assert.match(await title(), /^שם ארוך/);
    assert.equal(await page.locator("#rowOver").isVisible(), true, "the long row is marked");
    await page.locator("#rowAt").fill("45");
    await page.locator("#rowAt").press("Enter");
    assert.equal(await title(), "שם 45");
    assert.equal(await page.locator("#rowNext").isDisabled(), true);
    assert.equal(await page.locator("#rowOver").isHidden(), true);
    // A number beyond the list is held at its last row.
    await page.locator("#rowAt").fill("99");
    await page.locator("#rowAt").press("Enter");
    assert.equal(await title(), "שם 45");
    assert.equal(await page.locator("#pageOf").textContent(), "דף 1 מתוך 3");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
