"use strict";
// Figures of the editor page in real Chromium against the real host:
//   - keystroke to redrawn preview, the 80 ms wait aside: the input handler, the
//     redraw and the layout it causes, and separately until the page frame has loaded;
//   - import of 20,000 addresses as .xlsx written by exceljs, as .ods written by LibreOffice
//     and as a Windows-1255 CSV, of a 10,000-row .xlsx and of two hostile workbooks, from the
//     file's choice to the message, with the longest stretch the page could not answer;
//   - paste of 20,000 three-line addresses, from the paste event to the filled pane and
//     redrawn preview, with the longest task until the change is saved;
//   - the page's JavaScript heap after loading 80 designs with logos.
// (Each key changes what the labels show: the title of a card, the second line of
// list labels, whose titles come from the list.)
// Prints one figure a line: name, median, unit. Run as root:
//   unshare --net sh -c 'ip link set lo up && node bench/editor_speed.js'
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { openEditor, designOf, docOf, png, pngUrl, tmpDir } = require("../tests/e2e/fixtures/editor");
const { workbook, zip, deflateBomb } = require("../tests/e2e/fixtures/xlsx");
const { HOOK, WATCH_IMPORT, keystrokes, median, say } = require("./lib");


const sheetPart = (rows) => Buffer.from('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' +
  rows + "</sheetData></worksheet>");

async function importXlsx(label, bytes, rounds = 7, ext = "xlsx") {
  const dir = tmpDir("pelmora-bench-");
  const file = path.join(dir, "rows." + ext);
  fs.writeFileSync(file, bytes);
  const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
  try {
    const { page } = ed;
    await ed.tab("l");
    const times = [], longest = [];
    for (let i = 0; i < rounds; i++) {
      await page.evaluate(() => {
        document.querySelector("#toast").hidden = true;
        window.longest = 0;
        window.tasks = new PerformanceObserver((l) => {
          for (const e of l.getEntries()) window.longest = Math.max(window.longest, e.duration);
        });
        window.tasks.observe({ type: "longtask" });
      });
      await page.evaluate(WATCH_IMPORT);
      // Through the button, which clears the picker, so the same file loads again.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("#lImp").click()]);
      await chooser.setFiles(file);
      times.push(await page.evaluate(() => window.importDone));
      await page.waitForTimeout(100);
      longest.push(await page.evaluate(() => { window.tasks.disconnect(); return window.longest; }));
    }
    say(`import-${ext} ${label} (${Math.round(bytes.length / 1024)} KB)`, median(times), "ms");
    say(`import-${ext} ${label}: longest task`, median(longest), "ms");
  } finally {
    await ed.close();
  }
}

// A paste into the empty list box, then the held redraw; timed to the filled pane and the
// redrawn preview, with the longest task of the page until the change is saved. The text
// is handed to the page and the list emptied beforehand, each in a task of its own.
async function pasteList(label, text, rounds = 7) {
  const ed = await openEditor({ data: docOf([designOf({ id: "x", kind: "ship", sheet: "a65" })]) });
  try {
    const { page } = ed;
    await page.evaluate(HOOK);
    await ed.tab("l");
    await page.evaluate((t) => { window.pasteText = t; }, text);
    const times = [], longest = [];
    for (let i = 0; i < rounds; i++) {
      await page.evaluate(() => {
        const box = document.querySelector("#lList");
        box.value = "";
        box.dispatchEvent(new Event("input", { bubbles: true }));
        if (window.heldDraw) { window.heldDraw(); window.heldDraw = null; }
      });
      await page.waitForTimeout(1500);
      const r = await page.evaluate(() => new Promise((resolve) => {
        let most = 0;
        const obs = new PerformanceObserver((l) => { for (const e of l.getEntries()) most = Math.max(most, e.duration); });
        obs.observe({ type: "longtask" });
        setTimeout(() => {
          const box = document.querySelector("#lList");
          const t0 = performance.now();
          // The paste as the browser delivers it: a paste event with the clipboard's text.
          const clip = new DataTransfer();
          clip.setData("text/plain", window.pasteText);
          box.focus();
          box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true }));
          setTimeout(() => {
            const draw = window.heldDraw;
            window.heldDraw = null;
            draw();
            void document.body.offsetHeight;
            const took = performance.now() - t0;
            // Long enough for the overflow report and the save that follow the change.
            setTimeout(() => { obs.disconnect(); resolve([took, most]); }, 1200);
          }, 0);
        }, 50);
      }));
      times.push(r[0]);
      longest.push(r[1]);
    }
    say(`paste ${label}`, median(times), "ms");
    say(`paste ${label}: longest task`, median(longest), "ms");
  } finally {
    await ed.close();
  }
}

async function heap(label, logo) {
  const designs = Array.from({ length: 80 }, (_, i) => designOf({ id: "h" + i, name: "עיצוב " + i, logo: logo(i) }));
  const data = docOf(designs);
  const ed = await openEditor({ data });
  try {
    const cdp = await ed.context.newCDPSession(ed.page);
    await cdp.send("HeapProfiler.enable");
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    say(`heap 80 designs ${label}`, usedSize / 1048576, "MB");
    say(`document 80 designs ${label}`, JSON.stringify(data).length / 1048576, "MB");
  } finally {
    await ed.close();
  }
}

(async () => {
  await keystrokes(docOf([designOf({ id: "c", sheet: "bc10", sub: "שיפוצים", lines: "עבודה נקייה\nבזמן", phone: "050-1234567", icon: "🔨" })]),
    "business card", "#fTitle");
  const list = Array.from({ length: 2000 }, (_, i) => "שם " + i).join("\n");
  await keystrokes(docOf([designOf({ id: "l", sheet: "a65", useList: true, list })]), "a65 list of 2000 rows", "#fSub");
  const addresses = Array.from({ length: 20000 }, (_, i) => `משפחת ישראלי ${i + 1}\tרחוב הרצל ${i % 180 + 1}, דירה ${i % 9 + 1}\tתל אביב ${5110000 + i}`);
  await keystrokes(docOf([designOf({ id: "l", kind: "ship", sheet: "a65", useList: true, list: addresses.join("\n") })]),
    "a65 list of 20000 addresses", "#fExtra", { rounds: 21 });
  await pasteList("20000 addresses", addresses.join("\n"));
  // 80 designs with distinct logos: a document far over the keepalive budget,
  // which is sent as it changes.
  await keystrokes(docOf(Array.from({ length: 80 }, (_, i) => designOf({ id: "p" + i, logo: pngUrl(png(300, 300 - i, { noise: true })) }))),
    "80 designs with 300x300 photo-like logos", "#fTitle", { rounds: 15 });
  const book = await workbook(addresses.map((r) => r.split("\t")));
  await importXlsx("20000 addresses from exceljs", book, 5);
  // The same rows as LibreOffice writes them in OpenDocument, and as a CSV of Hebrew Excel
  // on Windows (Windows-1255, quoted cells with commas).
  const dir = tmpDir("pelmora-bench-ods-");
  fs.writeFileSync(path.join(dir, "rows.xlsx"), book);
  execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(dir, "lo"), "--headless", "--convert-to", "ods",
    "--outdir", dir, path.join(dir, "rows.xlsx")], { stdio: "pipe", timeout: 180000 });
  await importXlsx("20000 addresses from LibreOffice", fs.readFileSync(path.join(dir, "rows.ods")), 5, "ods");
  const csv = addresses.map((r) => r.split("\t").map((c) => (c.includes(",") ? `"${c}"` : c)).join(",")).join("\r\n") + "\r\n";
  await importXlsx("20000 addresses in Windows-1255", execFileSync("iconv", ["-f", "UTF-8", "-t", "WINDOWS-1255"], { input: Buffer.from(csv), maxBuffer: 64 << 20 }), 5, "csv");
  await importXlsx("10000 rows from exceljs",
    await workbook(Array.from({ length: 10000 }, (_, i) => ["שם פרטי " + i, "רחוב הרצל " + i, "תל אביב", 5000000 + i])));
  await importXlsx("a million empty cells", zip([{ name: "xl/worksheets/sheet1.xml", data: sheetPart(
    Array.from({ length: 1000 }, (_, r) => "<row>" + Array.from({ length: 1000 }, (_, c) => `<c r="A${r + 1}" s="${c}"/>`).join("") + "</row>").join("")) }]), 3);
  await importXlsx("4 GB of zeros in a sheet part", zip([{ name: "xl/worksheets/sheet1.xml", raw: deflateBomb(4096), size: 0xffffffff }]), 3);
  const oneLogo = pngUrl(png(700, 350));
  await heap("without logos", () => "");
  await heap("with one 700x350 logo each", () => oneLogo);
  await heap("with distinct 300x300 photo-like logos", (i) => pngUrl(png(300, 300 - i, { noise: true })));
})().catch((e) => { console.error(e); process.exit(1); });
