"use strict";
// The sheet picker in the editor: the search by maker, code and measure, the user's own
// sheets kept by name for every design, and gLabels template files opened as named sheets.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor, designOf, docOf, configDir, tmpDir } = require("./fixtures/editor");

const prefsOf = (ed) => JSON.parse(fs.readFileSync(path.join(configDir(ed.home), "prefs.json"), "utf8"));
const found = (page) => page.locator("#pFound button").evaluateAll((bs) => bs.map((b) => [b.dataset.key, b.querySelector("b").textContent]));
async function find(ed, query) {
  await ed.page.locator("#pFind").fill(query);
  await ed.page.waitForTimeout(50);
  return found(ed.page);
}

test("the search finds a sheet by its code and by a measure, and choosing one puts the design on it", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", kind: "product", sheet: "a21" })]) });
  try {
    const { page } = ed;
    await ed.tab("p");
    // By the code on the box: the maker's sheet first, its codes shown beside its name.
    let list = await find(ed, "L7160");
    assert.equal(list.length, 1);
    assert.match(list[0][1], /^מדבקות · 21 בדף \(63\.99×38\.1\) · Avery 7160$/);
    assert.match(await page.locator("#pFound small").first().textContent(), /^Avery L7160/);
    assert.equal(await page.locator("#pFoundNote").textContent(), "נמצא גיליון אחד.");
    list = await find(ed, "הרמה 4677");
    assert.equal(list[0][1], "מדבקות · 21 בדף (63.5×38.1) · Herma 4103");
    // By a measure: the ready sheet first, then every sheet of that size.
    list = await find(ed, "63.5");
    assert.equal(list[0][0], "a21");
    assert.ok(list.length > 5 && list.every(([, n]) => n.includes("63.5")), JSON.stringify(list));
    assert.match(await page.locator("#pFoundNote").textContent(), /^נמצאו \d+ גיליונות/);
    list = await find(ed, "ZZ 123456");
    assert.deepEqual(list, []);
    assert.match(await page.locator("#pFoundNote").textContent(), /^לא נמצא גיליון כזה/);

    // Chosen from the results: the design keeps the sheet's key, the preview names it.
    await find(ed, "הרמה 4677");
    await page.locator("#pFound button").first().click();
    const saved = await ed.waitSaved((d) => d.designs[0].sheet !== "a21");
    assert.equal(saved.designs[0].sheet, "g-herma-4103");
    assert.equal(await page.locator("#pSheet").inputValue(), "g-herma-4103");
    await page.waitForFunction(() => document.querySelector("#info b").textContent.includes("Herma 4103"));
    assert.equal(await page.locator("#pFound button").first().getAttribute("aria-pressed"), "true");
    // The ready sheets are still one choice away.
    await page.selectOption("#pSheet", "a14");
    await ed.waitSaved((d) => d.designs[0].sheet === "a14");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a sheet of the user's own is kept by name and chosen in a second design; a reopened window still offers it", async () => {
  const home = tmpDir("pelmora-mine-");
  const two = docOf([designOf({ id: "a", name: "ראשון" }), designOf({ id: "b", name: "שני", sheet: "a21" })], "a");
  let ed = await openEditor({ home, data: two });
  const measures = { cols: 3, rows: 8, w: 64, h: 33.9, top: 13.1, side: 7.05, gx: 2, gy: 0 };
  try {
    const { page } = ed;
    await ed.tab("p");
    await page.selectOption("#pSheet", "custom");
    for (const [id, v] of [["cCols", 3], ["cRows", 8], ["cW", 64], ["cH", 33.9], ["cTop", 13.1], ["cSide", 7.05], ["cGx", 2], ["cGy", 0]]) {
      await page.locator("#" + id).fill(String(v));
      await page.locator("#" + id).dispatchEvent("change");
    }
    await page.locator("#cSave").click();
    await page.locator("#msName").fill("המדבקות של הדפוס");
    await page.locator("#msOk").click();
    await ed.waitToast("✓ הגיליון \"המדבקות של הדפוס\" נשמר, ואפשר לבחור אותו בכל עיצוב.");
    assert.deepEqual(prefsOf(ed).sheets, [Object.assign({ name: "המדבקות של הדפוס" }, measures, { round: false })]);
    assert.equal(await page.locator("#pSheet").inputValue(), "mine:0", "the design on it shows it by its name");

    // In the second design: chosen from the picker, its measures become the design's own.
    await page.selectOption("#dSel", "b");
    assert.deepEqual(await page.locator("#pSheet optgroup[label='הגיליונות שלי'] option").allTextContents(), ["המדבקות של הדפוס"]);
    await page.selectOption("#pSheet", "mine:0");
    const d = await ed.waitSaved((x) => x.designs[1].sheet === "custom");
    assert.deepEqual(d.designs[1].custom, Object.assign({}, measures, { round: false }));
    await page.waitForFunction(() => document.querySelector("#info b").textContent === "המדבקות של הדפוס");
    // The search finds it by its name like the others.
    assert.deepEqual((await find(ed, "הדפוס"))[0], ["mine:0", "המדבקות של הדפוס"]);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
  // A new window of the program: the sheet is offered again, from the preferences.
  ed = await openEditor({ home });
  try {
    await ed.tab("p");
    assert.equal(await ed.page.locator("#pSheet").inputValue(), "mine:0");
    // Taken out of the list, the designs on it keep its measures.
    await ed.page.locator("#cDrop").click();
    await ed.page.waitForFunction(() => document.activeElement.id === "askNo");
    await ed.page.locator("#askYes").click();
    await ed.page.waitForFunction(() => document.querySelector("#pSheet").value === "custom");
    assert.equal(prefsOf(ed).sheets, undefined);
    assert.equal(ed.data().designs[1].custom.w, 64);
  } finally {
    await ed.close();
  }
});

const TEMPLATE = `<?xml version="1.0"?>
<Glabels-templates xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Print shop" part="PS-12" size="A4" _description="Our labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="2.5in" height="1.5in" round="0.1in">
      <Markup-margin size="2mm"/>
      <Layout nx="3" ny="6" x0="8mm" y0="15mm" dx="2.6in" dy="1.5in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Print shop" part="PS-OVAL" size="A4">
    <Label-ellipse id="0" width="60mm" height="40mm"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-ellipse>
  </Template>
</Glabels-templates>`;

test("a gLabels template file opens as a named sheet of the user's own; a file that has none says why", async () => {
  const dir = tmpDir("pelmora-gl-");
  const put = (name, text) => { const p = path.join(dir, name); fs.writeFileSync(p, text); return p; };
  const ed = await openEditor({ data: docOf([designOf({ id: "a" })]) });
  try {
    const { page } = ed;
    await ed.tab("p");
    await page.selectOption("#pSheet", "custom");
    for (const [name, text, message] of [
      ["oval.template", TEMPLATE.replace(/<Template brand="Print shop" part="PS-12"[\s\S]*?<\/Template>/, ""), "המדבקות שבקובץ אינן מלבנים או עיגולים, ואותן התוכנה לא מדפיסה."],
      ["letter.template", TEMPLATE.replace(/size="A4"/g, 'size="US-Letter"'), "הגיליון שבקובץ אינו בגודל A4."],
      ["notes.xml", "<notes><note/></notes>", "הקובץ לא נראה כמו קובץ גיליונות של gLabels."],
    ]) {
      await page.setInputFiles("#cFile", put(name, text));
      await ed.waitToast(message);
    }
    assert.equal(fs.existsSync(path.join(configDir(ed.home), "prefs.json")) && prefsOf(ed).sheets, undefined);

    await page.setInputFiles("#cFile", put("mine.template", TEMPLATE));
    await ed.waitToast("✓ הגיליון \"Print shop PS-12\" נוסף לגיליונות שלי.");
    // 2.5 x 1.5 in labels 2.6 in apart, 8 mm from the left: 210 - 8 - 2 x 66.04 - 63.5 = 6.42 mm from the right.
    const want = { name: "Print shop PS-12", cols: 3, rows: 6, w: 63.5, h: 38.1, top: 15, side: 6.42, gx: 2.54, gy: 0, round: false };
    assert.deepEqual(prefsOf(ed).sheets, [want]);
    const d = await ed.waitSaved((x) => x.designs[0].sheet === "custom" && x.designs[0].custom.rows === 6);
    assert.deepEqual(d.designs[0].custom, { cols: 3, rows: 6, w: 63.5, h: 38.1, top: 15, side: 6.42, gx: 2.54, gy: 0, round: false });
    assert.equal(await page.locator("#pSheet").inputValue(), "mine:0");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
