'use strict';
// PelmoraSetup.exe under Wine, in a prefix of its own: a silent install puts the
// program, its shortcuts and its installed-programs entry in place for this
// user alone; the installed program serves; an install over a running copy
// waits for it and never mixes versions; the uninstaller takes the program
// away and leaves the user's work; the installer's pages read right to left.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { startHost, winePrefix, ROOT } = require('../e2e/lib/host');
const { withDisplay, readWindow, style } = require('./lib/windows');

const SETUP = path.join(ROOT, 'build/windows/PelmoraSetup.exe');
const PROGRAM = path.join(ROOT, 'build/windows/Pelmora.exe');
const KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelmora';

const prefix = winePrefix();
// Wine's menu builder would copy the shortcuts into the Linux desktop: off.
const env = Object.assign({}, process.env, { WINEPREFIX: prefix, WINEDEBUG: '-all',
  WINEDLLOVERRIDES: 'winemenubuilder.exe=d' });
const user = fs.readdirSync(path.join(prefix, 'drive_c', 'users')).find((u) => u !== 'Public');
const profile = (...p) => path.join(prefix, 'drive_c', 'users', user, ...p);
const installDir = profile('AppData', 'Local', 'Programs', 'Pelmora');
const winInstallDir = `C:\\users\\${user}\\AppData\\Local\\Programs\\Pelmora`;
const shortcuts = [
  profile('AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Pelmora.lnk'),
  profile('Desktop', 'Pelmora.lnk'),
];

function wine(args, timeout = 120000) {
  return execFileSync('wine', args, { env, timeout, stdio: ['ignore', 'pipe', 'ignore'] }).toString('utf8');
}
// Waits until every process of the prefix has ended (the uninstaller runs on
// from a copy of itself in the temporary folder).
function settle() {
  execFileSync('wineserver', ['-w'], { env, timeout: 120000 });
}

function entry() {
  try {
    const out = wine(['reg', 'query', KEY]);
    const values = {};
    for (const m of out.matchAll(/^\s+(\S+)\s+(REG_\w+)\s+(.*)$/gm)) values[m[1]] = m[3].trim();
    return values;
  } catch (_) {
    return null;
  }
}

// The target and icon a .lnk file names: the local path (ANSI, in its link
// information) and, when the header says so, the icon location (UTF-16).
function readShortcut(file) {
  const buf = fs.readFileSync(file);
  const flags = buf.readUInt32LE(0x14);
  return {
    target: buf.includes(Buffer.from(`${winInstallDir}\\Pelmora.exe\0`, 'latin1')),
    icon: (flags & 0x40) !== 0 && buf.includes(Buffer.from(`${winInstallDir}\\Pelmora.exe`, 'utf16le')),
  };
}

function installedProgram(opts = {}) {
  return startHost(Object.assign({ wine: true, browser: 'none', exe: `${winInstallDir}\\Pelmora.exe` }, opts));
}

test('a silent install puts Pelmora, its shortcuts and its entry in place; the installed program serves', async () => {
  wine([SETUP, '/S']);
  settle();
  assert.ok(fs.readFileSync(path.join(installDir, 'Pelmora.exe')).equals(fs.readFileSync(PROGRAM)),
    'the installed program is the built one');
  assert.ok(fs.existsSync(path.join(installDir, 'Uninstall.exe')));
  assert.deepEqual(fs.readdirSync(installDir).sort(), ['Pelmora.exe', 'Uninstall.exe']);
  for (const file of shortcuts) assert.deepEqual(readShortcut(file), { target: true, icon: true }, file);

  const values = entry();
  assert.ok(values, 'the installed-programs entry exists');
  const expected = {
    DisplayName: 'Pelmora',
    DisplayVersion: /project\(Pelmora VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8'))[1],
    Publisher: 'Korvid',
    DisplayIcon: `${winInstallDir}\\Pelmora.exe,0`,
    InstallLocation: winInstallDir,
    UninstallString: `"${winInstallDir}\\Uninstall.exe"`,
    QuietUninstallString: `"${winInstallDir}\\Uninstall.exe" /S`,
  };
  for (const [key, value] of Object.entries(expected)) assert.equal(values[key], value, key);
  const sizeKb = parseInt(values.EstimatedSize, 16);
  const onDisk = (fs.statSync(path.join(installDir, 'Pelmora.exe')).size + fs.statSync(path.join(installDir, 'Uninstall.exe')).size) / 1024;
  assert.ok(Math.abs(sizeKb - onDisk) < 16, `EstimatedSize ${sizeKb} KB against ${onDisk} KB on disk`);

  // Per user: nothing under Program Files, nothing in the machine's hive.
  assert.ok(!fs.existsSync(path.join(prefix, 'drive_c', 'Program Files', 'Pelmora')));
  assert.throws(() => wine(['reg', 'query', KEY.replace('HKCU', 'HKLM')]));

  const host = await installedProgram();
  try {
    const page = await host.request({ path: '/' });
    assert.match(page.text, /<html\b[^>]*data-app="KorvidLabels" data-version="/);
  } finally {
    await host.stop();
  }
});

test('installing over a running copy waits for it to end and then replaces it whole', async () => {
  // The running copy is marked (bytes after the image do not change how it runs),
  // so a half-done replacement would show.
  const exe = path.join(installDir, 'Pelmora.exe');
  fs.appendFileSync(exe, 'older copy');
  const old = fs.readFileSync(exe);
  const host = await installedProgram();
  const setup = spawn('wine', [SETUP, '/S'], { env, stdio: 'ignore' });
  const done = new Promise((resolve) => setup.on('exit', (code) => resolve(code)));
  try {
    const early = await Promise.race([done, new Promise((r) => setTimeout(() => r('waiting'), 6000))]);
    assert.equal(early, 'waiting', 'the installer waits while the old copy runs');
    assert.ok(fs.readFileSync(exe).equals(old), 'the running copy is untouched');
    assert.deepEqual(fs.readdirSync(installDir).filter((n) => n.endsWith('.new')), []);
    assert.deepEqual(await host.api('/api/quit', {}).then((r) => r.json), { ok: true });
    assert.equal(await done, 0);
    assert.ok(fs.readFileSync(exe).equals(fs.readFileSync(PROGRAM)), 'the new program is in place, whole');
    assert.deepEqual(fs.readdirSync(installDir).sort(), ['Pelmora.exe', 'Uninstall.exe']);
  } finally {
    setup.kill();
    await host.stop();
  }
});

test('a silent uninstall removes the program, its shortcuts and its entry and keeps the user\'s work', async () => {
  // The user's work: the saved document, and a file in the output folder.
  const host = await installedProgram();
  const data = '{"v":1,"designs":[],"cur":0}';
  try {
    assert.equal((await host.api('/api/data', data)).status, 200);
  } finally {
    await host.stop();
  }
  const saved = profile('AppData', 'Roaming', 'KorvidLabels', 'data.json');
  assert.equal(fs.readFileSync(saved, 'utf8'), data);
  const output = profile('Documents', 'Pelmora');
  fs.mkdirSync(output, { recursive: true });
  fs.writeFileSync(path.join(output, 'תוויות.pdf'), '%PDF-1.4\n');

  wine([`${winInstallDir}\\Uninstall.exe`, '/S']);
  settle();
  assert.ok(!fs.existsSync(installDir), 'the program folder is gone');
  for (const file of shortcuts) assert.ok(!fs.existsSync(file), `${file} is gone`);
  assert.equal(entry(), null, 'the installed-programs entry is gone');
  assert.equal(fs.readFileSync(saved, 'utf8'), data, 'data.json is kept');
  assert.deepEqual(fs.readdirSync(output), ['תוויות.pdf'], 'the output folder is kept');
});

test('the installer\'s pages are Hebrew, right to left', async () => {
  const shown = await withDisplay(env);
  const setup = spawn('wine', [SETUP], { env: shown, stdio: 'ignore' });
  try {
    const controls = readWindow(shown, 'התקנת Pelmora');
    assert.ok(controls, 'the installer window opened');
    const texts = controls.filter((c) => /[\u0590-\u05ff]/.test(c.text));
    assert.ok(texts.some((c) => c.text.includes('Pelmora')), JSON.stringify(controls));
    // The window lays itself out from the right, and its texts read right to left.
    const rtl = controls.filter((c) => c.exstyle & (style.WS_EX_RTLREADING | style.WS_EX_LAYOUTRTL));
    assert.ok(rtl.length >= texts.length, JSON.stringify(controls));
  } finally {
    setup.kill();
    execFileSync('wineserver', ['-k'], { env, timeout: 20000 });
  }
});
