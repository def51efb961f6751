"use strict";
// The editor and text that does not fit: the warning naming what overflows, the question
// before printing, the automatic size, the symbol field counting whole emoji, the skip
// field held below the sheet, and the calibration sheet with its plain captions.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf, waitUntil } = require("./fixtures/editor");

const LONG = Array(14).fill("שורה ארוכה של טקסט שלא נגמרת").join("\n");
const SCHOOL = "בית הספר היסודי הממלכתי דתי על שם הרב אברהם יצחק הכהן קוק בשכונת רמת אלחנן";
const cells = (n) => Array(n).fill("רחוב הרב קוק 12 דירה 4").join("\t");
const printJobs = (host) => host.launches().filter((l) => l.prog === "chromium" && l.args.some((a) => a.includes("/kit?auto=1&job=")));

async function warning(page) {
  await page.waitForTimeout(400);   // the measuring runs a moment after the redraw
  return page.evaluate(() => {
    const el = document.querySelector("#ovWarn");
    return el && !el.hidden ? el.textContent : "";
  });
}

test("the warning names what overflows, and printing asks first", async () => {
  const list = ["דן", `${SCHOOL}\t${cells(9)}`, "", "ש", `${SCHOOL}\t${cells(9)}`].join("\n");
  const ed = await openEditor({ data: docOf([
    designOf({ id: "own", lines: LONG }),
    designOf({ id: "rows", sheet: "a65", useList: true, list }),
    designOf({ id: "fits", title: "משה כהן" }),
  ]) });
  try {
    const { page, host } = ed;
    // cases: design, warning
    const cases = [
      ["own", "⚠️ הטקסט של העיצוב לא נכנס למדבקה וייחתך בהדפסה. אפשר לקצר, להקטין את הגודל או לבחור \"גודל אוטומטי\"."],
      // Rows 2 and 4 (the list's lines 2 and 5: line 3 is blank and not a label).
      ["rows", "⚠️ הטקסט בשורות 2, 4 של הרשימה לא נכנס למדבקה וייחתך בהדפסה. אפשר לקצר, להקטין את הגודל או לבחור \"גודל אוטומטי\"."],
      ["fits", ""],
    ];
    for (const [id, want] of cases) {
      await page.selectOption("#dSel", id);
      await ed.drawn();
      assert.equal(await warning(page), want, id);
    }
    // The preview marks the overflowing labels, on the page and enlarged.
    await page.selectOption("#dSel", "rows");
    await ed.drawn();
    await page.waitForTimeout(300);
    const marks = await page.evaluate(() => [...document.querySelector("#sf").contentDocument.querySelectorAll(".lb")]
      .slice(0, 4).map((l) => l.classList.contains("ov")));
    assert.deepEqual(marks, [false, true, false, true]);

    // Print asks; answering no sends nothing, answering yes prints.
    const before = printJobs(host).length;
    await page.locator("#printBtn").click();
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.locator("#askTitle").textContent(), "הטקסט לא נכנס");
    assert.match(await page.locator("#askText").textContent(), /בשורות 2, 4 של הרשימה .* להדפיס בכל זאת\?$/);
    await page.locator("#askDlg .x, #askDlg [data-close]").first().click();
    await page.waitForTimeout(300);
    assert.equal(printJobs(host).length, before, "nothing printed");
    await page.locator("#printBtn").click();
    await page.locator("#askYes").click();
    await waitUntil(() => printJobs(host).length === before + 1);

    // A design that fits prints without a question.
    await page.selectOption("#dSel", "fits");
    await ed.drawn();
    await page.locator("#printBtn").click();
    await waitUntil(() => printJobs(host).length === before + 2);
    assert.equal(await page.locator("#askDlg").getAttribute("hidden"), "");

    // The automatic size takes the warning away and is stored.
    await page.selectOption("#dSel", "own");
    await ed.drawn();
    await ed.tab("s");
    assert.equal(await page.locator("#sAuto").isChecked(), false, "a stored design keeps its sizes");
    await page.locator("#sAuto").check();
    await ed.drawn();
    assert.equal(await warning(page), "");
    await ed.waitSaved((doc) => doc.designs[0].autoSize === true);
  } finally {
    await ed.close();
  }
});

test("a new design sizes its text by itself; the symbol field keeps whole emoji", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a" })]) });
  try {
    const { page } = ed;
    await page.locator("#newBtn").click();
    await page.locator('#kinds button[data-kind="card"]').click();
    await ed.drawn();
    await ed.waitSaved((doc) => doc.designs.length === 2 && doc.designs[1].autoSize === true);
    // typed, kept
    const cases = [["👩‍🍳", "👩‍🍳"], ["🏳️‍🌈👩‍🍳", "🏳️‍🌈👩‍🍳"], ["👨‍👩‍👧‍👦", "👨‍👩‍👧‍👦"], ["🍓🍓🍓🍓🍓", "🍓🍓🍓🍓"]];
    for (const [typed, kept] of cases) {
      await page.locator("#fIcon").fill("");
      await page.locator("#fIcon").fill(typed);
      assert.equal(await page.locator("#fIcon").inputValue(), kept, typed);
      await ed.waitSaved((doc) => doc.designs[1].icon === kept);
      await ed.drawn();
      assert.equal(await page.locator("#lbwrap .ic").textContent(), kept);
    }
  } finally {
    await ed.close();
  }
});

test("skip is held below the sheet's count; the calibration sheet prints with plain captions", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "c", sheet: "bc10", skip: 12, dx: 2 })]) });
  try {
    const { page, host } = ed;
    await ed.tab("p");
    assert.equal(await page.locator("#pSkip").inputValue(), "9");
    assert.equal(await page.locator("#pSkip").getAttribute("max"), "9");
    const info = await page.locator("#info").textContent();
    assert.ok(info.includes("⏭ מדלגים על 9 המדבקות הראשונות (הכי הרבה בדף הזה: 9)"), info);
    assert.ok(info.includes("🖨️ תודפס מדבקה אחת"), info);
    await page.selectOption("#pSheet", "a65");
    await ed.drawn();
    assert.equal(await page.locator("#pSkip").getAttribute("max"), "64");
    await page.locator("#pSkip").fill("70");
    await page.locator("#pSkip").press("Tab");
    await ed.waitSaved((doc) => doc.designs[0].skip === 64);

    assert.equal(await page.locator('label[for="pDx"]').textContent(), "הזזה שמאלה, מ״מ (מינוס = ימינה)");
    assert.equal(await page.locator('label[for="pDy"]').textContent(), "הזזה למטה, מ״מ (מינוס = למעלה)");
    assert.equal(await page.locator(".guide li").count(), 3);
    const bodies = [];
    page.on("request", (r) => { if (r.url().endsWith("/api/print")) bodies.push(JSON.parse(r.postData())); });
    await page.locator("#pCalib").click();
    await waitUntil(() => bodies.length === 1 && printJobs(host).length === 1);
    assert.equal(bodies[0].data.calib, true);
    assert.equal(bodies[0].data.design.sheet, "a65");
  } finally {
    await ed.close();
  }
});

test("the preview measures labels in the carried faces, as the kit page prints them", async () => {
  // Rows whose automatic sizes depend on the letters' widths, and addresses that cannot
  // break, about as wide as the label.
  const rows = ["דן", ...[1, 2, 3, 4, 5].map((n) => `${SCHOOL}\tכיתה ג׳ 2\t${cells(n)}`),
    ...[2, 3, 4].map((n) => `www.${"dana".repeat(n)}.co.il`)];
  const designs = ["modern", "classic", "bold"].map((font) => designOf({ id: font, font, sheet: "a65", useList: true,
    list: rows.join("\n"), autoSize: true, layout: "center", icon: "⭐" }));
  const ed = await openEditor({ data: docOf(designs) });
  const { printWindow } = require("./lib/host");
  const { gotoKit } = require("./kitpdf");
  // The title sizes and the overflow marks of the first labels of a design's kit page,
  // in a window of its own, once its faces are in.
  async function kitOf(design) {
    const kit = await ed.browser.newPage();
    await gotoKit(kit, (await printWindow(ed.host, { design })).replace("?auto=1&", "?"));
    const out = await kit.evaluate((n) => {
      const lbs = [...document.querySelectorAll(".lb")].slice(0, n);
      return { sizes: lbs.map((lb) => lb.querySelector("b").style.fontSize),
        marked: lbs.map((lb, i) => (lb.classList.contains("ov") ? i + 1 : 0)).filter(Boolean) };
    }, rows.length);
    await kit.close();
    return out;
  }
  try {
    const { page } = ed;
    const overflowing = {};
    for (const d of designs) {
      await page.selectOption("#dSel", d.id);
      await ed.drawn();
      await page.waitForTimeout(400);
      const editor = await page.evaluate((n) => {
        const sizes = (root) => [...root.querySelectorAll(".lb b")].slice(0, n).map((b) => b.style.fontSize);
        return { page: sizes(document.querySelector("#sf").contentDocument), one: sizes(document.querySelector("#lbwrap"))[0] };
      }, rows.length);
      const printed = (await kitOf(d)).sizes;
      assert.deepEqual(editor.page, printed, d.font);
      assert.equal(editor.one, printed[0], `${d.font}: the enlarged label`);
      // Without the automatic size: the report that the warning and the print question
      // come from names the rows whose labels the kit page marks.
      const fixed = Object.assign({}, d, { autoSize: false });
      const report = await page.evaluate((x) => Pelmora.Fit.report(Pelmora.Core.design(x)).rows, fixed);
      const { marked } = await kitOf(fixed);
      assert.deepEqual(report, marked, `${d.font}: rows that overflow`);
      overflowing[d.font] = marked.join(",");
    }
    // The faces make the difference: some address fits in one font and not in another.
    assert.ok(new Set(Object.values(overflowing)).size > 1, JSON.stringify(overflowing));
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
