"use strict";
// The printer calibrated once for every design, a design's own offset kept on top of it, and
// a long PDF export that says what it is doing and can be cancelled: in the editor, against
// the real host, with the labels measured on the exported file.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf, configDir, waitUntil } = require("./fixtures/editor");
const { Core, sheetErrors, worst, countEdges } = require("./kitpdf");
const { assertQpdfClean } = require("./lib/qpdf");

// Labels whose edges show on the page: a dark frame drawn from each label's edge inwards.
const bare = { layout: "frame", theme: "black", border: "none", title: "", sub: "", lines: "", phone: "", extra: "", icon: "" };
const files = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

// Every label edge of the first page of a PDF, within 0.05 mm of its slot moved by (dx, dy),
// by both renderers.
async function assertPlaced(file, design, dx, dy, what) {
  assertQpdfClean(file, what);
  const g = Core.geom(Core.design(design)), boxes = [];
  for (let s = 0; s < g.cols * g.rows; s++) boxes.push(Core.slot(g, s, dx, dy));
  for (const [renderer, errs] of Object.entries(await sheetErrors(file, boxes))) {
    assert.ok(countEdges(errs) >= g.cols * g.rows, `${what}, ${renderer}: ${countEdges(errs)} edges`);
    assert.ok(worst(errs) <= 0.05, `${what}, ${renderer}: worst ${worst(errs).toFixed(3)} mm`);
  }
}

// The PDF the editor saves now, and the message it says.
async function savePdf(ed) {
  const before = files(ed.outputDir);
  await ed.page.locator("#pdfBtn").click();
  await ed.page.waitForFunction(() => !document.querySelector("#toast").hidden && document.querySelector("#busy").hidden);
  const added = files(ed.outputDir).filter((f) => !before.includes(f));
  assert.equal(added.length, 1, `${added}: ${await ed.toast()}`);
  return { file: path.join(ed.outputDir, added[0]), message: await ed.toast() };
}

test("the printer calibrated in one design prints every design with it, in tenths, negative values too", async () => {
  const cards = designOf(Object.assign({ id: "cards", name: "כרטיסים", sheet: "bc10" }, bare));
  const party = designOf(Object.assign({ id: "party", name: "מסיבה", sheet: "a65" }, bare));
  const ed = await openEditor({ browser: "real", data: docOf([party, cards], "party") });
  try {
    const { page, host } = ed;
    const other = await ed.context.newPage();
    await other.goto(host.base + "/");
    await other.waitForFunction(() => document.querySelector("#info").textContent !== "");
    await ed.tab("p");
    assert.match(await page.locator("#prNow").textContent(), /עוד לא כוילה/);
    assert.equal(await page.locator("#pOwn").isVisible(), false, "no design offset, no extra fields");
    // Typed as a user types it: -0.8 is a valid value of the field and reads in its order.
    await page.locator("#prDx").fill("-0.8");
    await page.locator("#prDx").press("Tab");
    await page.locator("#prDy").fill("1.3");
    await page.locator("#prDy").press("Tab");
    await waitUntil(() => {
      const p = JSON.parse(fs.readFileSync(configDir(ed.home, "prefs.json"), "utf8"));
      return p.printer && p.printer.dx === -0.8 && p.printer.dy === 1.3;
    });
    assert.equal(await page.locator("#prDx").evaluate((el) => el.validity.valid && getComputedStyle(el).direction), "ltr");
    assert.equal(await page.locator("#prDx").inputValue(), "-0.8");
    await page.waitForFunction(() => document.querySelector("#prNow").textContent.includes("-0.8 מ״מ שמאלה ו-1.3 מ״מ למטה"));
    // A window opened before the change prints with it too.
    await other.waitForFunction(() => document.querySelector("#prNow").textContent.includes("-0.8 מ״מ שמאלה ו-1.3 מ״מ למטה"));
    assert.equal(await other.locator("#prDx").inputValue(), "-0.8");
    // The designs themselves are not changed by it.
    assert.deepEqual(ed.data().designs.map((d) => [d.dx || 0, d.dy || 0]), [[0, 0], [0, 0]]);

    // The other design prints with it.
    await page.locator("#dSel").selectOption("cards");
    const { file, message } = await savePdf(ed);
    assert.ok(message.endsWith("הקובץ נשמר עם הזזת כיול של -0.8 מ״מ שמאלה ו-1.3 מ״מ למטה."), message);
    await assertPlaced(file, cards, -0.8, 1.3, "cards with the printer's offset");
    assert.ok(host.alive());
  } finally {
    await ed.close();
  }
});

test("two quick changes of the calibration keep the newer one, however late the first answer comes", async () => {
  const ed = await openEditor({ browser: "stub", data: docOf([designOf(Object.assign({ id: "a", sheet: "a65" }, bare))]) });
  try {
    const { page } = ed;
    await ed.tab("p");
    // The first answer is held back until the second change has been made.
    let first = true, release;
    const held = new Promise((r) => { release = r; });
    await page.route("**/api/printer", async (route) => {
      const reply = await route.fetch();
      if (first) { first = false; await held; }
      await route.fulfill({ response: reply });
    });
    await page.locator("#prDx").fill("0.5");
    await page.locator("#prDx").press("Tab");
    await page.locator("#prDy").fill("-2");
    await page.locator("#prDy").press("Tab");
    await page.waitForTimeout(300);
    release();
    await waitUntil(() => {
      const p = JSON.parse(fs.readFileSync(configDir(ed.home, "prefs.json"), "utf8"));
      return p.printer && p.printer.dx === 0.5 && p.printer.dy === -2;
    });
    // The newer answer shown, however long a busy machine takes, and a moment given to an
    // older answer that would put its values back.
    const shown = "כל העיצובים מודפסים עם הזזה של 0.5 מ״מ שמאלה ו--2 מ״מ למטה.";
    await Promise.all([
      page.waitForFunction((t) => document.querySelector("#prNow").textContent === t, shown).catch(() => {}),
      page.waitForTimeout(300),
    ]);
    assert.equal(await page.locator("#prNow").textContent(), shown);
    assert.deepEqual([await page.locator("#prDx").inputValue(), await page.locator("#prDy").inputValue()], ["0.5", "-2"]);
  } finally {
    await ed.close();
  }
});

test("a stored design's own offset stays on top of the printer's, shown as an extra only where there is one", async () => {
  // Saved by an earlier version, with its own offset (the offset lived in each design then).
  const old = designOf(Object.assign({ id: "old", name: "ישן", sheet: "a65", dx: 1.5, dy: -0.5 }, bare));
  const fresh = designOf(Object.assign({ id: "fresh", name: "חדש", sheet: "a65" }, bare));
  const ed = await openEditor({ browser: "real", data: docOf([old, fresh], "old") });
  try {
    const { page } = ed;
    await ed.tab("p");
    assert.equal(await page.locator("#pOwn").isVisible(), true);
    assert.equal(await page.locator("#pOwn h3").textContent(), "הזזה נוספת לעיצוב הזה");
    assert.deepEqual([await page.locator("#pDx").inputValue(), await page.locator("#pDy").inputValue()], ["1.5", "-0.5"]);
    // Without a calibration it prints exactly where it printed.
    let out = await savePdf(ed);
    await assertPlaced(out.file, old, 1.5, -0.5, "the stored design as before");
    assert.ok(out.message.endsWith("עם הזזת כיול של 1.5 מ״מ שמאלה ו--0.5 מ״מ למטה."), out.message);
    // With one, both add up.
    await page.locator("#prDx").fill("-1");
    await page.locator("#prDx").press("Tab");
    await waitUntil(async () => (await page.locator("#prNow").textContent()).includes("-1 מ״מ שמאלה"));
    out = await savePdf(ed);
    await assertPlaced(out.file, old, 0.5, -0.5, "the stored design with the printer's offset");
    // The other design has none of its own: no extra fields.
    await page.locator("#dSel").selectOption("fresh");
    assert.equal(await page.locator("#pOwn").isVisible(), false);
    // Taking the extra away leaves the design on the printer's offset alone.
    await page.locator("#dSel").selectOption("old");
    await page.locator("#pOwnZero").click();
    await ed.waitSaved((doc) => doc.designs[0].dx === 0 && doc.designs[0].dy === 0);
    assert.equal(await page.locator("#pOwn").isVisible(), false);
    // One click, one step: a single undo brings both back.
    await page.locator("#undoBtn").click();
    await ed.waitSaved((doc) => doc.designs[0].dx === 1.5 && doc.designs[0].dy === -0.5);
  } finally {
    await ed.close();
  }
});

// A browser that writes a part of its file at once and works on for a minute, as a long job
// does; it says it has started by a file beside its output.
const SLOW = `
for a in "$@"; do case "$a" in --print-to-pdf=*) out="\${a#--print-to-pdf=}";; esac; done
printf '%-700s' '%PDF-1.4 partial' > "$out"
: > "\${out%/*}/started"
/usr/bin/sleep 60
printf '%-2000s' '%PDF-1.4' > "$out"
`;
const rows = (n) => Array.from({ length: n }, (_, i) => `אורח ${i + 1}`).join("\n");

test("a long export shows its stage and can be cancelled, leaving nothing in the output folder", async () => {
  const big = designOf({ id: "big", name: "רשימה ארוכה", sheet: "a65", useList: true, list: rows(650) });
  const ed = await openEditor({ browser: { script: SLOW }, data: docOf([big]) });
  const parts = path.join(ed.home, ".cache", "KorvidLabels", "exports");
  try {
    const { page } = ed;
    await page.locator("#pdfBtn").click();
    await waitUntil(() => fs.existsSync(path.join(parts, "started")));
    await page.waitForFunction(() => document.querySelector("#busyText").textContent.startsWith("מסדרים את המדבקות…"));
    assert.equal(await page.locator("#busyText").textContent(), "מסדרים את המדבקות… (10 דפים)");
    assert.equal(await page.locator("#busyStop").isVisible(), true);
    // While the browser writes, nothing stands in the output folder.
    assert.deepEqual(files(ed.outputDir), []);
    await page.locator("#busyStop").click();
    await ed.waitToast("שמירת ה-PDF בוטלה.");
    assert.equal(await page.locator("#busy").isHidden(), true);
    assert.notEqual(await page.locator("#toast").getAttribute("class"), "toast bad");
    assert.deepEqual(files(ed.outputDir), []);
    assert.deepEqual(files(parts).filter((f) => f !== "started"), []);
  } finally {
    await ed.close();
  }
});

test("an export cut off by the program's end leaves nothing in the output folder", async () => {
  const big = designOf({ id: "big", name: "רשימה ארוכה", sheet: "a65", useList: true, list: rows(650) });
  const ed = await openEditor({ browser: { script: SLOW }, data: docOf([big]) });
  const parts = path.join(ed.home, ".cache", "KorvidLabels", "exports");
  try {
    await ed.page.locator("#pdfBtn").click();
    await waitUntil(() => fs.existsSync(path.join(parts, "started")));
    await ed.host.kill("SIGKILL");
    await ed.page.waitForTimeout(500);
    assert.deepEqual(files(ed.outputDir), []);
  } finally {
    await ed.close();
  }
});

test("a real export of 2000 labels shows the pages it arranges and lands whole", async () => {
  const big = designOf({ id: "big", name: "אלפיים", sheet: "a65", useList: true, list: rows(2000) });
  const ed = await openEditor({ browser: "real", data: docOf([big]) });
  try {
    const { page } = ed;
    await page.evaluate(() => {
      window.seen = [];
      new MutationObserver(() => window.seen.push(document.querySelector("#busyText").textContent))
        .observe(document.querySelector("#busyText"), { childList: true, characterData: true, subtree: true });
    });
    const { file } = await savePdf(ed);
    const seen = await page.evaluate(() => window.seen);
    assert.ok(seen.includes("מסדרים את המדבקות… (31 דפים)"), JSON.stringify(seen));
    for (const s of seen.filter((t) => t.startsWith("כותבים"))) assert.match(s, /^כותבים את הדפים: \d+ מתוך 31$/);
    assertQpdfClean(file, "2000 labels");
  } finally {
    await ed.close();
  }
});
