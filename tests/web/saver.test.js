// The saver: the pause after a change, large documents one request at a time,
// the keepalive request when the window goes, failures shown. Runs web/base.js
// and web/saver.js against a fake clock and a fake fetch. (Two windows keep in
// step through Share: tests/web/share.test.js and tests/e2e/editor_windows.test.js.)
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { page, settle } = require("./fakes.js");

const FILES = ["core.js", "beat.js", "base.js", "saver.js"];
const FAILED = "השמירה לא הצליחה: ";
const GONE = "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.";

// A window with a saver over its own document; `doc` is replaced by the test at will.
function windowWith(opts = {}) {
  const w = page(FILES, opts);
  const Core = w.ctx.Core;
  w.doc = Core.normalize({ designs: [{ id: "a", title: "ראשון" }] });
  w.failures = [];
  w.saver = w.ctx.Saver.create({
    doc: () => w.doc,
    failed: (t) => w.failures.push(t),
  });
  w.setTitle = (t) => { w.doc.designs[0].title = t; };
  w.saves = () => w.fetch.calls.filter((c) => c.url === "/api/data");
  return w;
}
// A logo long enough to put the document over a keepalive request's budget.
const bigLogo = "data:image/png;base64," + "A".repeat(70000);

test("a change is saved 500 ms after the last one, a command at once, nothing before the start", async () => {
  const w = windowWith();
  w.saver.save();
  w.saver.save(true);
  w.time.tick(1000);
  assert.equal(w.saves().length, 0, "the stored document has not arrived yet");

  w.saver.start();
  // step: [what happens, ms to move the clock, saves sent by then]
  const steps = [
    [() => { w.setTitle("א"); w.saver.save(); }, 499, 0],
    [() => { w.setTitle("אב"); w.saver.save(); }, 499, 0],   // a new change starts the pause again
    [() => {}, 1, 1],
    [() => {}, 2000, 1],
    [() => { w.setTitle("אבג"); w.saver.save(true); }, 0, 2],
    [() => {}, 2000, 2],
  ];
  for (const [i, [act, ms, sent]] of steps.entries()) {
    act();
    w.time.tick(ms);
    assert.equal(w.saves().length, sent, `step ${i}`);
  }
  const [first, second] = w.saves();
  assert.equal(first.body.designs[0].title, "אב");
  assert.equal(second.body.designs[0].title, "אבג");
  assert.equal(first.init.method, "POST");
  assert.equal(first.init.headers["X-Token"], w.ctx.TOKEN);
  assert.equal(first.init.keepalive, undefined);
  for (const c of w.saves()) c.reply(200, { ok: true });
  await settle();
  assert.deepEqual(w.failures, []);
});

test("a large document goes a frame after a change, one request at a time, the latest state after each reply", async () => {
  const w = windowWith();
  w.saver.start();
  w.doc.designs[0].logo = bigLogo;
  w.saver.save();
  w.time.tick(19);
  assert.equal(w.saves().length, 0);
  w.time.tick(1);
  assert.equal(w.saves().length, 1);
  // Changes while that request is on its way: none is sent until it returns,
  // then one carries the last of them.
  for (const t of ["ב", "בג", "בגד"]) {
    w.setTitle(t);
    w.saver.save();
    w.time.tick(100);
  }
  assert.equal(w.saves().length, 1);
  w.saves()[0].reply(200, {});
  await settle();
  assert.equal(w.saves().length, 2);
  assert.equal(w.saves()[1].body.designs[0].title, "בגד");
  // A failed large save still lets the next one go.
  w.setTitle("ה");
  w.saver.save();
  w.time.tick(20);
  w.saves()[1].reply(500, { error: "הדיסק מלא." });
  await settle();
  assert.deepEqual(w.failures, [FAILED + "הדיסק מלא."]);
  assert.equal(w.saves().length, 3);
  assert.equal(w.saves()[2].body.designs[0].title, "ה");
  // A document whose text alone is large (Hebrew takes 2 bytes a letter) counts too.
  const t = windowWith();
  t.saver.start();
  t.setTitle("ש".repeat(40));
  t.doc.designs[0].lines = "ש".repeat(31000);
  t.saver.save();
  t.time.tick(20);
  assert.equal(t.saves().length, 1);
});

test("leaving the window sends what waits at once: small as a keepalive request, large as an ordinary one", async () => {
  // [name, how the window goes]
  const leaves = [
    ["pagehide", (w) => w.win.fire("pagehide")],
    ["hidden", (w) => { w.document.visibilityState = "hidden"; w.document.fire("visibilitychange"); }],
  ];
  for (const [name, leave] of leaves) {
    const w = windowWith();
    w.saver.start();
    leave(w);
    assert.equal(w.saves().length, 0, `${name}: nothing waits, nothing is sent`);
    w.setTitle("שונה");
    w.saver.save();
    w.time.tick(100);
    leave(w);
    assert.equal(w.saves().length, 1, name);
    const s = w.saves()[0];
    assert.equal(s.init.keepalive, true, name);
    assert.equal(s.body.designs[0].title, "שונה");
    assert.equal(s.init.headers["X-Token"], w.ctx.TOKEN);
    w.time.tick(2000);
    assert.equal(w.saves().length, 1, `${name}: the pause that waited is over`);
  }
  // The window becoming visible again sends nothing.
  const v = windowWith();
  v.saver.start();
  v.saver.save();
  v.document.fire("visibilitychange");
  assert.equal(v.saves().length, 0);

  // A large document waiting for its frame goes now, as an ordinary request.
  const big = windowWith();
  big.saver.start();
  big.doc.designs[0].logo = bigLogo;
  big.saver.save();
  big.win.fire("pagehide");
  assert.equal(big.saves().length, 1);
  assert.equal(big.saves()[0].init.keepalive, undefined);
  big.time.tick(100);
  assert.equal(big.saves().length, 1);

  // One waiting behind a large save on its way cannot wait for the reply.
  big.setTitle("אחרי");
  big.saver.save();
  big.time.tick(20);
  assert.equal(big.saves().length, 1);
  big.win.fire("pagehide");
  assert.equal(big.saves().length, 2);
  assert.equal(big.saves()[1].body.designs[0].title, "אחרי");
  assert.equal(big.saves()[1].init.keepalive, undefined);
  big.saves()[0].reply(200, {});
  big.saves()[1].reply(200, {});
  await settle();
  assert.equal(big.saves().length, 2, "nothing is left to follow");
  assert.deepEqual(big.failures, []);
});

test("a refused keepalive request is sent again as an ordinary one; a host error is shown once", async () => {
  // [what the keepalive request meets, requests in all, failures shown]
  const cases = [
    ["cannot be sent", (c) => c.fail(), 2, []],
    ["the host's error", (c) => c.reply(507, { error: "אין מקום בדיסק." }), 1, [FAILED + "אין מקום בדיסק."]],
    // The host's sentence for a failed write says it all: never "השמירה לא הצליחה: השמירה לא הצליחה".
    ["the host's failed write", (c) => c.reply(400, { error: "השמירה לא הצליחה" }), 1, ["השמירה לא הצליחה"]],
    ["an error without text", (c) => c.reply(500, "<html>"), 1, [FAILED + "משהו לא הצליח. נסו שוב."]],
    ["saved", (c) => c.reply(200, {}), 1, []],
  ];
  for (const [name, meet, requests, failures] of cases) {
    const w = windowWith();
    w.saver.start();
    w.setTitle(name);
    w.saver.save();
    w.win.fire("pagehide");
    meet(w.saves()[0]);
    await settle();
    assert.equal(w.saves().length, requests, name);
    if (requests > 1) {
      assert.equal(w.saves()[1].init.keepalive, undefined, name);
      assert.equal(w.saves()[1].body.designs[0].title, name);
      w.saves()[1].fail();
      await settle();
      assert.deepEqual(w.failures, [FAILED + GONE], name);
    } else {
      assert.deepEqual(w.failures, failures, name);
    }
  }
  // A fetch that throws at once (a body over the browser's budget, say) is also sent again.
  const w = windowWith();
  w.saver.start();
  w.saver.save();
  const real = w.ctx.fetch;
  let thrown = 0;
  w.ctx.fetch = (u, init) => {
    if (init && init.keepalive) { thrown++; throw new TypeError("over the budget"); }
    return real(u, init);
  };
  w.win.fire("pagehide");
  await settle();
  assert.equal(thrown, 1);
  assert.equal(w.saves().length, 1);
  assert.equal(w.saves()[0].init.keepalive, undefined);
});

test("the document's size limit: what the host takes, with room asked for", () => {
  const w = windowWith();
  const { Saver } = w.ctx;
  const size = Saver.size(w.doc);
  assert.equal(size, Buffer.byteLength(JSON.stringify(w.doc)));
  // [extra bytes, fits]
  const cases = [[0, true], [undefined, true], [Saver.DOC_MAX - size, true], [Saver.DOC_MAX - size + 1, false]];
  for (const [extra, fits] of cases) assert.equal(Saver.fits(w.doc, extra), fits, String(extra));
  assert.equal(Saver.DOC_MAX < 40 * 1024 * 1024, true, "below the host's body limit");
  // Long Hebrew lists count by their bytes: six lists of 4,000,000 characters pass the limit.
  const row = "משפחת ישראלי הגדולה והמורחבת\tרחוב הרצל פינת רחוב הנביאים\tתל אביב יפו, ליד הים\n";
  const list = row.repeat(Math.floor(3999000 / row.length));
  const heavy = w.ctx.Core.normalize({ designs: Array.from({ length: 6 }, (_, i) => ({ id: "d" + i, list })) });
  assert.ok(JSON.stringify(heavy).length < Saver.DOC_MAX);
  assert.equal(Saver.fits(heavy), false);
  heavy.designs.pop();
  assert.equal(Saver.fits(heavy), true);
  assert.equal(Saver.size({ t: "😀é" }), Buffer.byteLength(JSON.stringify({ t: "😀é" })));
});
