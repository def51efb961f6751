"use strict";
// Two windows of the program on one document (a second start opens one): typing in one
// and, within half a second, in the other loses nothing, on disk or in either window;
// the same field typed in both ends with the later text in both.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

async function secondWindow(ed) {
  const page = await ed.context.newPage();
  const state = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/state");
  await page.goto(ed.host.base + "/");
  await state;
  await page.waitForFunction(() => document.querySelector("#info").textContent !== "");
  return page;
}

test("typing in two windows within half a second: both texts survive, the same field ends as the later one", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "", sub: "" })]) });
  try {
    const A = ed.page, B = await secondWindow(ed);
    const windows = { A, B };
    let n = 0;
    // first window, then the other after `gap` ms; same field or not
    for (const first of ["A", "B"]) {
      for (const gap of [0, 150, 450]) {
        for (const same of [false, true]) {
          n++;
          const one = windows[first], two = windows[first === "A" ? "B" : "A"];
          const early = `מוקדם ${n}`, late = `מאוחר ${n}`;
          await one.locator("#fTitle").fill(early);
          await one.waitForTimeout(gap);
          await two.locator(same ? "#fTitle" : "#fSub").fill(late);
          const want = same ? { title: late } : { title: early, sub: late };
          const what = `${first} first, ${gap} ms, ${same ? "same field" : "two fields"}`;
          const saved = await ed.waitSaved((d) => Object.entries(want).every(([k, v]) => d.designs[0][k] === v), 4000)
            .catch(() => ed.data());
          for (const [k, v] of Object.entries(want)) assert.equal(saved.designs[0][k], v, `${what}: ${k} on disk`);
          for (const w of [A, B]) {
            await w.waitForFunction((x) => document.querySelector("#fTitle").value === x, want.title, { timeout: 3000 }).catch(() => {});
            assert.equal(await w.locator("#fTitle").inputValue(), want.title, `${what}: the title in ${w === A ? "A" : "B"}`);
            if (!same) assert.equal(await w.locator("#fSub").inputValue(), late, `${what}: the second line in ${w === A ? "A" : "B"}`);
          }
          // Nothing more goes out once both windows agree: the disk keeps the result.
          await A.waitForTimeout(900);
          for (const [k, v] of Object.entries(want)) assert.equal(ed.data().designs[0][k], v, `${what}: ${k} stays`);
        }
      }
    }
  } finally {
    await ed.close();
  }
});

test("designs made and removed in one window show in the other", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", name: "ראשון" }), designOf({ id: "b", name: "שני" })]) });
  try {
    const A = ed.page, B = await secondWindow(ed);
    await A.locator("#dDup").click();
    await B.waitForFunction(() => document.querySelectorAll("#dSel option").length === 3);
    await B.locator("#dSel").selectOption("b");
    await B.locator("#dDel").click();
    await B.locator("#askYes").click();
    await A.waitForFunction(() => document.querySelectorAll("#dSel option").length === 2);
    const names = await A.locator("#dSel option").allTextContents();
    assert.deepEqual(names.map((t) => t.replace(/^\S+ /, "")), ["ראשון", "ראשון (עותק)"]);
    const d = await ed.waitSaved((x) => x.designs.length === 2);
    assert.deepEqual(d.designs.map((x) => x.name), ["ראשון", "ראשון (עותק)"]);
  } finally {
    await ed.close();
  }
});

test("undo in a window takes back its own changes only, never the other window's typing", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "", sub: "", phone: "" })]) });
  try {
    const A = ed.page, B = await secondWindow(ed);
    const fields = async (w) => [await w.locator("#fTitle").inputValue(), await w.locator("#fSub").inputValue(), await w.locator("#fPhone").inputValue()];
    await A.locator("#fTitle").fill("של א");
    await B.waitForFunction(() => document.querySelector("#fTitle").value === "של א");
    await B.locator("#fSub").fill("של ב");
    await A.waitForFunction(() => document.querySelector("#fSub").value === "של ב");
    // B typed the title again over A's, and a phone: its own steps.
    await B.locator("#fPhone").fill("03-5555555");
    await A.waitForFunction(() => document.querySelector("#fPhone").value === "03-5555555");

    await B.keyboard.press("Control+z");
    await A.waitForFunction(() => document.querySelector("#fPhone").value === "");
    await B.keyboard.press("Control+z");
    await A.waitForFunction(() => document.querySelector("#fSub").value === "");
    // Nothing of B's is left to undo: A's title stays, in both windows and on disk.
    assert.equal(await B.locator("#undoBtn").isDisabled(), true);
    await B.keyboard.press("Control+z");
    await ed.waitSaved((x) => x.designs[0].title === "של א" && x.designs[0].sub === "" && x.designs[0].phone === "");
    await A.waitForTimeout(900);
    assert.deepEqual(["title", "sub", "phone"].map((k) => ed.data().designs[0][k]), ["של א", "", ""], "on disk");
    for (const w of [A, B]) assert.deepEqual(await fields(w), ["של א", "", ""]);

    // A's own undo takes back A's title, and leaves what B did (and undid) alone.
    await B.keyboard.press("Control+y");
    await A.waitForFunction(() => document.querySelector("#fSub").value === "של ב");
    await A.keyboard.press("Control+z");
    await ed.waitSaved((x) => x.designs[0].title === "" && x.designs[0].sub === "של ב");
    await A.waitForTimeout(900);
    assert.deepEqual(["title", "sub", "phone"].map((k) => ed.data().designs[0][k]), ["", "של ב", ""], "on disk");
    await B.waitForFunction(() => document.querySelector("#fTitle").value === "");
    for (const w of [A, B]) assert.deepEqual(await fields(w), ["", "של ב", ""]);
    assert.equal(await A.locator("#undoBtn").isDisabled(), true);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
