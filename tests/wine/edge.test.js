'use strict';
// The browser windows of the Windows build under Wine: Edge found at each of
// its three places in turn (a stand-in msedge.exe that records its command line
// and show state), the same profile for every window, and without Edge the
// system's handler for the address.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startHost, waitUntil, winePrefix } = require('../e2e/lib/host');

const user = () => fs.readdirSync(`${winePrefix()}/drive_c/users`).find((u) => u !== 'Public');
const windowArgs = (address, size) => [
  `--app=${address}`,
  `--user-data-dir=C:\\users\\${user()}\\AppData\\Local\\KorvidLabels\\window`,
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-features=Translate',
  '--autoplay-policy=no-user-gesture-required',
  `--window-size=${size}`,
];
const edges = (host) => host.launches().filter((l) => l.prog === 'msedge');

test('the first window opens in Edge from each of its three places, in a normal window', async (t) => {
  const places = [
    ['ProgramFiles(x86)', /^C:\\Program Files \(x86\)\\Microsoft\\Edge\\Application\\msedge\.exe$/i],
    ['ProgramFiles', /^C:\\Program Files\\Microsoft\\Edge\\Application\\msedge\.exe$/i],
    ['LocalAppData', /^C:\\users\\[^\\]+\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge\.exe$/i],
  ];
  for (const [place, exe] of places) {
    await t.test(`only under ${place}`, async () => {
      const host = await startHost({ wine: true, edgeAt: place });
      try {
        const [first] = await waitUntil(() => edges(host).length > 0 && edges(host), { timeout: 20000 });
        assert.match(first.exe, exe);
        assert.deepEqual(first.args, windowArgs('http://127.0.0.1:47928/', '1400,900'));
        // The show state is left to Edge (no STARTF_USESHOWWINDOW): a normal window.
        assert.equal(first.show, null);
        await new Promise((r) => setTimeout(r, 500));
        assert.deepEqual(host.launches().map((l) => l.prog), ['msedge'], 'one window, nothing else started');
      } finally {
        await host.stop();
      }
    });
  }
});

test('a print window opens in Edge with the same window profile, at 1000 x 800', async () => {
  const host = await startHost({ wine: true });
  try {
    await waitUntil(() => edges(host).length === 1, { timeout: 20000 });
    const reply = await host.api('/api/print', { data: { design: {} }, parts: [] });
    assert.equal(reply.status, 200, reply.text);
    const [, print] = await waitUntil(() => edges(host).length === 2 && edges(host), { timeout: 20000 });
    const job = /kit\?auto=1&job=([0-9a-f]{20})$/.exec(print.args[0]);
    assert.ok(job, print.args[0]);
    assert.deepEqual(print.args, windowArgs(`http://127.0.0.1:47928/kit?auto=1&job=${job[1]}`, '1000,800'));
    assert.equal(print.show, null);
  } finally {
    await host.stop();
  }
});

test('with no Edge at any of its places the first window\'s address goes to the system handler', async () => {
  const host = await startHost({ wine: true, browser: 'none' });
  try {
    // Wine's url.dll hands the address on to the desktop's opener.
    const opened = await waitUntil(() => host.launches().find((l) => l.prog === 'xdg-open'), { timeout: 20000 });
    assert.deepEqual(opened.args, ['http://127.0.0.1:47928/']);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(edges(host), []);
  } finally {
    await host.stop();
  }
});
