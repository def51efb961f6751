"use strict";
// Keys and focus in the editor: the window's shortcuts wherever the focus is (the page
// preview's frame included), a visible focus on every control, the delete question that
// starts on cancel and an undone delete that shows its design, texts cut at a word with a
// word said, and numbers in their order in the list's text box.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, designOf, docOf } = require("./fixtures/editor");

const three = () => docOf([designOf({ id: "a", name: "ראשון", title: "א" }), designOf({ id: "b", name: "שני", title: "ב" }),
  designOf({ id: "c", name: "שלישי", title: "ג" })], "a");

test("Ctrl+Z and Ctrl+Y work after a click on the page preview, which shows that it has the focus", async () => {
  const ed = await openEditor({ data: three() });
  try {
    const { page } = ed;
    await page.locator("#fTitle").fill("שונה");
    await ed.waitSaved((d) => d.designs[0].title === "שונה");
    await page.locator("#sf").click({ position: { x: 40, y: 40 } });
    assert.equal(await page.evaluate(() => document.activeElement.id), "sf");
    assert.equal(await page.locator("#sheet").evaluate((s) => s.classList.contains("focused") && getComputedStyle(s).outlineStyle), "solid");
    await page.keyboard.press("Control+z");
    await ed.waitSaved((d) => d.designs[0].title === "א");
    assert.equal(await page.locator("#fTitle").inputValue(), "א");
    await page.keyboard.press("Control+y");
    await ed.waitSaved((d) => d.designs[0].title === "שונה");
    // Escape closes a message from there too.
    await page.locator("#fTitle").fill("x".repeat(70));
    await page.locator("#toast").waitFor({ state: "visible" });
    await page.locator("#sf").click({ position: { x: 40, y: 40 } });
    await page.keyboard.press("Escape");
    await page.locator("#toast").waitFor({ state: "hidden" });
    // The ring goes with the focus.
    await page.locator("#fSub").focus();
    assert.equal(await page.locator("#sheet").evaluate((s) => s.classList.contains("focused")), false);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

// How an element shows that it has the focus: an outline of its own, the gold border of a
// text field, the outline of the label a hidden choice sits in, the ring of the preview.
function focusShown() {
  const el = document.activeElement;
  if (!el || el === document.body) return "body";
  const s = getComputedStyle(el);
  if (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 2) return "outline";
  const ref = document.createElement("i");
  ref.style.color = "var(--gold)";
  document.body.appendChild(ref);
  const gold = getComputedStyle(ref).color;
  ref.remove();
  if (/^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName) && s.borderTopColor === gold) return "border";
  const label = el.closest("label");
  if (label && getComputedStyle(label).outlineStyle !== "none") return "label";
  if (el.tagName === "IFRAME" && el.parentNode.classList.contains("focused")) return "frame";
  return "none: " + el.tagName + "#" + el.id + "." + el.className;
}

test("every control reached with Tab shows its focus, in every pane and in the dialogs", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", list: "משה\t050-1234567", useList: true, sheet: "custom" })]) });
  try {
    const { page } = ed;
    // Without the short fade of a field's border, the focus shows at once.
    await page.emulateMedia({ reducedMotion: "reduce" });
    const walk = async (where, steps, least) => {
      const seen = new Set(), bad = [];
      for (let i = 0; i < steps; i++) {
        await page.keyboard.press("Tab");
        const [key, shown] = await page.evaluate((f) => {
          const el = document.activeElement;
          // Each element by its place in the page: controls of one kind may share a caption.
          const at = Array.prototype.indexOf.call(document.querySelectorAll("*"), el);
          return [el.tagName + "#" + el.id + "@" + at, new Function("return (" + f + ")()")()];
        }, focusShown.toString());
        if (seen.has(key) || shown === "body") break;
        seen.add(key);
        if (shown.startsWith("none")) bad.push(shown);
      }
      assert.deepEqual(bad, [], where);
      assert.ok(seen.size >= least, `${where}: ${seen.size} controls`);
      return seen;
    };
    let all = 0;
    for (const pane of ["c", "s", "p", "l"]) {
      await ed.tab(pane);
      await page.evaluate(() => document.activeElement.blur());
      all += (await walk("pane " + pane, 120, 8)).size;
    }
    // A dialog keeps the focus inside it: Tab goes round its controls and never behind it.
    for (const [open, dialog, least] of [["#bkBtn", "bkDlg", 3], ["#newBtn", "newDlg", 7], ["#dRen", "renDlg", 4]]) {
      await page.locator(open).click();
      await page.locator("#" + dialog).waitFor({ state: "visible" });
      await page.waitForTimeout(400);
      const seen = await walk(dialog, 40, least);
      assert.ok([...seen].every((k) => !k.startsWith("BODY#")), dialog);
      assert.equal(await page.evaluate((id) => document.getElementById(id).contains(document.activeElement), dialog), true, dialog);
      all += seen.size;
      await page.keyboard.press("Escape");
    }
    assert.ok(all > 60, String(all));
    // The preview's frame is among them.
    await ed.tab("c");
    await page.locator("#sf").focus();
    assert.equal(await page.evaluate((f) => new Function("return (" + f + ")()")(), focusShown.toString()), "frame");
  } finally {
    await ed.close();
  }
});

test("the delete question starts on cancel; undoing a delete shows the design it brings back", async () => {
  const ed = await openEditor({ data: three() });
  try {
    const { page } = ed;
    await page.selectOption("#dSel", "b");
    await page.locator("#dDel").click();
    await page.waitForFunction(() => document.activeElement.id === "askNo");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "ביטול");
    await page.keyboard.press("Enter");
    await page.locator("#askDlg").waitFor({ state: "hidden" });
    await page.waitForTimeout(600);
    assert.equal(ed.data().designs.length, 3, "Enter on the first focus deletes nothing");

    // Deleted, then the choice moves to the first design; the undo brings "שני" back and shows it.
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await ed.waitToast("העיצוב \"שני\" נמחק.");
    await ed.waitSaved((d) => d.designs.length === 2);
    await page.selectOption("#dSel", "c");
    await page.locator("#undoBtn").click();
    await ed.waitSaved((d) => d.designs.length === 3);
    assert.equal(await page.locator("#dSel").inputValue(), "b");
    assert.equal(await page.locator("#fTitle").inputValue(), "ב");
    assert.equal(await page.locator("#toast").isHidden(), true, "the message of the delete goes with it");
    // A message shown since stays: only the delete's own message goes.
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await ed.waitToast("העיצוב \"שני\" נמחק.");
    await page.locator("#fTitle").fill("y".repeat(61));
    await page.locator("#toast").waitFor({ state: "visible" });
    const said = await ed.toast();
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    await ed.waitSaved((d) => d.designs.length === 3);
    assert.equal(await page.locator("#toast").isHidden(), false);
    assert.equal(await ed.toast(), said);
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("a text longer than its field is cut at a word and the user is told; a key past the limit is not taken", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "a", kind: "product", title: "" })]) });
  const name = "עוגיות חמאה ביתיות עם שוקולד צ׳יפס ואגוזי לוז קלויים, מאפיית השכונה הוותיקה בעיר.";
  try {
    const { page } = ed;
    assert.equal(name.length, 81);
    await page.locator("#fTitle").focus();
    await page.keyboard.insertText(name);
    await ed.waitToast("נכנסים כאן עד 60 תווים, ולכן הטקסט נחתך בסוף המילה האחרונה שנכנסה.");
    const kept = "עוגיות חמאה ביתיות עם שוקולד צ׳יפס ואגוזי לוז קלויים, מאפיית";
    assert.equal(await page.locator("#fTitle").inputValue(), kept);
    await ed.waitSaved((d) => d.designs[0].title === kept);
    // Filled to the limit, one more key: refused, said, the text and the caret as they were.
    await page.locator("#fTitle").fill("א".repeat(60));
    await page.locator("#fTitle").press("Home");
    await page.evaluate(() => { document.querySelector("#toast").hidden = true; });
    await page.keyboard.type("ב");
    await ed.waitToast("נכנסים כאן עד 60 תווים.");
    assert.equal(await page.locator("#fTitle").inputValue(), "א".repeat(60));
    assert.equal(await page.locator("#fTitle").evaluate((e) => e.selectionStart), 0);
    // The design's name in the rename dialog the same way.
    await page.locator("#dRen").click();
    await page.locator("#renName").fill("");
    await page.keyboard.insertText(name);
    await ed.waitToast("נכנסים כאן עד 50 תווים, ולכן הטקסט נחתך בסוף המילה האחרונה שנכנסה.");
    assert.equal(await page.locator("#renName").inputValue(), "עוגיות חמאה ביתיות עם שוקולד צ׳יפס ואגוזי לוז");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});

test("numbers in the list's text box keep their order in the right-to-left lines, and the list keeps no marks", async () => {
  const list = "משה כהן\t+972-54-7654321\tבני ברק\nדנה לוי, (03) 765-4321, רחוב 12";
  const ed = await openEditor({ data: docOf([designOf({ id: "a", list, useList: true })]) });
  try {
    const { page } = ed;
    await ed.tab("l");
    await page.locator('#lView label:has(input[value="text"])').click();
    const shown = await page.locator("#lList").inputValue();
    assert.equal(shown, "משה כהן\t\u2066+972-54-7654321\u2069\tבני ברק\nדנה לוי, \u2066(03) 765-4321\u2069, רחוב 12");
    // Where each character is drawn: the plus sign left of the digits, the area code left of the number.
    const x = await page.locator("#lList").evaluate((box) => {
      const probe = document.createElement("div");
      const s = getComputedStyle(box);
      Object.assign(probe.style, { position: "absolute", top: "0", left: "0", width: box.clientWidth + "px", direction: s.direction,
        font: s.font, whiteSpace: "pre-wrap", tabSize: s.tabSize, unicodeBidi: s.unicodeBidi });
      probe.textContent = box.value;
      document.body.appendChild(probe);
      const at = (needle) => {
        const node = probe.firstChild, i = box.value.indexOf(needle), r = document.createRange();
        r.setStart(node, i);
        r.setEnd(node, i + 1);
        return r.getBoundingClientRect().left;
      };
      const out = { plus: at("+"), nine: at("972"), first: at("(03)"), last: at("4321") };
      probe.remove();
      return out;
    });
    assert.ok(x.plus < x.nine, JSON.stringify(x));
    assert.ok(x.first < x.last, JSON.stringify(x));
    // Typed in the box, the list takes the text without the marks.
    await page.locator("#lList").focus();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\nרון\t+972-3-1234567");
    const d = await ed.waitSaved((y) => y.designs[0].list.includes("רון"));
    assert.equal(d.designs[0].list, list + "\nרון\t+972-3-1234567");
    assert.deepEqual(ed.errors, []);
  } finally {
    await ed.close();
  }
});
