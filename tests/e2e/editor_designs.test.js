"use strict";
// Design commands of the editor: new, select, rename, copy, delete, and the limit of 80 designs.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const KINDS = [
  ["card", "💼", "כרטיס ביקור", "משה כהן", "bc10"],
  ["product", "🏷️", "מדבקת מוצר", "עוגיות חמאה", "a21"],
  ["ship", "📦", "מדבקת משלוח / כתובת", "לכבוד: משפחת לוי", "a14"],
  ["gemach", "🤝", "תווית לגמ״ח", "גמ״ח כלי בית", "a21"],
  ["jar", "🫙", "תווית לצנצנת ולאוכל", "ריבת תות", "r24"],
  ["name", "🎒", "מדבקות שם לציוד", "יוסי לוי", "a65"],
];
const TOO_MANY = "אפשר לשמור עד 80 עיצובים. מוחקים עיצוב ישן ואז מוסיפים.";
const five = () => docOf([1, 2, 3, 4, 5].map((i) => designOf({ id: "d" + i, name: "עיצוב " + i, title: "כותרת " + i })), "d3");

test("a new design of each kind lands current, saved, with the focus in its selected title", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "first" })]) });
  try {
    const { page } = ed;
    const captions = await page.locator("#kinds button").allTextContents();
    assert.deepEqual(captions.map((c) => c.replace(/\s+/g, " ")), KINDS.map(([, emoji, name, , sheet]) =>
      emoji + name + { bc10: "10 בדף (85×55)", a21: "21 בדף (63.5×38.1)", a14: "14 בדף (99.1×38.1)",
        r24: "24 בדף (40 מ״מ)", a65: "65 בדף (38.1×21.2)" }[sheet]));
    for (const [i, [kind, emoji, name, title, sheet]] of KINDS.entries()) {
      await ed.tab("s");   // leave the content pane: the new design must bring it back
      await page.locator("#newBtn").click();
      await page.locator("#newDlg").waitFor({ state: "visible" });
      await page.locator(`#kinds button[data-kind="${kind}"]`).click();
      assert.equal(await page.locator("#newDlg").isHidden(), true);
      const focus = await page.evaluate(() => {
        const a = document.activeElement;
        return { id: a.id, value: a.value, from: a.selectionStart, to: a.selectionEnd };
      });
      assert.deepEqual(focus, { id: "fTitle", value: title, from: 0, to: title.length }, kind);
      assert.equal(await page.locator("#paneC").isVisible(), true);
      assert.equal(await page.locator("#dSel option:checked").textContent(), emoji + " " + name);
      const d = await ed.waitSaved((x) => x.designs.length === i + 2);
      const made = d.designs[i + 1];
      assert.deepEqual([made.kind, made.name, made.sheet, made.title, d.cur], [kind, name, sheet, title, made.id]);
    }
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("the design picker switches the current design and fills the panel from it", async () => {
  const ed = await openEditor({ data: five() });
  try {
    const { page } = ed;
    assert.equal(await page.locator("#fTitle").inputValue(), "כותרת 3");
    await page.selectOption("#dSel", "d5");
    assert.equal(await page.locator("#fTitle").inputValue(), "כותרת 5");
    await ed.waitSaved((x) => x.cur === "d5");
  } finally {
    await ed.close();
  }
});

test("rename asks in the program's own dialog; cancel changes nothing, an empty answer gives the kind's name", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "r", name: "ישן", kind: "jar", sheet: "r24" })]) });
  try {
    const { page } = ed;
    const prompts = [];
    page.on("dialog", (dlg) => { prompts.push(dlg.type()); dlg.dismiss(); });
    // answer (null: cancel), how it is given, the name then stored
    const cases = [
      [null, "cancel", "ישן"],
      [null, "escape", "ישן"],
      ["  חדש  ", "enter", "חדש"],
      ["   ", "button", "תווית לצנצנת ולאוכל"],
    ];
    for (const [answer, how, want] of cases) {
      await page.locator("#dRen").click();
      await page.locator("#renDlg").waitFor({ state: "visible" });
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "renName");
      assert.equal(await page.locator("#renName").inputValue(), ed.data().designs[0].name);
      if (answer !== null) await page.locator("#renName").fill(answer);
      if (how === "cancel") await page.locator('#renDlg .foot button[data-close="renDlg"]').click();
      if (how === "escape") await page.keyboard.press("Escape");
      if (how === "enter") await page.locator("#renName").press("Enter");
      if (how === "button") await page.locator("#renOk").click();
      await page.locator("#renDlg").waitFor({ state: "hidden" });
      if (answer === null) await page.waitForTimeout(700);
      await ed.waitSaved((x) => x.designs[0].name === want);
    }
    assert.equal(await page.locator("#dSel option:checked").textContent(), "🫙 תווית לצנצנת ולאוכל");
    assert.deepEqual(prompts, [], "no prompt box of the browser");
  } finally {
    await ed.close();
  }
});

test("the delete question names which design when two share a name", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", name: "כרטיס" }), designOf({ id: "b", name: "אחר" }),
    designOf({ id: "c", name: "כרטיס" })], "c") });
  try {
    const { page } = ed;
    await page.locator("#dDel").click();
    assert.equal(await page.locator("#askTitle").textContent(), "למחוק את \"כרטיס\" (מספר 3 ברשימה)?");
    await page.keyboard.press("Escape");
    await page.locator("#dSel").selectOption("b");
    await page.locator("#dDel").click();
    assert.equal(await page.locator("#askTitle").textContent(), "למחוק את \"אחר\"?");
  } finally {
    await ed.close();
  }
});

test("a copy of a 48-character name carries 55 characters until the next change cuts it to 50", async () => {
  const name = "א".repeat(48);
  const ed = await openEditor({ data: docOf([designOf({ id: "src", name, title: "מקור", theme: "mint" })]) });
  try {
    const { page } = ed;
    await page.locator("#dDup").click();
    const d = await ed.waitSaved((x) => x.designs.length === 2);
    const [src, copy] = d.designs;
    assert.equal(copy.name, name + " (עותק)");
    assert.equal(copy.name.length, 55);
    assert.notEqual(copy.id, src.id);
    assert.equal(d.cur, copy.id);
    assert.deepEqual([copy.title, copy.theme], ["מקור", "mint"]);
    // The copy is its own record: editing it leaves the source alone.
    await page.locator("#fTitle").fill("העתק");
    const after = await ed.waitSaved((x) => x.designs[1].title === "העתק");
    assert.equal(after.designs[1].name, (name + " (עותק)").slice(0, 50));
    assert.equal(after.designs[0].title, "מקור");
    assert.equal(after.designs[0].name, name);
  } finally {
    await ed.close();
  }
});

test("delete asks first; deleting the only design leaves a saved sample card", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "only", name: "יחיד", kind: "ship", sheet: "a14" })]) });
  try {
    const { page } = ed;
    await page.locator("#dDel").click();
    await page.locator("#askDlg").waitFor({ state: "visible" });
    assert.equal(await page.locator("#askTitle").textContent(), "למחוק את \"יחיד\"?");
    assert.equal(await page.locator("#askText").textContent(), "העיצוב יימחק מהתוכנה.");
    assert.equal(await page.locator("#askYes").textContent(), "🗑 מחיקה");
    await page.locator("#askDlg button.btn[data-close]").click();   // cancel
    await page.waitForTimeout(700);
    assert.equal(ed.data().designs[0].id, "only");

    ed.saves.length = 0;
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    // Saved at once, without the wait of an ordinary change.
    await page.waitForTimeout(150);
    assert.equal(ed.saves.length, 1);
    const d = await ed.waitSaved((x) => x.designs[0].id !== "only");
    assert.equal(d.designs.length, 1);
    assert.deepEqual([d.designs[0].kind, d.designs[0].title, d.cur], ["card", "משה כהן", d.designs[0].id]);
    assert.equal(await page.locator("#fTitle").inputValue(), "משה כהן");
  } finally {
    await ed.close();
  }
});

test("deleting the third of five designs makes the first current", async () => {
  const ed = await openEditor({ data: five() });
  try {
    const { page } = ed;
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    const d = await ed.waitSaved((x) => x.designs.length === 4);
    assert.deepEqual(d.designs.map((x) => x.id), ["d1", "d2", "d4", "d5"]);
    assert.equal(d.cur, "d1");
    assert.equal(await page.locator("#dSel").inputValue(), "d1");
    assert.equal(await page.locator("#fTitle").inputValue(), "כותרת 1");
  } finally {
    await ed.close();
  }
});

test("with 80 designs the new and copy commands refuse an 81st", async () => {
  const many = docOf(Array.from({ length: 80 }, (_, i) => designOf({ id: "m" + i, name: "עיצוב " + i })));
  const ed = await openEditor({ data: many });
  try {
    const { page } = ed;
    await page.locator("#newBtn").click();
    await ed.waitToast(TOO_MANY);
    assert.equal(await page.locator("#newDlg").isHidden(), true);
    assert.equal(await page.locator("#toast").getAttribute("class"), "toast bad");
    await page.locator("#toastX").click();
    await page.locator("#dDup").click();
    await ed.waitToast(TOO_MANY);
    await page.waitForTimeout(700);
    assert.equal(await page.locator("#dSel option").count(), 80);
    assert.equal(ed.saves.length, 0, "nothing was sent");
    // One deleted makes room again.
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await page.locator("#dDup").click();
    const d = await ed.waitSaved((x) => x.designs.length === 80 && x.designs[79].name.endsWith("(עותק)"));
    assert.equal(d.designs.length, 80);
  } finally {
    await ed.close();
  }
});

test("the first run shows the terms, and starting opens the new-design dialog", async () => {
  const ed = await openEditor({ firstRun: true });
  try {
    const { page } = ed;
    await page.locator("#about").waitFor({ state: "visible" });
    await page.locator("#agree").check();
    await page.locator("#startBtn").click();
    await page.locator("#newDlg").waitFor({ state: "visible" });
    await page.locator('#kinds button[data-kind="gemach"]').click();
    const d = await ed.waitSaved((x) => x.designs.some((y) => y.kind === "gemach"));
    assert.deepEqual(d.designs.map((y) => y.kind), ["gemach"], "the chosen kind takes the untouched sample's place");
    assert.equal(d.cur, d.designs[0].id);
  } finally {
    await ed.close();
  }
});
