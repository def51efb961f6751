'use strict';
// Print jobs: /api/print opens the print window on a kit address, /kit serves the job's page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startHost, launchBrowser, httpRequest, waitUntil } = require('./lib/host');

// stop() also waits until the port is free for the next test's host.
const stop = (host) => host.stop();

const GONE = 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n';

// The print windows the host started (the main window at start-up is another launch).
const kitLaunches = (host, prog) =>
  host.launches().filter((l) => l.prog === prog && l.args.some((a) => a.includes('/kit?')));


// Posts a print job and returns the job id from the window the host opened.
async function printJob(host, body) {
  const before = kitLaunches(host, 'chromium').length;
  const r = await host.api('/api/print', body);
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(r.json, { ok: true });
  const launch = await waitUntil(() => kitLaunches(host, 'chromium')[before]);
  const app = launch.args.find((a) => a.startsWith('--app='));
  const m = /^--app=http:\/\/127\.0\.0\.1:(\d+)\/kit\?auto=1&job=([0-9a-f]{20})$/.exec(app);
  assert.ok(m, app);
  assert.equal(Number(m[1]), host.port);
  return { id: m[2], launch };
}

// The part of page b that differs from page a (both served from one template).
function difference(a, b) {
  let start = 0;
  while (start < a.length && a[start] === b[start]) start++;
  let end = 0;
  while (end < a.length - start && end < b.length - start && a[a.length - 1 - end] === b[b.length - 1 - end]) end++;
  return [a.slice(start, a.length - end), b.slice(start, b.length - end)];
}

test('a print job opens a 1000 x 800 window on its kit address, which serves the same page every time', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    const { id, launch } = await printJob(host, { data: { design: { name: 'שלט' } }, parts: [] });
    assert.ok(launch.args.includes('--window-size=1000,800'), launch.args.join(' '));

    const first = await fetch(`${host.base}/kit?auto=1&job=${id}`);
    const second = await fetch(`${host.base}/kit?job=${id}`);
    assert.equal(first.status, 200);
    assert.equal(second.status, 200);
    assert.match(first.headers.get('content-type'), /^text\/html; charset=utf-8/);
    const page = await first.text();
    assert.equal(await second.text(), page);
    assert.ok(!page.includes(host.token), 'the kit page carries no run token');

    // A wrong Host is refused before the job is looked up: the same id gives 403.
    const wrongHosts = [`localhost:${host.port}`, `127.0.0.1:${host.port + 1}`, '127.0.0.1'];
    for (const h of wrongHosts) {
      const r = await httpRequest(host.port, { path: `/kit?job=${id}`, host: h });
      assert.equal(r.status, 403, h);
      assert.equal(r.text, 'forbidden\n', h);
    }
  } finally {
    await stop(host);
  }
});

test('a kit address without a live job answers 404 with the message', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    for (const path of ['/kit', '/kit?job=', '/kit?auto=1', '/kit?job=00000000000000000000', '/kit?job=ZZ']) {
      const r = await fetch(host.base + path, { method: path === '/kit' ? 'POST' : 'GET' });
      assert.equal(r.status, 404, path);
      assert.match(r.headers.get('content-type'), /^text\/plain; charset=utf-8/, path);
      assert.equal(await r.text(), GONE, path);
    }
  } finally {
    await stop(host);
  }
});

test('the reply to /api/print arrives when no browser window can be opened', async () => {
  const host = await startHost({ browser: 'none' });
  try {
    const r = await host.api('/api/print', { data: null, parts: [] });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { ok: true });
    // The window falls back to the default handler, on the same kit address.
    const open = await waitUntil(() => kitLaunches(host, 'xdg-open')[0]);
    assert.match(open.args[open.args.length - 1], /^http:\/\/127\.0\.0\.1:\d+\/kit\?auto=1&job=[0-9a-f]{20}$/);
    const id = open.args[open.args.length - 1].split('job=')[1];
    assert.equal((await fetch(`${host.base}/kit?job=${id}`)).status, 200);

    for (const body of [{ parts: 'a' }, { parts: [1] }, [1, 2]]) {
      const bad = await host.api('/api/print', body);
      assert.equal(bad.status, 400, JSON.stringify(body));
      assert.deepEqual(bad.json, { error: 'המידע שנשלח לא תקין' });
    }
  } finally {
    await stop(host);
  }
});

test('parts reach the kit page as sent: null when missing, [] when empty, escaped strings otherwise', async () => {
  const host = await startHost({ browser: 'stub' });
  try {
    const data = { design: { name: 'x' } };
    const page = async (body) => {
      const { id } = await printJob(host, body);
      return (await fetch(`${host.base}/kit?job=${id}`)).text();
    };
    const missing = await page({ data });
    const nulled = await page({ data, parts: null });
    const empty = await page({ data, parts: [] });
    const texts = await page({ data, parts: ['a</script>', 'ב'] });
    assert.deepEqual(difference(missing, empty), ['null', '[]']);
    assert.equal(nulled, missing);
    assert.deepEqual(difference(missing, texts), ['null', '["a\\u003c/script\\u003e","ב"]']);
  } finally {
    await stop(host);
  }
});

test('job data is put in the page escaped, and the page script still runs whole in Chromium', async () => {
  const host = await startHost({ browser: 'stub' });
  const browser = await launchBrowser();
  try {
    const name = 'a\u2028b</script><script>window.BAD=1</script>\u2029c';
    // The data goes in byte for byte: spacing and number spelling are kept.
    const raw = `{ "design" : {"name":${JSON.stringify(name)},"title":"T1","size":1.50} }`;
    const r = await fetch(`${host.base}/api/print`, { method: 'POST', headers: { 'X-Token': host.token }, body: `{"data":${raw},"parts":[]}` });
    assert.equal(r.status, 200);
    const open = await waitUntil(() => kitLaunches(host, 'chromium')[0]);
    const id = open.args.find((a) => a.startsWith('--app=')).split('job=')[1];

    const html = await (await fetch(`${host.base}/kit?job=${id}`)).text();
    const escaped = raw.replaceAll('<', '\\u003c').replace('\u2028', '\\u2028').replace('\u2029', '\\u2029');
    assert.ok(html.includes(escaped), 'data in the page as sent, with <, U+2028 and U+2029 escaped');
    assert.ok(!html.includes('\u2028') && !html.includes('\u2029'));
    assert.ok(!html.includes('</script><script>window.BAD'));

    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${host.base}/kit?job=${id}`);
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => window.BAD), undefined);
    // The start script ran to its end: the title is the design's name.
    assert.equal(await page.title(), name);
    await page.close();
  } finally {
    await browser.close();
    await stop(host);
  }
});
