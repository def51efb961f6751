'use strict';
// Files the program carries from npm packages: each is served in the pages that use it
// (the fonts at /font), and its licence, as kept in the repository, is shown in the About
// dialog, once for each package.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startHost, waitUntil, ROOT } = require('./lib/host');

const MANIFEST = JSON.parse(fs.readFileSync(path.join(ROOT, 'third_party', 'npm.json'), 'utf8'));
const escHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/__/g, '_&#95;');

test('the About dialog names every embedded package with its version and full licence', async () => {
  const host = await startHost();
  try {
    const page = (await host.request({ path: '/' })).text;
    const about = page.slice(page.indexOf('<div id="about"'), page.indexOf('<div id="askDlg"'));
    assert.ok(MANIFEST.files.length > 0);
    for (const f of MANIFEST.files) {
      const meta = JSON.parse(fs.readFileSync(path.join(ROOT, 'node_modules', f.package, 'package.json'), 'utf8'));
      assert.ok(about.includes(`<b dir="ltr">${f.package} ${meta.version}</b> · ${meta.license}`), f.package);
      const terms = fs.readFileSync(path.join(ROOT, 'third_party', f.licence), 'utf8');
      assert.ok(terms.length > 200, 'a whole licence text is kept');
      assert.ok(about.includes(escHtml(terms)), `${f.package}: the kept licence, whole`);
    }
  } finally {
    await host.stop();
  }
});

test('the QR encoder comes before the QR part of Core in the editor and in the kit page', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    // The page's script names each module it bundles, in the order they run.
    const encoder = '// node_modules/qrcode-generator/dist/qrcode.js\n';
    const job = await host.api('/api/print', { data: { design: { qr: 'korvid.example' } }, parts: [] });
    assert.equal(job.status, 200, job.text);
    const id = await waitUntil(() => {
      const m = /kit\?auto=1&job=([0-9a-f]+)/.exec(host.launches().map((l) => l.args.join(' ')).join('\n'));
      return m && m[1];
    });
    const pages = [(await host.request({ path: '/' })).text, (await host.request({ path: '/kit?job=' + id })).text];
    for (const p of pages) {
      const at = p.indexOf(encoder);
      assert.ok(at > 0, 'the encoder is in the page');
      assert.match(p.slice(at), /\.stringToBytesFuncs\["UTF-8"\] = function/, 'with its UTF-8 byte encoder');
      assert.ok(at < p.indexOf('// web/qr.js\n'), 'before the QR part of Core');
    }
  } finally {
    await host.stop();
  }
});

test('the carried fonts are served at /font as they came, and nothing else is', async () => {
  const host = await startHost();
  try {
    const fonts = MANIFEST.files.filter((f) => f.as.endsWith('.woff2'));
    assert.ok(fonts.length > 0);
    for (const f of fonts) {
      const r = await host.request({ path: '/font?f=' + f.as });
      assert.equal(r.status, 200, f.as);
      assert.equal(r.headers['content-type'], 'font/woff2');
      assert.equal(r.headers['cache-control'], 'max-age=86400');
      assert.ok(r.bytes.equals(fs.readFileSync(path.join(ROOT, 'node_modules', f.package, f.file))), f.as);
    }
    // Other carried files, names that only look like a font, and none at all.
    for (const name of ['core.js', 'editor.html', 'qrcode.js', 'notices.html', 'heebo-400-hebrew.woff', 'nothing.woff2',
      '.woff2', '../heebo-400-hebrew.woff2', '']) {
      const r = await host.request({ path: '/font?f=' + encodeURIComponent(name) });
      assert.equal(r.status, 404, name);
      assert.equal(r.text, '404 page not found\n');
    }
    // The About dialog names each font package once, however many of its files are carried.
    const page = (await host.request({ path: '/' })).text;
    for (const pkg of new Set(fonts.map((f) => f.package))) {
      assert.equal(page.split(`<b dir="ltr">${pkg} `).length - 1, 1, pkg);
    }
  } finally {
    await host.stop();
  }
});
