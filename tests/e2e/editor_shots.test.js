"use strict";
// Pictures of the editor for the docs: one new design of each kind, 1400 x 900, written to docs/editor-<kind>.png.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const DOCS = path.resolve(__dirname, "../../docs");
const KINDS = ["card", "product", "ship", "gemach", "jar", "name"];

test("the editor for each kind of design, as the user first sees it", async () => {
  fs.mkdirSync(DOCS, { recursive: true });
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]), viewport: { width: 1400, height: 900 } });
  try {
    const { page } = ed;
    for (const kind of KINDS) {
      await page.locator("#newBtn").click();
      await page.locator(`#kinds button[data-kind="${kind}"]`).click();
      await ed.drawn();
      await page.frameLocator("#sf").locator(".pg").waitFor();
      // The same picture every run: no focus, no pointer over a control, no motion.
      await page.evaluate(() => document.activeElement.blur());
      await page.mouse.move(700, 880);
      await page.waitForTimeout(300);
      const file = path.join(DOCS, `editor-${kind}.png`);
      await page.screenshot({ path: file, animations: "disabled", caret: "hide" });
      assert.ok(fs.statSync(file).size > 20000, kind);
      // Right to left: the panel stands on the right of the preview.
      const [panel, preview] = await Promise.all([page.locator(".side").boundingBox(), page.locator(".pv").boundingBox()]);
      assert.ok(panel.x > preview.x, kind);
    }
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
