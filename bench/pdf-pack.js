"use strict";
// The packing of the browser's PDF alone, on two real jobs: 2000 name stickers (31 pages)
// and 20,000 three-line addresses (308 pages), each printed by headless Chromium with the
// host's arguments, then packed by bench/pdf_pack_bench (built here); and each job printed
// again in four parts at once (the kit page's part=i&of=4, as a large export prints), whose
// files are joined into one packed file (the _4parts figures).
// Prints one figure a line: name value unit.
// Run as root in a network namespace of its own:
//   unshare --net sh -c 'ip link set lo up && node bench/pdf-pack.js'
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawn } = require("node:child_process");
const { startHost, tmpDir } = require("../tests/e2e/lib/host");
const { benchBin, lastAddress, CHROMIUM } = require("./lib");

const RUNS = Number(process.env.RUNS || 5);
const ROOT = path.join(__dirname, "..");
const ROOT_EXTRA = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
const REQUIRED = ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
  "--run-all-compositor-stages-before-draw", "--virtual-time-budget=8000", "--disable-pdf-tagging"];


const Core = require(path.join(ROOT, "web", "core.js")).default;

const first = ["נועה", "יוסי", "דוד", "שירה", "רון", "טל", "אור", "גיל"];
const names = Object.assign(Core.sample("name"), { sheet: "a65", useList: true,
  list: Array.from({ length: 2000 }, (_, i) => `${first[i % 8]} ${i + 1}`).join("\n") });
const cities = ["תל אביב", "ירושלים", "חיפה", "באר שבע", "בני ברק", "פתח תקווה", "אשדוד", "נתניה"];
const addresses = Object.assign(Core.sample("ship"), { sheet: "a65", useList: true, phone: "", extra: "", icon: "",
  layout: "side", border: "none", list: Array.from({ length: 20000 }, (_, i) =>
    [`משפחת ישראלי ${i + 1}`, `רחוב הרצל ${(i % 180) + 1} דירה ${(i % 9) + 1}`, `${cities[i % 8]} ${5110000 + i}`].join("\t")).join("\n") });

// The kit page at `kit` printed into `out` by a headless run on a profile of its own.
function printed(kit, out, profile) {
  return new Promise((resolve, reject) => {
    const run = spawn(CHROMIUM, [...REQUIRED, `--user-data-dir=${path.join(work, profile)}`, `--print-to-pdf=${out}`,
      ...ROOT_EXTRA, kit], { stdio: "ignore" });
    run.on("error", reject);
    run.on("exit", () => (fs.existsSync(out) ? resolve() : reject(new Error(`the browser wrote no file for ${kit}`))));
  });
}

let work;
(async () => {
  execFileSync("cmake", ["--build", path.join(ROOT, "build", "linux"), "--target", "pdf_pack_bench"], { stdio: "ignore" });
  work = tmpDir("pelmora-bench-pack-");
  const bin = benchBin();
  const host = await startHost({ browser: "real", env: { PATH: bin } });
  const files = [];
  try {
    for (const [name, design] of [["names_2000", names], ["addresses_20000", addresses]]) {
      // A print window's job (never opened) gives the kit page's address: the PDF export's
      // own browser is given its page over its pipe.
      const r = await host.api("/api/print", { data: { design }, parts: [] });
      if (r.status !== 200) throw new Error(r.text);
      await new Promise((done) => setTimeout(done, 500));
      const kit = lastAddress(bin);
      const whole = path.join(work, `${name}.pdf`);
      await printed(kit, whole, "profile");
      files.push([name, whole]);
      const parts = [0, 1, 2, 3].map((i) => path.join(work, `${name}-part${i + 1}.pdf`));
      await Promise.all(parts.map((file, i) => printed(`${kit}&part=${i}&of=4`, file, `profile${i + 1}`)));
      files.push([`${name}_4parts`, parts.join("+")]);
    }
  } finally {
    await host.stop();
  }
  const figures = execFileSync(path.join(ROOT, "build", "linux", "pdf_pack_bench"), [String(RUNS), ...files.map((f) => f[1])],
    { encoding: "utf8" });
  files.forEach(([name], i) => process.stdout.write(figures.split("\n").filter((l) => l.startsWith(`pack_${i + 1}`))
    .map((l) => l.replace(`pack_${i + 1}`, `pack_${name}`)).join("\n") + "\n"));
  // KEEP=folder keeps the browser's files there, to look at or pack again.
  if (process.env.KEEP) {
    for (const [name, file] of files) {
      file.split("+").forEach((f, i, all) => fs.copyFileSync(f, path.join(process.env.KEEP, all.length > 1 ? `${name}-${i + 1}.pdf` : `${name}.pdf`)));
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
