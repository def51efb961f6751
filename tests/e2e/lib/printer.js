"use strict";
// A printer of our own for the print window: a CUPS server with a CUPS-PDF queue, in a
// folder of its own (its configuration, spool and the PDF files the queue writes), and an
// X display for a real, non-headless Chromium. The server runs in a mount namespace of
// its own, where its folder stands in for /etc/cups (CUPS-PDF reads its settings only
// there), so the machine's printing setup is never read or changed. Needs root.
const fs = require("node:fs");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");
const { tmpDir, waitUntil } = require("./host");

const QUEUE = "PelmoraPDF";
const PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

function writeConfig(dir) {
  for (const d of ["etc/ppd", "spool", "cache", "state", "tmp", "log", "out", "pdfspool"]) {
    fs.mkdirSync(path.join(dir, d), { recursive: true });
  }
  // The filters run as lp: they must reach the folder, its spool and its temporary files.
  fs.chmodSync(dir, 0o755);
  fs.chmodSync(path.join(dir, "tmp"), 0o1777);
  fs.chmodSync(path.join(dir, "spool"), 0o1777);
  const put = (name, lines) => fs.writeFileSync(path.join(dir, "etc", name), lines.join("\n") + "\n");
  put("cupsd.conf", [`Listen ${dir}/cups.sock`, "LogLevel warn", "WebInterface No", "Browsing No",
    "DefaultAuthType None", "PreserveJobFiles Yes", "<Location />", "  Order allow,deny", "  Allow all", "</Location>",
    "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>", "</Policy>"]);
  put("cups-files.conf", ["ServerRoot /etc/cups", `RequestRoot ${dir}/spool`, `CacheDir ${dir}/cache`,
    `StateDir ${dir}/state`, `TempDir ${dir}/tmp`, `AccessLog ${dir}/log/access_log`, `ErrorLog ${dir}/log/error_log`,
    `PageLog ${dir}/log/page_log`, "ServerBin /usr/lib/cups", "DataDir /usr/share/cups", "User lp", "Group lp",
    "SystemGroup root"]);
  put("cups-pdf.conf", [`Out ${dir}/out`, `AnonDirName ${dir}/out`, `Spool ${dir}/pdfspool`, "Grp root", `Log ${dir}/log`]);
}

/**
 * Starts the printer and the display. Options:
 *   media       the queue's default paper as CUPS names it ("Custom.210x297mm"); the
 *               queue's own A4 (595 x 842 points) when absent
 *   resolution  the queue's default resolution ("600dpi"); its own 300 dpi when absent
 * Resolves {socket, display, env, files(), jobs(), stop()}: env holds DISPLAY and
 * CUPS_SERVER for the browser; files() the PDF files the queue wrote, jobs() what the
 * browser handed the queue, each oldest first.
 */
async function startPrinter(opts = {}) {
  const dir = tmpDir("pelmora-printer-");
  writeConfig(dir);
  const socket = path.join(dir, "cups.sock");
  const cupsd = spawn("unshare", ["--mount", "--propagation", "private", "sh", "-c",
    `mount --bind ${dir}/etc /etc/cups && exec /usr/sbin/cupsd -f -c /etc/cups/cupsd.conf -s /etc/cups/cups-files.conf`],
  { stdio: "ignore" });
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const stop = () => {
    for (const p of [cupsd, xvfb]) if (p.exitCode === null) p.kill("SIGKILL");
  };
  try {
    const display = await new Promise((resolve, reject) => {
      xvfb.stdio[3].once("data", (b) => resolve(":" + String(b).trim()));
      xvfb.once("exit", () => reject(new Error("Xvfb ended")));
    });
    await waitUntil(() => fs.existsSync(socket), { timeout: 10000 });
    const env = Object.assign({}, process.env, { CUPS_SERVER: socket });
    const lpadmin = (...args) => execFileSync("lpadmin", args, { env, stdio: "ignore", timeout: 10000 });
    lpadmin("-p", QUEUE, "-E", "-v", "cups-pdf:/", "-P", PPD);
    lpadmin("-d", QUEUE);
    if (opts.media) lpadmin("-p", QUEUE, "-o", "PageSize=" + opts.media);
    if (opts.resolution) lpadmin("-p", QUEUE, "-o", "Resolution=" + opts.resolution);
    const listing = (folder, keep, order) => fs.readdirSync(folder).filter(keep).map((n) => path.join(folder, n))
      .sort(order);
    const byTime = (a, b) => fs.statSync(a).mtimeMs - fs.statSync(b).mtimeMs;
    return {
      socket, display,
      env: { DISPLAY: display, CUPS_SERVER: socket },
      files: () => listing(path.join(dir, "out"), (n) => n.endsWith(".pdf"), byTime),
      // Job files are numbered in the order the jobs came.
      jobs: () => listing(path.join(dir, "spool"), (n) => /^d\d+-\d+$/.test(n)),
      stop,
    };
  } catch (e) {
    stop();
    throw e;
  }
}

// The browser script for startHost: the print window (the kit page with auto=1) opens in
// the real Chromium, printing at once to the default printer as its own print command
// asks (--kiosk-printing takes the dialog's place); the editor's window does not open.
const PRINT_WINDOW_BROWSER = 'case "$*" in *"/kit?auto=1"*) PATH=/usr/bin:/bin exec /usr/bin/chromium --kiosk-printing "$@";; esac';

// Waits for the queue's next PDF file (after `before` of them) to be written whole.
async function nextFile(printer, before, timeout = 30000) {
  const file = await waitUntil(() => printer.files()[before], { timeout });
  let size = -1;
  await waitUntil(() => {
    const now = fs.statSync(file).size;
    const steady = now > 0 && now === size;
    size = now;
    return steady;
  }, { timeout: 10000, every: 150 });
  return file;
}

module.exports = { startPrinter, nextFile, PRINT_WINDOW_BROWSER };
