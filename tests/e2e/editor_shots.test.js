"use strict";
// The README's pictures as tools/screenshots takes them, looked at instead of written:
// one new design of each kind in the editor, the first-run terms and About.
const test = require("node:test");
const assert = require("node:assert/strict");
const { editorShots, aboutShots, sizeShots, EDITOR_SHOTS, ABOUT_SHOTS, SIZE_SHOTS } = require("./fixtures/shots");

test("the editor for each kind of design, as the user first sees it", async () => {
  const seen = [];
  const errors = await editorShots(async (name, png, page) => {
    assert.ok(png.length > 20000, name);
    // Right to left: the panel stands on the right of the preview.
    const [panel, preview] = await Promise.all([page.locator(".side").boundingBox(), page.locator(".pv").boundingBox()]);
    assert.ok(panel.x > preview.x, name);
    // The design just made, the last of the list, is the one shown.
    assert.deepEqual(await page.$eval("#dSel", (s) => [s.selectedIndex, s.options.length]), [seen.length + 1, seen.length + 2], name);
    seen.push(name);
  });
  assert.deepEqual(seen, EDITOR_SHOTS);
  assert.deepEqual(errors, []);
});

test("the first-run terms, then About once they are accepted", async () => {
  const seen = [];
  const errors = await aboutShots(async (name, png, page) => {
    assert.ok(png.length > 10000, name);
    const state = await page.evaluate(() => ({
      about: !document.getElementById("about").hidden,
      firstRun: !document.getElementById("firstRun").hidden,
      close: !document.getElementById("aboutX").hidden,
      others: [...document.querySelectorAll(".overlay")].filter((o) => o.id !== "about" && !o.hidden).map((o) => o.id),
    }));
    const terms = name === "terms.png";
    assert.deepEqual(state, { about: true, firstRun: terms, close: !terms, others: [] }, name);
    seen.push(name);
  });
  assert.deepEqual(seen, ABOUT_SHOTS);
  assert.deepEqual(errors, []);
});

const boxOf = (page, sel) => page.locator(sel).boundingBox();
const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test("narrow and wide windows: the preview in view while typing, the header in one row, the badge over nothing", async () => {
  const seen = [];
  const errors = await sizeShots(async (name, png, page) => {
    assert.ok(png.length > 20000, name);
    const { width, height } = page.viewportSize();
    const top = await boxOf(page, "#top"), one = await boxOf(page, "#one"), sig = await boxOf(page, ".sig");
    // One row: every command of the header stands on the same line.
    const mids = await page.$$eval("#top button", (bs) => bs.map((b) => { const r = b.getBoundingClientRect(); return r.top + r.height / 2; }));
    assert.ok(Math.max(...mids) - Math.min(...mids) < 4, `${name}: header rows ${mids}`);
    assert.ok(top.height < 80, `${name}: header ${top.height} px`);
    // The enlarged label's box is within the window, under the header, while the field is typed in.
    assert.ok(one.y >= top.y + top.height - 1 && one.y + one.height <= height, `${name}: preview ${JSON.stringify(one)}`);
    if (width < 1000) assert.equal(await page.evaluate(() => document.activeElement.id), "fExtra");
    // The badge covers no part of the panel or the preview.
    for (const sel of [".side", "#one", ".under"]) assert.ok(!meets(sig, await boxOf(page, sel)), `${name}: badge over ${sel}`);
    if (width >= 1600) {
      // The space is used: a large label and the whole page preview in view.
      assert.ok(one.width >= 1000, `${name}: label box ${one.width}`);
      const sheet = await boxOf(page, "#sheet");
      assert.ok(sheet.y + sheet.height <= height && sheet.height > 297 * 96 / 25.4 * 0.42, `${name}: page ${JSON.stringify(sheet)}`);
    }
    seen.push(name);
  });
  assert.deepEqual(seen, SIZE_SHOTS);
  assert.deepEqual(errors, []);
});
