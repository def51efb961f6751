'use strict';
// The shared window layer on the real main page, served by the real host, in
// Chromium: calls to the host, messages, dialogs and focus, links, the first-run
// terms, About, the update notice and the announcement bar, and the theme.
/* global askTitle, askText, askYes, askDlg, toastText, toastBtns, toast, runs, updText, news -- the page's elements by id, and its own values, in functions handed to it */
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startHost, launchBrowser, waitUntil, tmpDir, configDir, opened } = require('./lib/host');

const ABOUT_TEXT = 'Pelmora: בוחרים מה מכינים (כרטיס ביקור, מדבקת מוצר, מדבקת משלוח, תווית לגמ״ח, תווית לצנצנת או מדבקות שם), כותבים, בוחרים עיצוב ודף מדבקות, ומדפיסים. אפשר גם רשימה מאקסל, כך שכל מדבקה תקבל שם או כתובת אחרים.';
const GONE = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
const FAILED = 'משהו לא הצליח. נסו שוב.';
const SITE = 'https://korvid.example/';

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

function homeWith(prefs) {
  const home = tmpDir('pelmora-home-');
  if (prefs) {
    fs.mkdirSync(configDir(home), { recursive: true });
    fs.writeFileSync(configDir(home, 'prefs.json'), JSON.stringify(prefs));
  }
  return home;
}


let browser;
test.before(async () => { browser = await launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

async function withHost(opts, fn) {
  const host = await startHost(Object.assign({ browser: 'stub' }, opts));
  try {
    await fn(host);
  } finally {
    await host.stop();  // and waits until the port is free for the next host
  }
}

// Counts the page's own calls of Base.start and of its first-run hook, passing
// both through. Once the editor starts the shared layer itself the test uses
// that start; until then the test starts it.
function spyOnStart() {
  let real;
  window.__starts = 0;
  window.__hooks = 0;
  Object.defineProperty(window, 'Pelmora', {
    configurable: true,
    get() { return real; },
    set(v) {
      const start = v.Base.start;
      v.Base.start = function (text, onReady) {
        window.__starts++;
        const given = onReady || {};
        const wrapped = Object.assign({}, given, {
          firstRunDone() {
            window.__hooks++;
            if (typeof given.firstRunDone === 'function') return given.firstRunDone();
          },
        });
        window.__state = start.call(this, text, wrapped);
        window.__state.catch(() => {});
        return window.__state;
      };
      real = v;
    },
  });
}

// Opens the main page. opts: clock (fake timers), news (a reply for /api/news,
// or a function given the route), state (a route handler for /api/state), viewport.
async function openPage(host, opts = {}) {
  const context = await browser.newContext({ viewport: opts.viewport || { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  if (opts.clock) {
    // Time stands still from the first script on; tests move it with runFor.
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T0 + 1000);
  }
  if (opts.state) await page.route('**/api/state', opts.state);
  if (opts.news) {
    await page.route('**/api/news', (route) => (typeof opts.news === 'function'
      ? opts.news(route)
      : route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(opts.news) })));
  }
  await page.addInitScript(spyOnStart);
  await page.goto(host.base + '/');
  await page.evaluate((text) => { if (!window.__starts) Pelmora.Base.start(text, {}); }, ABOUT_TEXT);
  page.state = await page.evaluate(() => window.__state);
  return { page, context };
}

const shown = (page, sel) => page.$eval(sel, (el) => !el.hidden && getComputedStyle(el).display !== 'none');
// Polls from here: with the page's clock stopped its own animation frames stand still.
const until = (page, fn, arg) => waitUntil(() => page.evaluate(fn, arg));
const focusedId = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
const waitFocus = (page, id) => page.waitForFunction((want) => document.activeElement && document.activeElement.id === want, id);
const apiError = (page, p, body) => page.evaluate(([p2, b]) => Pelmora.Base.api(p2, b === null ? undefined : b).then(
  (v) => ({ ok: v }), (e) => ({ error: e.message })), [p, body === undefined ? null : body]);

// The page fixture for focus checks: a button outside every dialog that holds
// the focus before a dialog opens.
async function addOpener(page) {
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'opener';
    b.textContent = 'opener';
    document.body.prepend(b);
    b.focus();
  });
}

test('first run: the terms stay until accepted; accepting is stored and hands over to the page', () =>
  withHost({ home: homeWith(null) }, async (host) => {
    const { page, context } = await openPage(host);
    assert.deepEqual(page.state.prefs, { accepted: false });
    await page.waitForSelector('#about:not([hidden])');
    assert.equal(await shown(page, '#firstRun'), true);
    assert.equal(await shown(page, '#aboutX'), false);
    assert.equal(await page.$eval('#startBtn', (b) => b.disabled), true);
    // The first focus is on the box to tick: Space ticks it, Tab and Enter start.
    await waitFocus(page, 'agree');
    assert.equal(await page.$eval('#aboutText', (p) => p.textContent), ABOUT_TEXT);

    // No way out: Escape, a click on the dim area.
    await page.keyboard.press('Escape');
    await page.mouse.click(8, 400);
    assert.equal(await shown(page, '#about'), true);
    // Escape with a toast up hides the toast and leaves the terms open.
    await page.evaluate(() => Pelmora.Base.toast('הודעה'));
    await page.keyboard.press('Escape');
    assert.equal(await shown(page, '#toast'), false);
    assert.equal(await shown(page, '#about'), true);

    // Ticking enables the start button, unticking disables it again.
    for (const want of [true, false, true]) {
      await page.click('#agree');
      assert.equal(await page.$eval('#startBtn', (b) => !b.disabled), want);
    }
    assert.equal(await page.evaluate(() => window.__hooks), 0);
    await page.click('#startBtn');
    assert.equal(await shown(page, '#about'), false);
    assert.equal(await page.evaluate(() => window.__hooks), 1);

    await waitUntil(() => fs.existsSync(configDir(host.home, 'prefs.json')) &&
      JSON.parse(fs.readFileSync(configDir(host.home, 'prefs.json'), 'utf8')).accepted === true);
    assert.deepEqual((await host.api('/api/state')).json.prefs, { accepted: true });

    // The next window starts without the terms.
    await page.reload();
    await page.evaluate((text) => { if (!window.__starts) Pelmora.Base.start(text, {}); }, ABOUT_TEXT);
    const st = await page.evaluate(() => window.__state);
    assert.equal(st.prefs.accepted, true);
    assert.equal(await shown(page, '#about'), false);
    assert.deepEqual(page.errors, []);
    await context.close();
  }));

test('a state without an acceptance opens the terms; one with accepted true does not', async () => {
  // prefs.json as stored, read back by the real host.
  for (const [prefs, terms] of [[{ seen: { a: true } }, true], [{ accepted: 'yes' }, true], [{ accepted: true }, false]]) {
    await withHost({ home: homeWith(prefs) }, async (host) => {
      const { page, context } = await openPage(host);
      assert.equal(await shown(page, '#about'), terms, JSON.stringify(prefs));
      await context.close();
    });
  }
  // State replies the host does not make, given to the page as they are.
  await withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    for (const [state, terms] of [[{}, true], [{ prefs: null }, true], [{ prefs: {} }, true],
      [{ prefs: { accepted: 1 } }, true], [{ prefs: { accepted: true } }, false]]) {
      const { page, context } = await openPage(host, {
        state: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(state) }),
      });
      assert.equal(await shown(page, '#about'), terms, JSON.stringify(state));
      await context.close();
    }
  });
});

test('a failed state call shows no terms and no update check, and fails the start', () =>
  withHost({ home: homeWith(null) }, async (host) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    let newsCalls = 0;
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T0 + 1000);
    await page.route('**/api/state', (route) => route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"לא נמצא"}' }));
    await page.route('**/api/news', (route) => { newsCalls++; return route.fulfill({ status: 200, body: '{}' }); });
    await page.addInitScript(spyOnStart);
    await page.goto(host.base + '/');
    const result = await page.evaluate((text) => (window.__starts ? window.__state : Pelmora.Base.start(text, {}))
      .then(() => 'resolved', (e) => e.message), ABOUT_TEXT);
    assert.equal(result, 'לא נמצא');
    await page.clock.runFor(3000);
    assert.equal(await shown(page, '#about'), false);
    assert.equal(newsCalls, 0);
    await context.close();
  }));

test('About opens with the focus on updBtn; the question stacks over it and Escape closes one at a time', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host);
    await addOpener(page);
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    await waitFocus(page, 'updBtn');
    assert.equal(await shown(page, '#aboutX'), true);
    assert.equal(await shown(page, '#firstRun'), false);

    await page.evaluate(() => {
      window.ran = 0;
      Pelmora.Base.ask('<b>מחיקה</b>', 'למחוק את <i>העיצוב</i>?', '', () => { window.ran++; });
    });
    await waitFocus(page, 'askYes');
    assert.deepEqual(await page.evaluate(() => [askTitle.textContent, askText.textContent, askYes.textContent,
      askDlg.querySelectorAll('b, i').length]), ['<b>מחיקה</b>', 'למחוק את <i>העיצוב</i>?', 'כן', 0]);

    // The question comes later in the document: Escape closes it alone and
    // gives the focus back to About's button; the next Escape closes About.
    await page.keyboard.press('Escape');
    assert.equal(await shown(page, '#askDlg'), false);
    assert.equal(await shown(page, '#about'), true);
    assert.equal(await focusedId(page), 'updBtn');
    await page.keyboard.press('Escape');
    assert.equal(await shown(page, '#about'), false);
    assert.equal(await focusedId(page), 'opener');

    // close on a hidden dialog leaves the focus stack as it was.
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    await waitFocus(page, 'updBtn');
    await page.evaluate(() => Pelmora.Base.close('askDlg'));
    await page.click('#aboutX');
    assert.equal(await shown(page, '#about'), false);
    assert.equal(await focusedId(page), 'opener');
    assert.equal(await page.evaluate(() => window.ran), 0);

    // A click on the dim area never closes About.
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    await page.mouse.click(8, 400);
    assert.equal(await shown(page, '#about'), true);
    await context.close();
  }));

test('the question: every way out but yes leaves the action undone; yes closes first, then acts', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host);
    await addOpener(page);
    const ask = async (yes) => {
      await page.evaluate((y) => Pelmora.Base.ask('שאלה', 'טקסט', y, () => { window.ran.push(askDlg.hidden); }), yes);
      await waitFocus(page, 'askYes');
    };
    await page.evaluate(() => { window.ran = []; });
    const ways = {
      cancel: () => page.click('#askDlg .foot [data-close]'),
      cross: () => page.click('#askDlg .x'),
      // Once the box has been up a moment (see the double click below).
      outside: async () => { await page.waitForTimeout(600); await page.mouse.click(8, 400); },
      escape: () => page.keyboard.press('Escape'),
    };
    for (const [name, way] of Object.entries(ways)) {
      await ask('');
      await way();
      assert.equal(await shown(page, '#askDlg'), false, name);
      assert.equal(await focusedId(page), 'opener', name);
    }
    assert.deepEqual(await page.evaluate(() => window.ran), []);

    // The second click of the double click that opened the box lands on its dim area
    // at once: the box stays up.
    await ask('');
    await page.mouse.click(8, 400);
    assert.equal(await shown(page, '#askDlg'), true);
    await page.keyboard.press('Escape');

    // A press that starts in the box and ends on the dim area is no click outside.
    await ask('');
    const box = await page.$eval('#askDlg .dlg', (d) => { const r = d.getBoundingClientRect(); return { x: r.x + 30, y: r.y + 60 }; });
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    await page.mouse.move(8, 400);
    await page.mouse.up();
    assert.equal(await shown(page, '#askDlg'), true);

    // Enter at once confirms (the focus is on yes); the dialog is closed when
    // the action runs. A later question replaces the earlier action.
    await page.keyboard.press('Escape');
    await page.evaluate(() => Pelmora.Base.ask('a', 'b', 'ראשון', () => { window.ran.push('first'); }));
    await page.keyboard.press('Escape');
    await ask('מחיקה');
    assert.equal(await page.$eval('#askYes', (b) => b.textContent), 'מחיקה');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.ran), [true]);
    await context.close();
  }));

test('the toast: its timers, its buttons and its look', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host, { clock: true });
    const visible = () => shown(page, '#toast');
    const cases = [
      ['no buttons', undefined, 5000],
      ['null', null, 5000],
      ['empty list', [], 5000],
      ['one button', [{ label: 'פתיחה' }], 12000],
    ];
    for (const [name, buttons, life] of cases) {
      await page.evaluate((b) => Pelmora.Base.toast('שלום', b && b.map((x) => ({ label: x.label, run() {} }))), buttons);
      assert.equal(await visible(), true, name);
      await page.clock.runFor(life - 1);
      assert.equal(await visible(), true, name);
      await page.clock.runFor(2);
      assert.equal(await visible(), false, name);
    }

    // A new toast replaces text, buttons and look; markup stays text.
    await page.evaluate(() => Pelmora.Base.toast('ראשון', [{ label: 'x', run() {} }], true));
    await page.evaluate(() => Pelmora.Base.toast('<b>שני</b>'));
    assert.deepEqual(await page.evaluate(() => [toastText.textContent, toastBtns.children.length,
      toast.classList.contains('bad'), toast.querySelectorAll('b').length]), ['<b>שני</b>', 0, false, 0]);
    await page.clock.runFor(5001);
    assert.equal(await visible(), false);

    // A second toast 4 s after the first keeps its own full time.
    await page.evaluate(() => Pelmora.Base.toast('ראשון'));
    await page.clock.runFor(4000);
    await page.evaluate(() => Pelmora.Base.toast('שני'));
    await page.clock.runFor(4999);
    assert.equal(await visible(), true);
    await page.clock.runFor(2);
    assert.equal(await visible(), false);

    // Error look; buttons hide the toast before their action runs.
    await page.evaluate(() => {
      window.runs = [];
      Pelmora.Base.toast('שגיאה', [{ label: 'אחד', run() { runs.push(['one', toast.hidden]); } },
        { label: '<i>שתיים</i>', run() { runs.push(['two', toast.hidden]); } }], 'yes');
    });
    assert.equal(await page.$eval('#toast', (t) => t.classList.contains('bad')), true);
    assert.deepEqual(await page.$$eval('#toastBtns button', (bs) => bs.map((b) => [b.type, b.className, b.textContent])),
      [['button', 'btn', 'אחד'], ['button', 'btn', '<i>שתיים</i>']]);
    await page.click('#toastBtns button:nth-child(2)');
    assert.deepEqual(await page.evaluate(() => window.runs), [['two', true]]);

    // The cross, and Escape with no dialog open.
    await page.evaluate(() => Pelmora.Base.toast('x'));
    await page.click('#toastX');
    assert.equal(await visible(), false);
    await page.evaluate(() => Pelmora.Base.toast('x'));
    await page.keyboard.press('Escape');
    assert.equal(await visible(), false);

    // The busy cover.
    await page.evaluate(() => Pelmora.Base.busy('שומרים <b>PDF</b>...'));
    assert.equal(await shown(page, '#busy'), true);
    assert.equal(await page.$eval('#busyText', (b) => b.textContent), 'שומרים <b>PDF</b>...');
    await page.evaluate(() => Pelmora.Base.busy(''));
    assert.equal(await shown(page, '#busy'), false);
    assert.equal(await page.$eval('#busyText', (b) => b.textContent), 'רגע...');
    await context.close();
  }));

test('api: method and headers, replies without JSON, and its three failure texts', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host);
    const sent = [];
    page.on('request', (r) => { if (r.url().includes('/api/')) sent.push(r); });

    assert.deepEqual(await apiError(page, '/api/accept', {}), { ok: { ok: true } });
    await apiError(page, '/api/state');
    const last = (p) => sent.filter((r) => r.url().endsWith(p)).pop();
    const [post, get] = [last('/api/accept'), last('/api/state')];
    assert.equal(post.method(), 'POST');
    assert.equal(post.postData(), '{}');
    assert.equal(get.method(), 'GET');
    assert.equal(get.postData(), null);
    for (const r of [post, get]) {
      const h = await r.allHeaders();
      assert.equal(h['x-token'], host.token);
      assert.equal(h['content-type'], 'application/json');
    }

    // 400 with a message: the message itself.
    assert.deepEqual(await apiError(page, '/api/link', { url: 'http://korvid.example/' }), { error: 'קישור לא תקין' });
    // A 204 without a body resolves to an empty object.
    await page.route('**/api/empty', (route) => route.fulfill({ status: 204 }));
    assert.deepEqual(await apiError(page, '/api/empty'), { ok: {} });
    // A 400 whose error is empty: the general text.
    await page.route('**/api/blank', (route) => route.fulfill({ status: 400, body: '{"error":""}' }));
    assert.deepEqual(await apiError(page, '/api/blank', {}), { error: FAILED });
    // The host's own plain-text refusal of a wrong token (the window takes the run's token
    // with each proof, so the refusal is played to it as the host writes it).
    await page.route('**/api/refused', (route) => route.fulfill({ status: 403, contentType: 'text/plain; charset=utf-8', body: 'forbidden\n' }));
    assert.deepEqual(await apiError(page, '/api/refused'), { error: FAILED });
    const r = await host.api('/api/state', undefined, { 'X-Token': '0'.repeat(48) });
    assert.deepEqual([r.status, r.text.trim()], [403, 'forbidden']);

    // The host gone: no reply at all.
    await host.stop();
    assert.deepEqual(await apiError(page, '/api/state'), { error: GONE });
    assert.deepEqual(await apiError(page, '/api/accept', {}), { error: GONE });
    await context.close();
  }));

test('the heartbeat: a plain GET of /alive every 5 s from a worker; the page\'s own timer when no worker can be made', async () => {
  await withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host);
    const first = await page.waitForRequest((r) => r.url() === host.base + '/alive', { timeout: 15000 });
    assert.equal(first.method(), 'GET');
    assert.equal('x-token' in (await first.allHeaders()), false);
    assert.deepEqual(page.workers().map((w) => w.url().slice(0, 5)), ['blob:']);
    await context.close();
  });
  await withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T0 + 1000);
    await page.addInitScript(() => { window.Worker = function () { throw new Error('no workers here'); }; });
    await page.addInitScript(spyOnStart);
    const beats = [];
    page.on('request', (r) => { if (r.url() === host.base + '/alive') beats.push(r); });
    await page.goto(host.base + '/');
    await page.evaluate((text) => { if (!window.__starts) Pelmora.Base.start(text, {}); }, ABOUT_TEXT);
    await page.evaluate(() => window.__state);
    await page.clock.runFor(4999);
    assert.equal(beats.length, 0);
    await page.clock.runFor(2);
    await waitUntil(() => beats.length === 1);
    await page.clock.runFor(5000);
    await waitUntil(() => beats.length === 2);
    assert.equal(page.workers().length, 0);
    await context.close();
  });
});

test('secure links never navigate the window: the host opens them in the browser', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host);
    const start = page.url();
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.id = 'deep';
      a.href = 'https://example.org/path?q=1#top';
      a.innerHTML = '<span id="inner">קישור</span>';
      const plain = document.createElement('a');
      plain.id = 'plain';
      plain.href = '#section';
      plain.textContent = 'עוגן';
      document.body.prepend(a, plain);
    });
    await page.click('footer.sig a');
    await waitUntil(() => opened(host).length >= 1);
    await page.click('#inner');
    await waitUntil(() => opened(host).length >= 2);
    assert.deepEqual(opened(host), [SITE, 'https://example.org/path?q=1#top']);
    assert.equal(page.url(), start);
    assert.equal(context.pages().length, 1);

    // siteBtn asks for the site root too.
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    await page.click('#siteBtn');
    await waitUntil(() => opened(host).length >= 3);
    assert.equal(opened(host)[2], SITE);

    // Links of any other form are the browser's.
    await page.evaluate(() => Pelmora.Base.close('about'));
    await page.click('#plain');
    assert.equal(page.url(), start + '#section');
    assert.equal(opened(host).length, 3);
    await context.close();
  }));

test('update check by hand: each outcome, one download button, and the download through the host', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    let reply = null;
    let hold = null;
    let calls = 0;
    const news = async (route) => {
      calls++;
      if (hold) await hold;
      if (reply === 'abort') return route.abort();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) });
    };
    reply = { latest: '', url: '', newer: false, ads: [], error: true };
    const { page, context } = await openPage(host, { news });
    // Let the quiet check of the start go by first.
    await waitUntil(() => calls === 1);
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    const check = () => page.click('#updBtn');
    const result = () => page.$eval('#updText', (p) => ({
      hidden: p.hidden,
      text: p.firstChild ? p.firstChild.textContent : '',
      tags: Array.from(p.children).map((c) => c.tagName + (c.className ? '.' + c.className : '')),
      button: p.querySelector('button') && p.querySelector('button').textContent,
    }));
    assert.equal((await result()).hidden, true);

    // While the reply is on its way.
    let release;
    hold = new Promise((r) => { release = r; });
    await check();
    await page.waitForFunction(() => updText.textContent === 'בודקים...' && !updText.hidden);
    release();
    hold = null;

    const cases = [
      [{ latest: '', url: '', newer: false, ads: [], error: true }, 'לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.', []],
      [{ latest: '1.0.0', url: SITE, newer: false, ads: [] }, 'יש לכם את הגרסה החדשה ביותר.', []],
      [{ latest: '1.2.0', url: 'https://korvid.example/get', newer: true, ads: [] }, 'יש גרסה חדשה: 1.2.0', ['BR', 'BUTTON.btn btn--gold']],
      [{ latest: '1.2.0', url: 'https://korvid.example/get', notes: 'תיקונים <b>רבים</b>', newer: true, ads: [] },
        'יש גרסה חדשה: 1.2.0. תיקונים <b>רבים</b>', ['BR', 'BUTTON.btn btn--gold']],
      ['abort', 'לא הצלחנו לבדוק עכשיו.', []],
    ];
    for (const [r, text, tags] of cases) {
      reply = r;
      await check();
      await page.waitForFunction((t) => updText.firstChild && updText.firstChild.textContent === t, text);
      const got = await result();
      assert.deepEqual([got.text, got.tags], [text, tags], JSON.stringify(r));
    }

    // Repeated checks never pile up buttons; the button opens the download.
    reply = { latest: '1.2.0', url: 'https://korvid.example/get', newer: true, ads: [] };
    await check();
    await check();
    await page.waitForFunction(() => updText.querySelectorAll('button').length === 1);
    assert.equal((await result()).button, '⬇ להורדת הגרסה החדשה');
    await page.click('#updText button');
    await waitUntil(() => opened(host).includes('https://korvid.example/get'));
    assert.equal(await shown(page, '#toast'), false);
    await context.close();
  }));

test('the quiet update check: a toast with one download button for 12 seconds, silence otherwise', async () => {
  const newer = { latest: '1.3.0', url: 'https://korvid.example/new', newer: true, ads: [] };
  await withHost({ home: homeWith(null) }, async (host) => {
    const { page, context } = await openPage(host, { clock: true, news: newer });
    // The check runs 1.5 s after the state, in the first-run case too.
    await page.clock.runFor(1499);
    assert.equal(await shown(page, '#toast'), false);
    await page.clock.runFor(2);
    await until(page, () => !toast.hidden);
    assert.equal(await page.$eval('#toastText', (t) => t.textContent), 'יש גרסה חדשה של התוכנה (1.3.0). העבודות השמורות יישארו.');
    assert.deepEqual(await page.$$eval('#toastBtns button', (bs) => bs.map((b) => b.textContent)), ['⬇ להורדה']);
    assert.equal(await shown(page, '#about'), true);
    assert.equal(await page.$eval('#updText', (p) => p.hidden), true);
    await page.clock.runFor(11990);
    assert.equal(await shown(page, '#toast'), true);
    await page.click('#toastBtns button');
    assert.equal(await shown(page, '#toast'), false);
    await waitUntil(() => opened(host).includes('https://korvid.example/new'));
    await context.close();
  });
  for (const reply of [{ latest: '', url: '', newer: false, ads: [], error: true }, 'abort']) {
    await withHost({ home: homeWith({ accepted: true }) }, async (host) => {
      const news = (route) => (reply === 'abort' ? route.abort()
        : route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) }));
      const { page, context } = await openPage(host, { clock: true, news });
      const answered = new Promise((resolve) => {
        const mine = (r) => { if (r.url().endsWith('/api/news')) resolve(); };
        page.on('requestfinished', mine);
        page.on('requestfailed', mine);
      });
      await page.clock.runFor(1600);
      await answered;
      // One task later the reply has been handled (no timer: the clock stands still).
      await page.evaluate(() => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); }));
      assert.equal(await shown(page, '#toast'), false);
      assert.equal(await page.$eval('#updText', (p) => p.hidden), true);
      await context.close();
    });
  }
});

test('the announcement bar: shown as text, next on dismiss, seen marks sent and stored, hidden after the last', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const ads = [
      { id: 'spring', title: '<b>מבצע</b>', text: 'מדבקות <img src=x onerror="window.hacked=1"> בחינם', link: 'https://korvid.example/spring' },
      { id: 'tip', text: 'טיפ: אפשר לייבא רשימה מאקסל.' },
      { id: 'more', title: 'חדש', text: '', link: 'https://korvid.example/more', label: 'לקריאה' },
    ];
    const seen = [];
    const { page, context } = await openPage(host, { news: { latest: '', url: '', newer: false, ads, error: true } });
    page.on('request', (r) => { if (r.url().endsWith('/api/adseen')) seen.push(JSON.parse(r.postData())); });
    await page.waitForSelector('#news:not([hidden])');
    const bar = () => page.$eval('#news', (n) => ({
      hidden: n.hidden,
      parts: Array.from(n.children).map((c) => c.tagName + (c.className ? '.' + c.className : '')),
      icon: n.firstChild && n.firstChild.textContent,
      bold: Array.from(n.querySelectorAll('p b')).map((b) => b.textContent),
      para: n.querySelector('p') && n.querySelector('p').textContent,
      action: n.querySelector('.btn') && n.querySelector('.btn').textContent,
      close: n.querySelector('.x') && n.querySelector('.x').getAttribute('aria-label'),
      markup: n.querySelectorAll('img, p b b').length,
    }));
    // A reply with error true still shows its announcements.
    assert.deepEqual(await bar(), {
      hidden: false, parts: ['SPAN', 'P', 'BUTTON.btn btn--gold', 'BUTTON.x'], icon: '📣',
      bold: ['<b>מבצע</b>'], para: '<b>מבצע</b> מדבקות <img src=x onerror="window.hacked=1"> בחינם',
      action: 'לפרטים', close: 'סגירת ההודעה', markup: 0,
    });
    assert.equal(await page.$eval('#news > span', (s) => getComputedStyle(s).fontSize), '22px');

    // Following the link leaves the bar as it is and marks nothing.
    await page.click('#news .btn');
    await waitUntil(() => opened(host).includes('https://korvid.example/spring'));
    assert.equal((await bar()).bold[0], '<b>מבצע</b>');
    assert.deepEqual(seen, []);

    await page.click('#news .x');
    assert.deepEqual(await bar(), {
      hidden: false, parts: ['SPAN', 'P', 'BUTTON.x'], icon: '📣', bold: [], para: 'טיפ: אפשר לייבא רשימה מאקסל.',
      action: null, close: 'סגירת ההודעה', markup: 0,
    });
    await page.click('#news .x');
    const third = await bar();
    assert.deepEqual([third.bold, third.para, third.action], [['חדש'], 'חדש ', 'לקריאה']);
    await page.click('#news .x');
    assert.equal((await bar()).hidden, true);

    await waitUntil(() => seen.length === 3);
    assert.deepEqual(seen, [{ id: 'spring' }, { id: 'tip' }, { id: 'more' }]);
    await waitUntil(() => {
      const p = JSON.parse(fs.readFileSync(configDir(host.home, 'prefs.json'), 'utf8'));
      return p.seen && p.seen.spring && p.seen.tip && p.seen.more;
    });
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await context.close();
  }));

test('a later check without announcements hides the bar', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    let ads = [{ id: 'a', text: 'אחת' }];
    const news = (route) => route.fulfill({ status: 200, contentType: 'application/json',
      body: JSON.stringify({ latest: '1.0.0', url: SITE, newer: false, ads }) });
    const { page, context } = await openPage(host, { news });
    await page.waitForSelector('#news:not([hidden])');
    ads = [];
    await page.evaluate(() => Pelmora.Base.showAbout(false));
    await page.click('#updBtn');
    await page.waitForSelector('#news', { state: 'hidden' });
    await context.close();
  }));

test('the theme: hidden wins, long dialogs scroll in their box, reduced motion, print', () =>
  withHost({ home: homeWith({ accepted: true }) }, async (host) => {
    const { page, context } = await openPage(host, { viewport: { width: 900, height: 500 } });
    const display = (sel) => page.$eval(sel, (el) => getComputedStyle(el).display);
    for (const sel of ['#about', '#askDlg', '#toast', '#busy', '#news']) {
      assert.equal(await display(sel), 'none', sel);
    }
    await page.evaluate(() => Pelmora.Base.ask('שאלה ארוכה', 'שורה ארוכה מאוד של טקסט. '.repeat(200), '', () => {}));
    const m = await page.$eval('#askDlg .dlg', (d) => {
      const r = d.getBoundingClientRect();
      return { scroll: d.scrollHeight > d.clientHeight, overflow: getComputedStyle(d).overflowY, top: r.top, bottom: r.bottom,
        backdrop: getComputedStyle(d.parentElement).position };
    });
    assert.deepEqual([m.scroll, m.overflow, m.backdrop], [true, 'auto', 'fixed']);
    assert.ok(m.top >= 0 && m.bottom <= 500, JSON.stringify(m));
    await page.keyboard.press('Escape');

    await page.evaluate(() => { Pelmora.Base.toast('x'); Pelmora.Base.busy('רגע'); });
    const motion = () => page.evaluate(() => [getComputedStyle(toast).animationName,
      getComputedStyle(document.querySelector('#busy i')).animationName,
      getComputedStyle(document.querySelector('.btn')).transitionDuration]);
    const normal = await motion();
    assert.notEqual(normal[0], 'none');
    assert.notEqual(normal[1], 'none');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await motion(), ['none', 'none', '0s']);
    await page.evaluate(() => Pelmora.Base.busy(''));

    await page.evaluate(() => { news.hidden = false; news.textContent = 'הודעה'; });
    await page.emulateMedia({ media: 'print' });
    for (const sel of ['header.top', '#news', '#toast', 'footer.sig']) {
      assert.equal(await display(sel), 'none', sel);
    }
    await context.close();
  }));
