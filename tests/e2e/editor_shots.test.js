"use strict";
// The README's pictures as tools/screenshots takes them, looked at instead of written:
// one new design of each kind in the editor, the first-run terms and About.
const test = require("node:test");
const assert = require("node:assert/strict");
const { editorShots, aboutShots, EDITOR_SHOTS, ABOUT_SHOTS } = require("./fixtures/shots");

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
