"use strict";
// The editor's preview: the enlarged label, the page in its sandboxed frame, the information lines and the checks.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const SIZE_WARN = "⚠️ המידות גדולות מדף A4. בודקים את המידות.";
const EMPTY_WARN = "⚠️ הרשימה ריקה.";
const infoLines = (page) => page.locator("#info > div").allTextContents();
const frameLabels = (page) => page.frameLocator("#sf").locator(".pg .lb").count();

test("the information lines follow the sheet, the count of labels and pages, and the skipped slots", async () => {
  const designs = [
    designOf({ id: "a4", sheet: "a4" }),
    designOf({ id: "one", sheet: "bc10", copies: 1 }),
    designOf({ id: "skip", sheet: "bc10", skip: 1 }),
    designOf({ id: "many", sheet: "a21", copies: 45 }),
    designOf({ id: "list", sheet: "a65", useList: true, list: Array.from({ length: 70 }, (_, i) => "שם " + i).join("\n") }),
  ];
  const cases = {
    a4: ["📄 דף A4 שלם (210×297)", "🏷️ מדבקה אחת בדף · 210×297 מ״מ", "🖨️ תודפס מדבקה אחת"],
    one: ["📄 כרטיסי ביקור · 10 בדף (85×55)", "🏷️ 10 מדבקות בדף · 85×55 מ״מ", "🖨️ תודפס מדבקה אחת"],
    skip: ["📄 כרטיסי ביקור · 10 בדף (85×55)", "🏷️ 10 מדבקות בדף · 85×55 מ״מ", "🖨️ יודפסו 9 מדבקות בדף אחד",
      "⏭ מדלגים על המדבקה הראשונה"],
    many: ["📄 מדבקות · 21 בדף (63.5×38.1)", "🏷️ 21 מדבקות בדף · 63.5×38.1 מ״מ", "🖨️ יודפסו 45 מדבקות ב-3 דפים"],
    list: ["📄 מדבקות קטנות · 65 בדף (38.1×21.2)", "🏷️ 65 מדבקות בדף · 38.1×21.2 מ״מ", "🖨️ יודפסו 70 מדבקות ב-2 דפים"],
  };
  const onFirstPage = { a4: 1, one: 1, skip: 9, many: 21, list: 65 };
  const ed = await openEditor({ data: docOf(designs) });
  try {
    const { page } = ed;
    for (const [id, lines] of Object.entries(cases)) {
      await page.selectOption("#dSel", id);
      await ed.drawn();
      assert.deepEqual(await infoLines(page), lines, id);
      assert.equal(await frameLabels(page), onFirstPage[id], id + ": the page preview shows the first page");
    }
    // The figures are bold.
    assert.deepEqual(await page.locator("#info b").allTextContents(), ["מדבקות קטנות · 65 בדף (38.1×21.2)", "70", "2 דפים"]);
    assert.equal(await page.locator("#sf").getAttribute("sandbox"), "allow-same-origin");
    assert.equal(await page.locator("#sf").getAttribute("title"), "הדף להדפסה");
  } finally {
    await ed.close();
  }
});

test("both warnings show together, and printing then names only the size", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "w", sheet: "custom", useList: true, list: "" }),
    designOf({ id: "e", sheet: "bc10", useList: true, list: "\n \n" }), designOf({ id: "s", sheet: "bc10", skip: 10 })]) });
  try {
    const { page } = ed;
    const asked = [];
    page.on("request", (r) => { if (/\/api\/(print|pdf)$/.test(r.url())) asked.push(r.url()); });
    const lines = await infoLines(page);
    assert.deepEqual(lines.slice(-2), [SIZE_WARN, EMPTY_WARN]);
    assert.equal(await page.locator("#info .warn").count(), 2);
    await page.locator("#printBtn").click();
    await ed.waitToast("המידות גדולות מדף A4.");
    await page.locator("#pdfBtn").click();
    await ed.waitToast("המידות גדולות מדף A4.");

    await page.selectOption("#dSel", "e");
    await ed.drawn();
    assert.deepEqual((await infoLines(page)).slice(-1), [EMPTY_WARN]);
    await page.locator("#printBtn").click();
    await ed.waitToast("הרשימה ריקה. מוסיפים שורות, או מבטלים את הרשימה.");
    assert.equal(await page.locator("#toast").getAttribute("class"), "toast bad");

    // Fixing the sheet takes its warning away at once.
    await page.selectOption("#dSel", "w");
    await ed.tab("p");
    await page.locator("#cRows").fill("4");
    await page.locator("#cRows").press("Tab");
    await ed.drawn();
    assert.deepEqual((await infoLines(page)).slice(-1), [EMPTY_WARN]);

    // A stored skip of a whole sheet is held at one fewer: the label takes the last slot.
    await page.selectOption("#dSel", "s");
    await ed.drawn();
    assert.equal(await frameLabels(page), 1);
    assert.equal((await infoLines(page))[2], "🖨️ תודפס מדבקה אחת");
    await page.waitForTimeout(200);
    assert.deepEqual(asked, [], "nothing was sent");
  } finally {
    await ed.close();
  }
});

test("the enlarged label is scaled to the box, at most 300 px tall and 4 times its size", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "card", sheet: "bc10" }), designOf({ id: "tiny", sheet: "custom", custom: { w: 20, h: 15 } }),
    designOf({ id: "page", sheet: "a4" })]) });
  try {
    const { page } = ed;
    const scale = async (boxWidth) => {
      await page.evaluate((w) => {
        document.querySelector("#one").style.width = w + "px";
        window.dispatchEvent(new Event("resize"));
      }, boxWidth);
      await ed.drawn();
      return page.evaluate(() => ({
        scale: Number(/scale\(([\d.]+)\)/.exec(document.querySelector("#lbwrap").style.transform)[1]),
        width: document.querySelector("#lbwrap").style.width,
        box: document.querySelector("#one").getBoundingClientRect().height,
        label: document.querySelector("#lbwrap .lb") !== null,
      }));
    };
    // A business card, 85 mm (about 321 px), in a box 344 px wide.
    let s = await scale(344);
    assert.equal(s.scale, 0.934);
    assert.equal(s.label, true);
    assert.ok(Math.abs(parseFloat(s.width) - 85 * 96 / 25.4) < 0.01);
    assert.equal(Math.round(s.box), 244, "the label's height at that scale and 50 px");
    // A wide box: the height limit of 300 px rules (55 mm is about 208 px).
    s = await scale(900);
    assert.equal(s.scale, Number((300 / (55 * 96 / 25.4)).toFixed(3)));
    assert.equal(Math.round(s.box), 350);
    // Small labels stop at four times their size; the box keeps its least height.
    await page.selectOption("#dSel", "tiny");
    s = await scale(900);
    assert.equal(s.scale, 4);
    await page.selectOption("#dSel", "card");
    s = await scale(150);
    assert.equal(Math.round(s.box), 240);
    // A whole page is shown 300 px tall.
    await page.selectOption("#dSel", "page");
    s = await scale(900);
    assert.equal(s.scale, Number((300 / (297 * 96 / 25.4)).toFixed(3)));
  } finally {
    await ed.close();
  }
});

test("the preview follows typing and shows the first list row", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", sub: "קבוע" })]) });
  try {
    const { page } = ed;
    await page.locator("#fTitle").fill("<b>חדש</b>");
    await ed.drawn();
    assert.equal(await page.locator("#lbwrap .lb b").textContent(), "<b>חדש</b>");
    assert.equal(await page.frameLocator("#sf").locator(".lb b").first().textContent(), "<b>חדש</b>");
    await ed.tab("l");
    await page.locator("#lList").fill("דנה\tחיפה\nרון");
    await ed.drawn();
    assert.equal(await page.locator("#lbwrap .lb b").textContent(), "דנה");
    assert.equal(await page.locator("#lbwrap .lb i").textContent(), "חיפה");
    assert.equal(await frameLabels(page), 2);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
