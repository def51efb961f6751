"use strict";
// The editor's output commands against the real host: print, PDF (with the real browser), backup files and restore, About.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { openEditor, designOf, docOf, configDir, waitUntil, tmpDir } = require("./fixtures/editor");
const { opened } = require("./lib/host");

const PRINT_DONE = "נפתח חלון ההדפסה. בהגדרות ההדפסה בוחרים \"גודל ממשי\" (100%), בלי התאמה לדף.";
// The output folder as Linux names it (Windows: מסמכים\Pelmora, tests/wine).
const PDF_DONE = "קובץ ה-PDF נשמר בתיקייה \"Documents/Pelmora\" ונפתח. מדפיסים ב\"גודל ממשי\" (100%). הקובץ נשמר בלי הזזת כיול.";
const BACKUP_DONE = "קובץ הגיבוי נשמר בתיקייה \"Documents/Pelmora\".";
const PDF_FAILED = "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
const NO_EDGE = "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";

const printWindows = (host) => host.launches().filter((l) => l.prog === "chromium" && l.args.some((a) => a.includes("/kit?auto=1&job=")));
const jobOf = (l) => /job=([0-9a-f]{20})/.exec(l.args.find((a) => a.includes("/kit?")))[1];

// Records every text the busy cover shows, and whether it is up now.
async function watchBusy(page) {
  await page.evaluate(() => {
    window.busySeen = [];
    new MutationObserver(() => {
      const b = document.querySelector("#busy");
      if (!b.hidden) window.busySeen.push(document.querySelector("#busyText").textContent);
    }).observe(document.querySelector("#busy"), { attributes: true, subtree: true, childList: true, characterData: true });
  });
  return async () => page.evaluate(() => ({ seen: window.busySeen, up: !document.querySelector("#busy").hidden }));
}

test("print sends the current design as a new job each time and opens the print window", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "p", name: "להדפסה", title: "Print me" })]) });
  try {
    const { page, host } = ed;
    const bodies = [];
    page.on("request", (r) => { if (r.url().endsWith("/api/print")) bodies.push(JSON.parse(r.postData())); });
    await page.locator("#printBtn").click();
    await ed.waitToast(PRINT_DONE);
    // A second print a moment later (not a double click, which counts once).
    await page.waitForTimeout(900);
    await page.locator("#printBtn").click();
    await waitUntil(() => printWindows(host).length === 2);
    const [a, b] = printWindows(host);
    assert.notEqual(jobOf(a), jobOf(b));
    assert.equal(bodies.length, 2);
    assert.deepEqual(Object.keys(bodies[0]), ["data", "parts"]);
    assert.deepEqual(bodies[0].parts, []);
    assert.deepEqual(Object.keys(bodies[0].data), ["design", "printer"]);
    assert.deepEqual(bodies[0].data.printer, { dx: 0, dy: 0 });
    assert.equal(bodies[0].data.design.title, "Print me");
    // The window's address serves the kit page of that job.
    const kit = await fetch(`${host.base}/kit?job=${jobOf(a)}`).then((r) => r.text());
    assert.ok(kit.includes("Print me"));
  } finally {
    await ed.close();
  }
});

test("save as PDF with the real browser: the file lands under a free name with the labels, the cover goes", async () => {
  const list = Array.from({ length: 12 }, (_, i) => `Guest${String(i + 1).padStart(2, "0")}\tRow ${i + 1}`).join("\n");
  const ed = await openEditor({ browser: "real", data: docOf([designOf({ id: "pdf", name: "Guests: list?", sheet: "bc10", useList: true, list })]) });
  try {
    const { page, host } = ed;
    const busy = await watchBusy(page);
    await page.locator("#pdfBtn").click();
    await ed.waitToast(PDF_DONE);
    assert.deepEqual(await busy(), { seen: ["מכינים PDF..."], up: false });
    assert.deepEqual(await page.locator("#toastBtns button").allTextContents(), ["📁 לתיקייה"]);
    const files = fs.readdirSync(ed.outputDir).filter((f) => f.endsWith(".pdf"));
    assert.equal(files.length, 1);
    const pdf = path.join(ed.outputDir, files[0]);
    assert.match(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }), /^Pages:\s+2$/m);
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    for (const t of ["Guest01", "Guest10", "Guest11", "Guest12", "Row 12"]) assert.ok(text.includes(t), t);

    // The folder button opens the output folder.
    await page.locator("#toastBtns button").click();
    await waitUntil(() => opened(host).includes(ed.outputDir));

    // A second export of the same design takes the next free name.
    await page.locator("#pdfBtn").click();
    await ed.waitToast(PDF_DONE);
    const again = fs.readdirSync(ed.outputDir).filter((f) => f.endsWith(".pdf")).sort();
    assert.deepEqual(again, ["Guests list (2).pdf", "Guests list.pdf"]);
  } finally {
    await ed.close();
  }
});

test("a design of ten pages or more has the PDF browser made ready when the window shows it, once; a small one has not", async () => {
  const keptStarts = (host) => host.launches().filter((l) => l.prog === "chromium" && l.args.includes("--remote-debugging-pipe"));
  const names = Array.from({ length: 2000 }, (_, i) => `Name${i + 1}`).join("\n");
  const cases = [
    ["small", designOf({ id: "s", kind: "name", sheet: "a65", useList: true, list: names.split("\n").slice(0, 500).join("\n") }), null],
    ["large", designOf({ id: "l", kind: "name", sheet: "a65", useList: true, list: names }), 31],
  ];
  for (const [what, design, pages] of cases) {
    const ed = await openEditor({ browser: "real", data: docOf([design]) });
    try {
      const { page, host } = ed;
      const asked = [];
      page.on("request", (r) => { if (r.url().endsWith("/api/pdfready")) asked.push(JSON.parse(r.postData())); });
      if (pages) {
        await waitUntil(() => asked.length === 1 && keptStarts(host).length === 1, { timeout: 10000 });
        assert.deepEqual(asked, [{ pages }], what);
      }
      // Typing in a design that stays as it was asks nothing more.
      await page.locator("#fTitle").fill("כותרת");
      await page.waitForTimeout(3000);
      assert.equal(asked.length, pages ? 1 : 0, what);
      assert.equal(keptStarts(host).length, pages ? 1 : 0, what);
    } finally {
      await ed.close();
    }
  }
});

test("a failed rendering and a missing browser give the host's messages and take the cover away", async () => {
  // A browser that writes 499 bytes where the PDF should go.
  const short = `for a in "$@"; do case "$a" in --print-to-pdf=*) out="\${a#--print-to-pdf=}";; esac; done
printf '%499s' x > "$out"`;
  for (const [browser, message] of [[{ script: short }, PDF_FAILED], ["none", NO_EDGE]]) {
    const ed = await openEditor({ browser, data: docOf([designOf({ id: "x" })]) });
    try {
      const busy = await watchBusy(ed.page);
      await ed.page.locator("#pdfBtn").click();
      await ed.waitToast(message);
      assert.equal(await ed.page.locator("#toast").getAttribute("class"), "toast bad");
      const b = await busy();
      assert.deepEqual([b.seen[0], b.up], ["מכינים PDF...", false]);
      const pdfs = fs.existsSync(ed.outputDir) ? fs.readdirSync(ed.outputDir).filter((f) => f.includes(".pdf")) : [];
      assert.deepEqual(pdfs, []);
    } finally {
      await ed.close();
    }
  }
});

test("a backup file holds the document; restoring it, or a daily backup, brings the designs back", async () => {
  const doc = docOf([designOf({ id: "b1", name: "ראשון", title: "שמור 1" }), designOf({ id: "b2", name: "שני", title: "שמור 2" })], "b2");
  const ed = await openEditor({ data: doc });
  try {
    const { page } = ed;
    await page.locator("#fTitle").fill("שמור 2 אחרי שינוי");
    const before = await ed.waitSaved((x) => x.designs[1].title === "שמור 2 אחרי שינוי");
    await page.locator("#bkBtn").click();
    await page.locator("#bkDlg").waitFor({ state: "visible" });
    await page.locator("#bkSave").click();
    await ed.waitToast(BACKUP_DONE);
    assert.equal(await page.locator("#bkDlg").isVisible(), true, "the dialog stays open");
    const file = path.join(ed.outputDir, "גיבוי מדבקות.lovanta");
    assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")), before);

    // Change everything, then restore: the backup replaces the document whole.
    await page.keyboard.press("Escape");
    await page.locator("#dDel").click();
    await page.locator("#askYes").click();
    await ed.waitSaved((x) => x.designs.length === 1);
    await page.locator("#bkBtn").click();
    await page.setInputFiles("#bkFile", file);
    await page.locator("#bkOpened details > .btn").click();
    await page.locator("#askDlg").waitFor({ state: "visible" });
    assert.equal(await page.locator("#askTitle").textContent(), "לשחזר את כל הגיבוי?");
    assert.equal(await page.locator("#askText").textContent(), "מה שיש עכשיו (עיצוב אחד) יוחלף במה שבגיבוי (2 עיצובים). אפשר לבטל את השחזור עם ↶.");
    assert.equal(await page.locator("#askYes").textContent(), "📥 שחזור הכול");
    await page.locator("#askYes").click();
    await ed.waitToast("✓ הגיבוי שוחזר.");
    assert.equal(await page.locator("#bkDlg").isHidden(), true);
    assert.deepEqual(await ed.waitSaved((x) => x.designs.length === 2), before);
    assert.equal(await page.locator("#fTitle").inputValue(), "שמור 2 אחרי שינוי");

    // The daily backup holds the first document saved today.
    const backups = path.join(configDir(ed.home), "backups");
    const daily = path.join(backups, fs.readdirSync(backups).find((f) => /^data-\d{4}-\d\d-\d\d\.json$/.test(f)));
    await page.locator("#bkBtn").click();
    await page.setInputFiles("#bkFile", daily);
    await page.locator("#bkOpened details > .btn").click();
    await page.locator("#askYes").click();
    await ed.waitToast("✓ הגיבוי שוחזר.");
    assert.deepEqual(await ed.waitSaved((x) => x.designs[1].title === JSON.parse(fs.readFileSync(daily, "utf8")).designs[1].title),
      JSON.parse(fs.readFileSync(daily, "utf8")));
  } finally {
    await ed.close();
  }
});

test("restore: 100 designs ask about 80, bad files are refused, a cancel keeps the work", async () => {
  const dir = tmpDir("pelmora-bk-");
  const put = (name, text) => { const p = path.join(dir, name); fs.writeFileSync(p, text); return p; };
  const hundred = docOf(Array.from({ length: 100 }, (_, i) => designOf({ id: "h" + i, name: "גיבוי " + i })), "h90");
  const ed = await openEditor({ data: docOf([designOf({ id: "mine", title: "שלי" })]) });
  try {
    const { page } = ed;
    await page.locator("#bkBtn").click();
    for (const [name, text, message] of [
      ["array.lovanta", "[{\"designs\":[{}]}]", "אין עיצובים בקובץ."],
      ["empty.json", "{\"v\":1,\"designs\":[]}", "אין עיצובים בקובץ."],
      ["broken.lovanta", "{\"v\":1,\"designs\":[", "הקובץ לא נראה כמו קובץ גיבוי."],
      ["words.json", "שלום", "הקובץ לא נראה כמו קובץ גיבוי."],
    ]) {
      await page.setInputFiles("#bkFile", put(name, text));
      await ed.waitToast(message);
      assert.equal(await page.locator("#askDlg").isHidden(), true, name);
    }
    await page.setInputFiles("#bkFile", put("hundred.lovanta", JSON.stringify(hundred)));
    // A document of more than 80 designs keeps its first 80, and says so before it is restored.
    assert.match(await page.locator("#bkOpened summary").textContent(), /^📂 hundred\.lovanta · היום \d\d:\d\d · 80 עיצובים$/);
    await page.locator("#bkOpened details > .btn").click();
    await page.locator("#askDlg").waitFor({ state: "visible" });
    assert.equal(await page.locator("#askText").textContent(), "מה שיש עכשיו (עיצוב אחד) יוחלף במה שבגיבוי (80 עיצובים). אפשר לבטל את השחזור עם ↶.");
    await page.locator("#askDlg button.btn[data-close]").click();
    await page.waitForTimeout(700);
    assert.equal(ed.data().designs[0].id, "mine", "cancel keeps the work");

    // The same file again, through the button (which clears the picker before it opens), confirmed.
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("#bkOpen").click()]);
    await chooser.setFiles(path.join(dir, "hundred.lovanta"));
    await page.locator("#bkOpened details > .btn").click();
    await page.locator("#askYes").click();
    const d = await ed.waitSaved((x) => x.designs.length === 80);
    assert.deepEqual(d.designs.map((x) => x.id), hundred.designs.slice(0, 80).map((x) => x.id));
    assert.equal(d.cur, "h0", "a current design beyond the first 80 falls back to the first");
    assert.equal(await page.locator("#dSel option").count(), 80);
  } finally {
    await ed.close();
  }
});

test("About opens without the terms; the update button also runs a check", async () => {
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    const { page } = ed;
    await page.locator("#aboutBtn").click();
    await page.locator("#about").waitFor({ state: "visible" });
    assert.equal(await page.locator("#firstRun").isHidden(), true);
    assert.ok((await page.locator("#aboutText").textContent()).startsWith("Pelmora: בוחרים מה מכינים"));
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#about").isHidden(), true);
    const news = page.waitForRequest((r) => r.url().endsWith("/api/news"));
    await page.locator("#updTop").click();
    await news;
    await page.locator("#updText").waitFor({ state: "visible" });
    await page.waitForFunction(() => document.querySelector("#updText").textContent !== "בודקים...");
    assert.equal(await page.locator("#firstRun").isHidden(), true);
  } finally {
    await ed.close();
  }
});
