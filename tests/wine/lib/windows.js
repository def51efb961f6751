'use strict';
// What the Wine tests need beyond the host: an X display for windows, the
// small Windows helpers built from tests/wine/fixtures, and a reader of a
// window's controls.
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { tmpDir, ROOT } = require('../../e2e/lib/host');

const WINDOWS_EXE = path.join(ROOT, 'build/windows/Pelmora.exe');

let xvfb = null;
// One X server per test process, on a display number the server picks itself.
function display() {
  if (!xvfb) {
    xvfb = new Promise((resolve, reject) => {
      const proc = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
        { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
      let out = '';
      proc.stdio[3].on('data', (c) => {
        out += c;
        if (!out.includes('\n')) return;
        // The server lives as long as the test process, without holding it up.
        proc.unref();
        proc.stdio[3].unref();
        resolve(`:${out.trim()}`);
      });
      proc.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
      process.on('exit', () => proc.kill());
    });
  }
  return xvfb;
}

// The environment for a Wine run that shows windows. The prefix's processes
// are ended first: a desktop that Wine started without a display stays without
// a driver for every later window.
async function withDisplay(env) {
  const shown = Object.assign({}, env, { DISPLAY: await display() });
  try {
    execFileSync('wineserver', ['-k'], { env: shown, stdio: 'ignore', timeout: 20000 });
  } catch (_) { /* none ran */ }
  return shown;
}

const built = new Map();
// Builds tests/wine/fixtures/<name>.c into a Windows program at `out` (a
// folder of its own when absent) and returns its path.
function buildFixture(name, out) {
  const key = `${name}\n${out || ''}`;
  if (!built.has(key)) {
    const file = out || path.join(tmpDir('pelmora-fixture-'), `${name}.exe`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    execFileSync('x86_64-w64-mingw32-gcc-posix', ['-municode', '-O1', '-o', file,
      path.join(__dirname, '..', 'fixtures', `${name}.c`), '-luser32', '-lws2_32']);
    built.set(key, file);
  }
  return built.get(key);
}

// Where the host looks for Edge, in its order, as folders of the prefix.
function edgeFolders(prefix) {
  const users = path.join(prefix, 'drive_c', 'users');
  const user = fs.readdirSync(users).find((u) => u !== 'Public');
  const tail = ['Microsoft', 'Edge', 'Application'];
  return {
    'ProgramFiles(x86)': path.join(prefix, 'drive_c', 'Program Files (x86)', ...tail),
    ProgramFiles: path.join(prefix, 'drive_c', 'Program Files', ...tail),
    LocalAppData: path.join(users, user, 'AppData', 'Local', ...tail),
  };
}

// Leaves the stand-in msedge.exe at one of those places (a key of
// edgeFolders) and at no other, or at none for null; returns its folder.
function placeEdge(prefix, where) {
  const folders = edgeFolders(prefix);
  for (const dir of Object.values(folders)) fs.rmSync(path.join(dir, 'msedge.exe'), { force: true });
  if (!where) return null;
  const dir = folders[where];
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(buildFixture('fake_edge'), path.join(dir, 'msedge.exe'));
  fs.rmSync(path.join(dir, 'args.txt'), { force: true });
  return dir;
}

// A copy of the Windows build that calls itself another version: the version
// text (as the page, the probe and the start-up state use it) is rewritten in
// place, so `version` must be as long as the build's own.
function otherVersionExe(version) {
  const exe = fs.readFileSync(WINDOWS_EXE);
  const own = /project\(Pelmora VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8'))[1];
  if (version.length !== own.length) throw new Error(`${version} is not as long as ${own}`);
  const from = Buffer.from(`\0${own}\0`, 'latin1');
  const to = Buffer.from(`\0${version}\0`, 'latin1');
  let count = 0;
  for (let at = exe.indexOf(from); at >= 0; at = exe.indexOf(from, at + 1), count++) to.copy(exe, at);
  if (count === 0) throw new Error('the version text was not found in the build');
  const file = path.join(tmpDir('pelmora-other-'), 'Pelmora.exe');
  fs.writeFileSync(file, exe);
  return file;
}

// Waits up to `seconds` for a top-level window with this caption and returns
// it and its controls ({top, class, text, style, exstyle} each), or null.
function readWindow(env, caption, { seconds = 30, close = true } = {}) {
  const reader = buildFixture('read_window');
  // Into a file, not a pipe: a wine server that this call starts would inherit
  // the pipe and hold it open long after the reader has ended.
  const file = path.join(tmpDir('pelmora-window-'), 'window.jsonl');
  const fd = fs.openSync(file, 'w');
  const run = spawnSync('wine', [reader, String(seconds), caption].concat(close ? ['close'] : []),
    { env, timeout: (seconds + 30) * 1000, stdio: ['ignore', fd, 'ignore'] });
  fs.closeSync(fd);
  if (run.status !== 0) return null;
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Window style bits that the checks read.
const style = {
  SS_RIGHT: 0x2,
  SS_ICON: 0x3,
  WS_EX_RIGHT: 0x1000,
  WS_EX_RTLREADING: 0x2000,
  WS_EX_LEFTSCROLLBAR: 0x4000,
  WS_EX_LAYOUTRTL: 0x400000,
};

module.exports = { display, withDisplay, buildFixture, otherVersionExe, placeEdge, edgeFolders, readWindow, style };
