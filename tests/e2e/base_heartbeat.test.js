'use strict';
// A hidden window keeps the host alive. Chromium cuts the timers of a loaded
// page that has been hidden for a minute to one wake-up a minute (intensive
// wake-up throttling; the one-minute grace for loaded pages is Chromium's own
// default, so no switch is needed to bring it forward), longer than the host's
// 45 seconds; the heartbeat runs in a worker, whose timers keep their pace. The window here is a real tab of headful Chromium on Xvfb with
// another tab in front of it, driven over the DevTools pipe without any of the
// switches a test driver adds to turn throttling off.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const { startHost, waitUntil, tmpDir, sleep, configDir } = require('./lib/host');

const HIDDEN_MS = 150000;

// Xvfb on the first free display it finds; resolves { display, stop }.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    proc.on('error', reject);
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        resolve({ display: ':' + text.trim(), stop: () => { proc.kill('SIGKILL'); } });
      }
    });
  });
}

// Chromium with the DevTools protocol on a pipe (fd 3 in, fd 4 out, messages
// ending in NUL).
function startChromium(display, args) {
  const profile = tmpDir('pelmora-hb-profile-');
  const flags = ['--remote-debugging-pipe', '--user-data-dir=' + profile, '--no-first-run',
    '--no-default-browser-check', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1200,800'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const proc = spawn('/usr/bin/chromium', flags.concat(args),
    { env: Object.assign({}, process.env, { DISPLAY: display }), stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  let id = 0;
  let buf = '';
  const waiting = new Map();
  const listeners = [];
  proc.stdio[4].on('data', (d) => {
    buf += d.toString('utf8');
    for (let i; (i = buf.indexOf('\0')) >= 0;) {
      const msg = JSON.parse(buf.slice(0, i));
      buf = buf.slice(i + 1);
      const w = msg.id && waiting.get(msg.id);
      if (w) {
        waiting.delete(msg.id);
        if (msg.error) w.reject(new Error(JSON.stringify(msg.error)));
        else w.resolve(msg.result);
      } else {
        listeners.forEach((fn) => fn(msg));
      }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const msg = { id: ++id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    waiting.set(msg.id, { resolve, reject });
    proc.stdio[3].write(JSON.stringify(msg) + '\0');
  });
  const exited = new Promise((r) => proc.on('exit', r));
  return {
    send,
    on: (fn) => listeners.push(fn),
    async stop() {
      proc.kill('SIGKILL');
      await exited;
      // The browser's helpers may still be writing into the profile a moment after it
      // ended; its removal is housekeeping and never fails the test.
      try {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch (_) { /* left in the temporary folder */ }
    },
  };
}

test('a window hidden behind another tab keeps the host alive with /alive every 5 seconds', { timeout: 300000 }, async () => {
  const home = tmpDir('pelmora-home-');
  fs.mkdirSync(configDir(home), { recursive: true });
  fs.writeFileSync(configDir(home, 'prefs.json'), '{"accepted":true}');
  const host = await startHost({ home, browser: 'stub' });
  const x = await startXvfb();
  const cr = startChromium(x.display, ['about:blank']);
  try {
    const beats = [];           // [time, 'page' | 'worker', headers]
    const asked = [];           // paths the page asked for
    const sessions = new Map(); // session id -> kind
    cr.on((m) => {
      if (m.method === 'Target.attachedToTarget' && m.params.targetInfo.type === 'worker') {
        sessions.set(m.params.sessionId, 'worker');
        cr.send('Network.enable', {}, m.params.sessionId)
          .then(() => cr.send('Runtime.runIfWaitingForDebugger', {}, m.params.sessionId)).catch(() => {});
      }
      if (m.method === 'Network.requestWillBeSent') {
        const p = new URL(m.params.request.url).pathname;
        asked.push(p);
        if (p === '/alive') beats.push([Date.now(), sessions.get(m.sessionId) || '?', m.params.request.headers]);
      }
    });

    await waitUntil(() => cr.send('Target.getTargets').then((r) => r.targetInfos.some((t) => t.type === 'page')), { timeout: 20000 });
    const { targetId } = await cr.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await cr.send('Target.attachToTarget', { targetId, flatten: true });
    sessions.set(sessionId, 'page');
    await cr.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }, sessionId);
    await cr.send('Network.enable', {}, sessionId);
    await cr.send('Page.navigate', { url: host.base + '/' }, sessionId);
    const run = async (expression) => {
      const r = await cr.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, sessionId);
      if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
      return r.result.value;
    };
    await waitUntil(() => run('document.readyState === "complete" && typeof Pelmora === "object"'), { timeout: 20000 });
    // The editor starts the shared layer itself; until it does, start it here.
    await waitUntil(() => asked.includes('/api/state'), { timeout: 3000 })
      .catch(() => run('Pelmora.Base.start("", {}).then(() => true)'));

    // The page's own timer, to see the throttling at work.
    await run('window.__ticks = []; setInterval(() => __ticks.push(Date.now()), 1000); true');
    // A page hidden while it still counts as loading gets five minutes of
    // grace; a loaded one, as a user's window is, one minute.
    await sleep(3000);
    await cr.send('Target.createTarget', { url: 'about:blank' });
    await waitUntil(async () => (await run('document.visibilityState')) === 'hidden', { timeout: 10000 });
    const hiddenAt = Date.now();
    await sleep(HIDDEN_MS);
    const end = Date.now();

    const ticks = await run('__ticks');
    const gaps = (ts) => ts.slice(1).map((t, i) => t - ts[i]);
    const tickGap = Math.max(...gaps(ticks.filter((t) => t >= hiddenAt).concat([end])));
    assert.ok(tickGap >= 30000, `the hidden page's own timer should be throttled; longest gap ${tickGap} ms`);

    const during = beats.filter(([t]) => t >= hiddenAt && t <= end);
    const times = [hiddenAt].concat(during.map(([t]) => t), [end]);
    const beatGap = Math.max(...gaps(times));
    assert.ok(beatGap <= 10000, `/alive should keep coming every 5 s; longest gap ${beatGap} ms`);
    assert.ok(during.length >= HIDDEN_MS / 5000 - 3, `${during.length} beats in ${HIDDEN_MS} ms`);
    assert.deepEqual([...new Set(beats.map(([, from]) => from))], ['worker']);
    for (const [, , headers] of beats) {
      assert.equal(Object.keys(headers).some((h) => h.toLowerCase() === 'x-token'), false);
    }

    assert.equal(host.alive(), true);
    assert.equal((await host.request({ path: '/alive' })).status, 204);
  } finally {
    await cr.stop();
    x.stop();
    await host.stop();
  }
});
