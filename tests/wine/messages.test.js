'use strict';
// The Windows build's messages under Wine: the one message box of its own when
// no port can be bound, and the editor's message when Edge is missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { startHost, launchBrowser, winePrefix } = require('../e2e/lib/host');
const { withDisplay, readWindow, style } = require('./lib/windows');

const NO_START = 'התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.';
const NO_EDGE = 'לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

// Foreign servers on the port and on every port the system could assign
// (this file runs in a network namespace of its own, so the range is its own).
async function takeEveryPort() {
  const range = '/proc/sys/net/ipv4/ip_local_port_range';
  const before = fs.readFileSync(range, 'utf8');
  fs.writeFileSync(range, '47929 47930');
  const servers = await Promise.all([47928, 47929, 47930].map((port) => new Promise((resolve, reject) => {
    const s = net.createServer((c) => c.end('HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother'));
    s.once('error', reject);
    s.listen(port, '127.0.0.1', () => resolve(s));
  })));
  return () => {
    for (const s of servers) s.close();
    fs.writeFileSync(range, before);
  };
}

test('with no port to bind, the message box shows its Hebrew text under the product title, and closing it ends the program', async () => {
  const release = await takeEveryPort();
  let host;
  try {
    const shown = await withDisplay(Object.assign({}, process.env, { WINEPREFIX: winePrefix(), WINEDEBUG: '-all' }));
    host = await startHost({ wine: true, wait: false, browser: 'none', env: { DISPLAY: shown.DISPLAY } });
    const box = readWindow(shown, 'Pelmora');
    assert.ok(box, 'the message box opened');
    const [top, ...controls] = box;
    assert.equal(top.class, '#32770', 'a dialog box');
    const texts = controls.filter((c) => c.class === 'Static' && c.text);
    assert.deepEqual(texts.map((c) => c.text), [NO_START]);
    assert.ok(controls.some((c) => c.class === 'Static' && (c.style & 0x1f) === style.SS_ICON), 'an icon');
    assert.deepEqual(controls.filter((c) => c.class === 'Button').map((c) => c.text), ['OK']);
    const ended = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r(null), 15000))]);
    assert.ok(ended, 'the program ended once the box was closed');
    assert.equal(ended.code, 0);
  } finally {
    if (host) await host.stop();
    release();
  }
});

test('without Edge, the editor\'s PDF button gives the Edge-missing message', async () => {
  const host = await startHost({ wine: true, browser: 'none' });
  const browser = await launchBrowser();
  try {
    // The terms were accepted before, so the editor opens straight away.
    const config = host.winePath('users', fs.readdirSync(host.winePath('users')).find((u) => u !== 'Public'),
      'AppData', 'Roaming', 'KorvidLabels');
    fs.mkdirSync(config, { recursive: true });
    fs.writeFileSync(path.join(config, 'prefs.json'), '{"accepted":true}');
    const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
    await page.goto(host.base + '/');
    await page.waitForFunction(() => document.querySelector('#info').textContent !== '');
    await page.locator('#pdfBtn').click();
    await page.waitForFunction((t) => {
      const el = document.querySelector('#toast');
      return !el.hidden && document.querySelector('#toastText').textContent === t;
    }, NO_EDGE);
    assert.equal(await page.locator('#toast').getAttribute('class'), 'toast bad');
  } finally {
    await browser.close();
    await host.stop();
  }
});
