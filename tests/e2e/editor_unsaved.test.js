"use strict";
// Typing done while the program is closed (a restart, a sleep) outlives the window that
// holds it: the window keeps it in its own storage until a save of it went through, and
// the next window of the program, or the same window once it finds the program again,
// saves it; work saved since in the same places is never overwritten without asking.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { openEditor, editorPage, designOf, docOf } = require("./fixtures/editor");
const { startHost, launchProfile, tmpDir, waitUntil } = require("./lib/host");

const GONE = "התוכנה נסגרה בינתיים (אולי המחשב נכנס למצב שינה). מה שכתבתם שמור בחלון הזה, ויישמר כשהתוכנה תיפתח שוב.";
const BACK = "✓ התוכנה חזרה, והעבודה נשמרה.";
const TWO = "שני נוסחים לאותה עבודה";
const start = () => docOf([designOf({ id: "a", name: "כרטיס שלי", title: "לפני", sub: "", phone: "" }), designOf({ id: "b", title: "שני" })]);
// How many windows' unsaved changes the browser keeps, in its storage or its database.
const stashes = (page) => page.evaluate(() => new Promise((resolve) => {
  const keys = new Set(Object.keys(localStorage).filter((k) => k.startsWith("pelmora-stash-")));
  const r = indexedDB.open("pelmora-stash", 1);
  r.onupgradeneeded = () => r.result.createObjectStore("texts");
  r.onsuccess = () => {
    const q = r.result.transaction("texts").objectStore("texts").getAllKeys();
    q.onsuccess = () => {
      for (const k of q.result) keys.add(k);
      r.result.close();
      resolve(keys.size);
    };
  };
}));

// Ends the browser on a profile at once, as a crash or a power cut would: its main
// process, the one without a --type, found by the profile folder this test made for it.
function killBrowser(profile) {
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    let args;
    try { args = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0"); } catch (_) { continue; }
    if (args.includes(`--user-data-dir=${profile}`) && !args.some((a) => a.startsWith("--type="))) process.kill(Number(pid), "SIGKILL");
  }
}

// The program ends under the open window, which is typed in: title, and phone on the
// content pane. Resolves once the window has said so and kept what was typed.
async function typeWhileGone(ed, title, phone, said = GONE) {
  await ed.host.stop();
  await ed.page.locator("#fTitle").fill(title);
  await ed.waitToast(said);
  if (phone) await ed.page.locator("#fPhone").fill(phone);
  await ed.page.waitForTimeout(400);
  assert.equal(ed.data().designs[0].title, "לפני", "nothing reached the disk meanwhile");
}

// The program started again and its window opened on the same browser profile.
async function nextStart(home, profile) {
  const host = await startHost({ home });
  const context = await launchProfile(profile, { viewport: { width: 1400, height: 900 } });
  const errors = [];
  const page = context.pages()[0] || await context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  await editorPage(context, host, page);
  return { host, context, page, errors, async close() { await context.close().catch(() => {}); await host.stop(); } };
}

// A window on a browser profile of its own is typed in while the program is closed, then
// closed; since(ed) changes what is saved meanwhile. body(restart, ed) follows, where
// restart() starts the program again with its window on that profile (ending the last).
async function closedWithTyping({ title, phone, since, ends, also }, body) {
  const profile = tmpDir("pelmora-profile-");
  const ed = await openEditor({ data: start(), profile });
  let next = null;
  const restart = async () => {
    if (next) await next.close();
    next = await nextStart(ed.home, profile);
    return next;
  };
  try {
    if (ends) await ends.before(ed);
    await typeWhileGone(ed, title, phone);
    if (also) await also(ed);
    if (ends) await ends.after(ed, profile);
    await ed.browser.close().catch(() => {});
    if (since) since(ed);
    await body(restart, ed);
  } finally {
    await ed.close();
    if (next) await next.close();
  }
}
const savedSince = (f) => (ed) => {
  const d = ed.data();
  fs.writeFileSync(ed.dataPath, JSON.stringify(f(d) || d));
};

test("typing done while the program was closed, in a window gone since, is saved by the program's next window", async (t) => {
  // how the window went: closed, or the browser ended at once soon after the typing; and
  // with the browser's plain storage full (another page of the address filled it)
  const fill = async (ed) => ed.page.evaluate(() => {
    let i = 0;
    for (let n = 500000; n >= 1; n = Math.floor(n / 2)) {
      try {
        for (;;) localStorage.setItem("fill" + i++, "x".repeat(n));
      } catch (_) { /* full at this size: smaller ones next */ }
    }
  });
  const nothing = async () => {};
  const ways = [
    ["closed", null],
    ["the browser ended at once", { before: nothing, after: async (ed, profile) => killBrowser(profile) }],
    ["closed, the plain storage full", { before: fill, after: nothing }],
  ];
  // A copy made meanwhile, and its title typed: the copy is the design shown last.
  const copy = async (ed) => {
    await ed.page.locator("#dDup").click();
    await ed.page.waitForFunction(() => document.querySelectorAll("#dSel option").length === 3);
    await ed.page.locator("#fTitle").fill("העותק");
    await ed.page.waitForTimeout(400);
  };
  for (const [how, ends] of ways) await t.test(how, () => closedWithTyping({ title: "בזמן שהתוכנה סגורה", phone: "050-7654321", ends, also: copy }, async (restart, ed) => {
    const next = await restart();
    const d = await ed.waitSaved((x) => x.designs[0].title === "בזמן שהתוכנה סגורה" && x.designs.length === 3);
    assert.equal(d.designs[0].phone, "050-7654321");
    assert.deepEqual(d.designs.map((x) => x.title), ["בזמן שהתוכנה סגורה", "שני", "העותק"]);
    assert.equal(d.designs[2].name, "כרטיס שלי (עותק)");
    assert.equal(await next.page.locator("#fTitle").inputValue(), "העותק");
    // Saved: the window keeps nothing more, and nothing was asked.
    await waitUntil(async () => (await stashes(next.page)) === 0);
    assert.equal(await next.page.locator("#askDlg").isHidden(), true);
    // The typing came in with the window: it is not a step to undo.
    assert.equal(await next.page.locator("#undoBtn").isDisabled(), true);
    assert.deepEqual(next.errors, []);
  }));
});

test("a long list pasted while the program was closed, the window closed soon after: the next window saves it", async () => {
  const rows = Array.from({ length: 20000 }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i % 180 + 1}\tתל אביב`);
  // Pasted into the empty list box as the browser delivers a paste; closed 3 s later. How soon
  // after a paste a close keeps it depends on the machine's load (the seal of 20,000 rows takes
  // about 50 ms of an idle machine, many times that on a busy one), so the moment itself is
  // left to tests/web/stash.test.js, on its own clock; here the whole way runs in the browser.
  const paste = async (ed) => {
    await ed.page.evaluate((text) => {
      const box = document.querySelector("#lList");
      const clip = new DataTransfer();
      clip.setData("text/plain", text);
      box.focus();
      box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true }));
    }, rows.join("\n"));
    await ed.page.waitForTimeout(3000);
  };
  await closedWithTyping({ title: "רשימה שהודבקה", also: paste }, async (restart, ed) => {
    const next = await restart();
    const d = await ed.waitSaved((x) => x.designs[0].list !== "", 10000);
    assert.equal(d.designs[0].title, "רשימה שהודבקה");
    assert.equal(d.designs[0].useList, true);
    assert.deepEqual(d.designs[0].list.split("\n"), rows);
    await waitUntil(async () => (await stashes(next.page)) === 0);
    assert.deepEqual(next.errors, []);
  });
});

test("the window of a restart gets what the open window typed meanwhile; both go on as one", async (t) => {
  // how the open window finds the program again: its own search, or the offer pressed
  for (const how of ["search", "offer"]) {
    await t.test(how, async () => {
      const ed = await openEditor({ data: start() });
      let again = null;
      try {
        const A = ed.page;
        await typeWhileGone(ed, "כתבתי בחלון הישן");
        again = await startHost({ home: ed.home });
        // The new run's window, on the same browser profile as the old one.
        const B = await editorPage(ed.context, again);
        assert.equal(await B.locator("#fTitle").inputValue(), "כתבתי בחלון הישן");
        await ed.waitSaved((x) => x.designs[0].title === "כתבתי בחלון הישן");
        if (how === "offer") await A.locator("#toastBtns button", { hasText: "🔄 לפתוח שוב" }).click();
        await ed.waitToast(BACK);
        await B.locator("#fSub").fill("מהחלון החדש");
        await A.waitForFunction(() => document.querySelector("#fSub").value === "מהחלון החדש");
        await A.locator("#fTitle").fill("ושוב בישן");
        await B.waitForFunction(() => document.querySelector("#fTitle").value === "ושוב בישן");
        const d = await ed.waitSaved((x) => x.designs[0].title === "ושוב בישן" && x.designs[0].sub === "מהחלון החדש");
        assert.equal(d.designs.length, 2);
        await A.waitForTimeout(1200);
        assert.equal(ed.data().designs[0].title, "ושוב בישן", "nothing older comes after");
        assert.deepEqual(ed.errors, []);
      } finally {
        await ed.close();
        if (again) await again.stop();
      }
    });
  }
});

test("kept typing older than what was saved since in the same places: the saved version stays unless the user takes the typing", async (t) => {
  // what was saved after the typing (by another window, or a backup restored), the answer,
  // the titles on disk after it
  const cases = [
    ["the same title saved later, the saved version kept", (d) => { d.designs[0].title = "נשמר אחר כך"; }, "#askYes", ["נשמר אחר כך", "שני"]],
    ["the same title saved later, the typing taken", (d) => { d.designs[0].title = "נשמר אחר כך"; }, "#askAlt", ["הקלדה ישנה", "שני"]],
    ["a backup restored since, kept", () => docOf([designOf({ id: "r", title: "מהגיבוי" })]), "#askYes", ["מהגיבוי"]],
  ];
  for (const [name, since, answer, want] of cases) {
    await t.test(name, () => closedWithTyping({ title: "הקלדה ישנה", phone: "03-1111111", since: savedSince(since) }, async (restart, ed) => {
      const next = await restart();
      await next.page.waitForSelector("#askDlg:not([hidden])");
      assert.equal(await next.page.textContent("#askTitle"), TWO);
      assert.match(await next.page.textContent("#askText"), /כרטיס שלי/);
      await next.page.waitForTimeout(1500);
      // Meanwhile what does not collide went in; what does is the saved version.
      const meanwhile = ed.data();
      assert.equal(meanwhile.designs[0].title, want[0] === "הקלדה ישנה" ? "נשמר אחר כך" : want[0], "not taken before the answer");
      if (meanwhile.designs[0].id === "a") assert.equal(meanwhile.designs[0].phone, "03-1111111", "the phone went in");
      await next.page.click(answer);
      const d = await ed.waitSaved((x) => JSON.stringify(x.designs.map((y) => y.title)) === JSON.stringify(want));
      assert.deepEqual(d.designs.map((x) => x.title), want);
      await waitUntil(async () => (await stashes(next.page)) === 0);
      assert.deepEqual(next.errors, []);
    }));
  }
});

test("a question left unanswered is asked again at the next start", async () => {
  const since = savedSince((d) => { d.designs[0].title = "נשמר אחר כך"; });
  await closedWithTyping({ title: "הקלדה ישנה", since }, async (restart, ed) => {
    await (await restart()).page.waitForSelector("#askDlg:not([hidden])");
    const next = await restart();
    await next.page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await next.page.textContent("#askTitle"), TWO);
    await next.page.click("#askAlt");
    await ed.waitSaved((x) => x.designs[0].title === "הקלדה ישנה");
  });
});

test("a saved document that cannot be read: kept typing is saved only when the user says so", async (t) => {
  await t.test("the next window", () => closedWithTyping({ title: "הקלדה ישנה", since: (ed) => fs.writeFileSync(ed.dataPath, "{broken") },
    async (restart, ed) => {
      const next = await restart();
      await next.page.waitForSelector("#askDlg:not([hidden])");
      assert.match(await next.page.textContent("#askTitle"), /לא הצלחנו לפתוח את העבודה השמורה/);
      await next.page.waitForTimeout(2500);
      assert.equal(fs.readFileSync(ed.dataPath, "utf8"), "{broken");
      // The typing is still kept, for a later start.
      assert.equal(await stashes(next.page), 1);
    }));
  await t.test("the open window finding the program again", async () => {
    const ed = await openEditor({ data: start() });
    let again = null;
    try {
      await typeWhileGone(ed, "הקלדה ישנה");
      fs.writeFileSync(ed.dataPath, "{broken");
      again = await startHost({ home: ed.home });
      await ed.page.waitForSelector("#askDlg:not([hidden])", { timeout: 10000 });
      assert.match(await ed.page.textContent("#askTitle"), /לא הצלחנו לפתוח את העבודה השמורה/);
      await ed.page.locator("#fSub").fill("עוד הקלדה");
      await ed.page.waitForTimeout(2000);
      assert.equal(fs.readFileSync(ed.dataPath, "utf8"), "{broken", "nothing saved on its own");
      await ed.page.click("#askYes");
      const d = await ed.waitSaved((x) => x.designs[0].title === "הקלדה ישנה");
      assert.equal(d.designs[0].sub, "עוד הקלדה");
      assert.deepEqual(ed.errors, []);
    } finally {
      await ed.close();
      if (again) await again.stop();
    }
  });
});

