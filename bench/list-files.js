"use strict";
// List files of up to 10 MB in real Chromium against the real host: for each, the time from
// the file's choice to the message, and the browser's memory above what it held just before
// (the proportional set size of every Chromium process of the run, sampled every 20 ms, at
// its highest), with the message shown. The files: a CSV of addresses; a workbook written by
// exceljs, and the same saved by LibreOffice as .ods; a workbook whose one sheet inflates to
// just under the limit of an entry; one whose sheet inflates past it; one whose directory
// names an 8 MiB entry a thousand times; an Excel 97-2003 file. Prints one figure a line:
// name, value, unit. Run as root:
//   unshare --net sh -c 'ip link set lo up && node bench/list-files.js'
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { execFileSync } = require("node:child_process");
const ExcelJS = require("exceljs");
const { WATCH_IMPORT } = require("./lib");
const { openEditor, designOf, docOf, tmpDir } = require("../tests/e2e/fixtures/editor");
const { zip, deflateBomb, aliases } = require("../tests/e2e/fixtures/xlsx");

const say = (name, v, unit) => console.log(`${name} ${typeof v === "number" ? v.toFixed(1) : v} ${unit}`);
const MB = 1 << 20;

// The processes descended from this one whose command is Chromium's.
function browserPids() {
  const parent = {}, comm = {};
  for (const p of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      comm[p] = stat.slice(stat.indexOf("(") + 1, close);
      parent[p] = stat.slice(close + 2).split(" ")[1];
    } catch { /* gone meanwhile */ }
  }
  const mine = (p) => { for (let q = p; q && q !== "0" && q !== "1"; q = parent[q]) if (q === String(process.pid)) return true; return false; };
  return Object.keys(comm).filter((p) => /chrom/i.test(comm[p]) && mine(p));
}
// The proportional set size of the browser's processes, in bytes.
function browserMemory() {
  let kb = 0;
  for (const p of browserPids()) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"));
      if (m) kb += +m[1];
    } catch { /* gone meanwhile */ }
  }
  return kb * 1024;
}

async function files(dir) {
  const out = [];
  const put = (name, bytes) => { const p = path.join(dir, name); fs.writeFileSync(p, bytes); out.push(p); };
  // Addresses as CSV, about 10 MB.
  const line = (i) => `"משה כהן ${i}","רחוב הרב קוק ${i % 300}, דירה ${i % 40}","בני ברק","050-${String(1000000 + i).slice(1)}"\r\n`;
  const lines = ["שם,כתובת,עיר,טלפון\r\n"];
  for (let i = 0, size = 0; size < 10 * MB - 200; i++) {
    lines.push(line(i));
    size += Buffer.byteLength(lines[lines.length - 1]);
  }
  put("addresses.csv", Buffer.from(lines.join("")));
  // A workbook by exceljs of rows of text and numbers, under 10 MB.
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet("לקוחות");
  for (let r = 0; r < 300000; r++) ws.addRow(["לקוח " + r, "רחוב " + (r % 500) + " " + r, r * 1.5, "עיר " + (r % 97), r]);
  put("exceljs.xlsx", Buffer.from(await wb.xlsx.writeBuffer()));
  // The same workbook as LibreOffice writes it in OpenDocument.
  const lo = path.join(dir, "lo");
  execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(dir, "lo-profile"), "--headless", "--convert-to", "ods",
    "--outdir", lo, out[out.length - 1]], { stdio: "pipe", timeout: 300000 });
  put("libreoffice.ods", fs.readFileSync(path.join(lo, "exceljs.ods")));
  // One sheet part that inflates to 60 MiB of distinct rows, and one past the limit.
  const sheet = (bytes) => {
    const parts = ['<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'];
    let size = parts[0].length;
    for (let r = 1; size < bytes; r++) {
      const row = `<row r="${r}"><c r="A${r}" t="inlineStr"><is><t>שורה ${r}</t></is></c><c r="B${r}"><v>${r}</v></c></row>`;
      parts.push(row);
      size += Buffer.byteLength(row);
    }
    parts.push("</sheetData></worksheet>");
    return Buffer.from(parts.join(""));
  };
  put("inflates-60mb.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", data: sheet(60 * MB) }]));
  put("inflates-past.xlsx", zip([{ name: "xl/worksheets/sheet1.xml", raw: deflateBomb(9000), size: 0xffffffff }]));
  put("aliases.xlsx", aliases(zip([{ name: "xl/worksheets/sheet1.xml", raw: deflateBomb(8), size: 8 * MB }]), 1000));
  put("old.xls", Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), zlib.deflateSync(Buffer.alloc(10 * MB, 1)), Buffer.alloc(10 * MB - 20000, 3)]));
  return out;
}

async function main() {
  const dir = tmpDir("pelmora-bench-lists-");
  const list = await files(dir);
  for (const file of list) {
    const ed = await openEditor({ data: docOf([designOf({ id: "x" })]) });
    try {
      const { page } = ed;
      await ed.tab("l");
      await page.waitForTimeout(500);
      const before = browserMemory();
      let peak = before, sampling = true;
      const sampler = (async () => {
        while (sampling) {
          peak = Math.max(peak, browserMemory());
          await new Promise((r) => setTimeout(r, 20));
        }
      })();
      await page.evaluate(() => {
        document.querySelector("#toast").hidden = true;
      });
      await page.evaluate(WATCH_IMPORT);
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("#lImp").click()]);
      await chooser.setFiles(file);
      const ms = await page.evaluate(() => window.importDone);
      await page.waitForTimeout(300);
      sampling = false;
      await sampler;
      const name = path.basename(file), size = fs.statSync(file).size;
      say(`list-file ${name} (${(size / MB).toFixed(1)} MB): to the message`, ms, "ms");
      say(`list-file ${name}: browser memory above before`, (peak - before) / MB, "MB");
      console.log(`list-file ${name}: message ${await page.locator("#toastText").textContent()}`);
    } finally {
      await ed.close();
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
