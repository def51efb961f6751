// The editor's document store against the real history, sharing, stash and saver: what
// each change tells them, the design's rules kept, the current design kept valid, and two
// windows on one document through it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { WEB, loadCore, web, plain } = require("./load.js");
const { page } = require("./fakes.js");

const Core = loadCore();
const History = web("history.js");
const Share = web("share.js");
const Stash = web("stash.js");
const { create } = require(path.join(WEB, "docstore.js"));

const TYPED = { title: 1, sub: 1, list: 1 };

// A Storage kept in memory, as the stash writes to the page's own.
function memoryStorage() {
  const m = new Map();
  return {
    get length() { return m.size; },
    key: (i) => [...m.keys()][i] ?? null,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => { m.set(k, String(v)); },
    removeItem: (k) => { m.delete(k); },
  };
}

// A window as the editor makes it: the store, then sharing, the stash and the saver that
// read the store's document. `wire` carries what it posts to the other windows. The saver
// is the page's own, on a clock of the test's (the others keep the real one).
function editorWindow(start, wire = []) {
  const history = History.make();
  const store = create({
    doc: Core.blank(), design: Core.design, empty: () => Core.sample("card"), typed: TYPED, history,
  });
  const me = { store, history, posted: [], seen: [], page: page(["core.js", "beat.js", "base.js", "saver.js"]) };
  const channel = { postMessage: (m) => { const c = structuredClone(m); me.posted.push(c); wire.push({ from: me, m: c }); } };
  me.share = Share.create({ doc: store.doc, apply: store.take, received: store.received, channel });
  me.storage = memoryStorage();
  me.stash = Stash.create({ doc: store.doc, id: me.share.id, storage: me.storage });
  me.failed = [];
  me.saver = me.page.ctx.Saver.create({ doc: store.doc, failed: (t) => me.failed.push(t) });
  me.saver.start();
  store.attach({ share: me.share, stash: me.stash, saver: me.saver });
  store.subscribe((e) => me.seen.push(e));
  store.load(Core.normalize(plain(start)));
  me.stash.base(Share.shadowOf(store.doc()));
  // The saves sent so far, each answered.
  const sent = () => me.page.fetch.calls.filter((c) => c.url === "/api/data").map((c) => { if (c.open) c.reply(200, { ok: true }); return c.body; });
  // What was told since the last look: each save asked for sent at once ("now") or after
  // the saver's pause ("later"), with the document it carried.
  let seen = 0;
  me.told = () => {
    const before = seen, now = sent().length - before;
    me.page.time.tick(499);
    const early = sent().length - before - now;
    me.page.time.tick(1);
    const all = sent();
    const saves = all.slice(before).map((_, i) => (i < now ? "now" : "later"));
    seen = all.length;
    assert.equal(early, 0, "nothing saved within the pause");
    if (saves.length) assert.deepEqual(all[all.length - 1], plain(store.doc()), "the save carries the document");
    return { posted: me.posted.splice(0).map((p) => p.changes.map((c) => c.op + (c.k ? " " + c.k : ""))),
      saves, seen: me.seen.splice(0).map((e) => e.op + (e.k ? " " + e.k : "")) };
  };
  me.told();
  // The changes the stash has written to the window's storage.
  me.written = () => {
    const r = me.storage.getItem(me.stash.key);
    return r ? JSON.parse(r).changes.map((c) => c.op + (c.k ? " " + c.k : "")).sort() : [];
  };
  return me;
}
// Time for the stash's pause before it writes.
const stashed = () => new Promise((r) => setTimeout(r, 200));
const two = () => ({ designs: [{ id: "a", name: "ראשון", title: "א" }, { id: "b", name: "שני", title: "ב" }], cur: "a" });
const ids = (store) => store.doc().designs.map((d) => d.id);

test("each change tells the history, the other windows, the stash and the saver as its kind says", async () => {
  // [what is done, undo steps after it, shared, saved, what the view hears, members the stash keeps]
  const cases = [
    ["set", (s) => s.set("title", "חדש"), 1, [["set title"]], ["later"], ["set title"], ["set title"]],
    ["setAll", (s) => s.setAll({ custom: Object.assign({}, s.current().custom, { cols: 4 }), sheet: "custom" }), 1,
      [["set sheet", "set custom"]], ["later"], ["set custom"], ["set custom", "set sheet"]],
    ["add", (s) => s.add(Core.design({ id: "c" })), 1, [["add"]], ["now"], ["add"], ["add"]],
    ["add at", (s) => s.add(Core.design({ id: "c" }), 0), 1, [["add"]], ["now"], ["add"], ["add"]],
    ["remove", (s) => s.remove("a"), 1, [["del"]], ["now"], ["remove"], ["del"]],
    ["list", (s) => s.list([Core.design({ id: "c" })], "c"), 1, [["del", "del", "add"]], ["now"], ["list"], ["del", "del", "add"]],
    ["restore", (s) => s.restore(Core.normalize({ designs: [{ id: "a", title: "מגיבוי" }], cur: "a" })), 1,
      [["del", "set name", "set title"]], ["now"], ["restore"], ["del", "set name", "set title"]],
    ["select", (s) => s.select("b"), 0, [], ["later"], ["select"], []],
    ["load", (s) => s.load(Core.normalize({ designs: [{ id: "z" }], cur: "z" })), 0, [], [], ["load"], []],
    ["save", (s) => s.save(true), 0, [], ["now"], [], []],
    ["seal", (s) => s.seal(), 0, [], [], [], []],
  ];
  const done = cases.map(([name, act, ...want]) => {
    const w = editorWindow(two());
    act(w.store);
    return [name, w, w.told(), want];
  });
  await stashed();
  for (const [name, w, told, [back, posted, saves, seen, kept]] of done) {
    assert.equal(w.store.depth().back, back, name + ": undo steps");
    assert.deepEqual(told.posted, posted, name + ": shared");
    assert.deepEqual(told.saves, saves, name + ": saved");
    assert.deepEqual(told.seen, seen, name + ": view");
    assert.deepEqual(w.written(), kept.slice().sort(), name + ": stashed");
  }
});

test("undo and redo put each step's document in place, shared, stashed and saved after a pause", async () => {
  const w = editorWindow(two());
  w.store.set("title", "אחת");
  w.store.seal();
  w.store.set("title", "אחת שתיים");
  w.store.add(Core.design({ id: "c", title: "ג" }));
  w.told();
  assert.equal(w.store.current().id, "c");
  await stashed();
  assert.deepEqual(w.written(), ["add", "set title"]);

  assert.equal(w.store.undo(), true);
  assert.deepEqual(ids(w.store), ["a", "b"]);
  assert.equal(w.store.current().id, "a", "the design shown before the add");
  assert.deepEqual(w.told(), { posted: [["del"]], saves: ["later"], seen: ["undo"] });
  assert.equal(w.store.undo(), true);
  assert.equal(w.store.current().title, "אחת");
  assert.deepEqual(w.told(), { posted: [["set title"]], saves: ["later"], seen: ["undo"] });
  await stashed();
  assert.deepEqual(w.written(), ["set title"], "the stash writes what undo left");
  assert.equal(w.store.redo(), true);
  assert.equal(w.store.redo(), true);
  assert.equal(w.store.redo(), false);
  assert.deepEqual(ids(w.store), ["a", "b", "c"]);
  assert.equal(w.store.current().id, "c");
  assert.equal(w.store.doc().designs[0].title, "אחת שתיים");
  assert.equal(w.store.undo() && w.store.undo() && w.store.undo(), true);
  assert.equal(w.store.undo(), false, "the loaded document is the first step");
  assert.equal(w.store.current().title, "א");
  assert.equal(w.store.canUndo(), false);
  assert.equal(w.store.canRedo(), true);
});

test("a design that undo or redo brings back is the one shown", () => {
  // Designs shown by choice make no step: the steps name another design than the one shown.
  const w = editorWindow(two());
  w.store.select("b");
  w.store.remove("b");
  assert.equal(w.store.doc().cur, "a");
  w.store.undo();
  assert.equal(w.store.doc().cur, "b", "the design deleted comes back shown");
  w.store.add(Core.design({ id: "copy" }));
  w.store.undo();
  w.store.select("a");
  w.store.redo();
  assert.equal(w.store.doc().cur, "copy", "a copy made again is shown");
});

test("typing in one member is one step; a change of another member, or one made after a seal, is its own", () => {
  const w = editorWindow(two());
  for (const t of ["ש", "של", "שלו", "שלום"]) w.store.set("title", t);
  assert.equal(w.store.depth().back, 1, "a burst of typing");
  w.store.set("list", "שורה");
  // Turning the list on as part of typing it joins that burst.
  w.store.set("useList", true, "list");
  w.store.set("list", "שורה\nעוד");
  assert.equal(w.store.depth().back, 2);
  w.store.set("theme", "red");
  w.store.set("theme", "green");
  assert.equal(w.store.depth().back, 4, "a member not typed: a step each time");
  w.store.seal();
  w.store.set("title", "שלום רב");
  w.store.set("title", "שלום רב לכם");
  assert.equal(w.store.depth().back, 5);

  w.store.undo();
  assert.equal(w.store.current().title, "שלום");
  w.store.undo();
  w.store.undo();
  assert.equal(w.store.current().theme, "navy");
  assert.equal(w.store.current().useList, true);
  w.store.undo();
  assert.deepEqual([w.store.current().list, w.store.current().useList], ["", false], "the list and its switch in one step");
});

test("a member is set by the design's rules, in the record shown", () => {
  const w = editorWindow(two());
  const d = w.store.current();
  const cases = [
    ["size", 999, 160],
    ["size", "abc", 100],
    ["title", "  שני   רווחים  ", Core.design({ title: "  שני   רווחים  " }).title],
    ["theme", "no such theme", "navy"],
    ["custom", Object.assign({}, d.custom, { cols: 3.6 }), Core.design({ custom: Object.assign({}, d.custom, { cols: 3.6 }) }).custom],
  ];
  for (const [k, v, want] of cases) {
    assert.equal(w.store.set(k, v), true);
    assert.deepEqual(w.store.current()[k], want, k + " = " + JSON.stringify(v));
    assert.equal(w.store.current(), d, "the record itself changes (the panel holds it)");
  }
  assert.deepEqual(Object.keys(d), Object.keys(Core.design({})), "no member beside the design's own");

  const none = editorWindow(two());
  none.store.restore(Core.blank());
  none.told();
  assert.equal(none.store.set("title", "x"), false, "no design to set");
  assert.deepEqual(none.told(), { posted: [], saves: [], seen: [] });
});

test("the design shown is always one the document holds", () => {
  const w = editorWindow(two());
  // Taken out: the first design shows; the last one: the empty design takes its place.
  assert.equal(w.store.remove("a"), 0);
  assert.equal(w.store.doc().cur, "b");
  assert.equal(w.store.remove("zz"), -1, "a design not held");
  assert.equal(w.store.remove("b"), 0);
  assert.equal(w.store.doc().designs.length, 1);
  assert.equal(w.store.doc().cur, w.store.doc().designs[0].id);
  assert.equal(w.store.current().title, Core.sample("card").title);

  // Loaded empty: the empty design, shown.
  w.store.load(Core.blank());
  assert.equal(w.store.depth().back, 0);
  assert.equal(w.store.current().id, w.store.doc().cur);

  // A design added at a place is shown; put back where a removed one stood.
  const x = editorWindow(two());
  const gone = Core.copy(x.store.current());
  const at = x.store.remove("a");
  x.store.add(Core.design(gone), at);
  assert.deepEqual(ids(x.store), ["a", "b"]);
  assert.equal(x.store.current().id, "a");
  x.store.add(Core.design({ id: "far" }), 99);
  assert.deepEqual(ids(x.store), ["a", "b", "far"]);

  // A step that showed a design another window has since removed: the first one shows.
  const wire = [];
  const A = editorWindow(two(), wire), B = editorWindow(Object.assign(two(), { cur: "b" }), wire);
  B.store.add(Core.design({ id: "c" }));
  A.store.remove("b");
  for (const { from, m } of wire.splice(0)) (from === A ? B : A).share.receive(m);
  assert.deepEqual(ids(B.store), ["a", "c"]);
  assert.equal(B.store.undo(), true);
  assert.deepEqual(ids(B.store), ["a"]);
  assert.equal(B.store.doc().cur, "a", "not the design that went");
});

test("the list is made to hold the given designs in place: kept records stay, new ones by the design's rules", () => {
  const w = editorWindow(two());
  const [a, b] = w.store.doc().designs;
  const want = [Object.assign({}, a, { title: "שונה" }), b, { id: "n", title: "  חדש  " }];
  w.store.list(want);
  const got = w.store.doc().designs;
  assert.equal(got[0], a, "a changed design is changed in its own record");
  assert.equal(a.title, "שונה");
  assert.equal(got[1], b);
  assert.deepEqual(plain(got[2]), plain(Core.design({ id: "n", title: "  חדש  " })));
  assert.equal(w.store.doc().cur, "a", "the design shown stays without a `cur`");
  w.store.list([got[2]], "n");
  assert.deepEqual(ids(w.store), ["n"]);
  assert.equal(w.store.doc().cur, "n");
  w.store.undo();
  w.store.undo();
  assert.deepEqual(ids(w.store), ["a", "b"]);
  assert.equal(w.store.current().title, "א");
});

test("another window's change comes in through the store, beneath this window's steps, and is not stashed again", () => {
  const wire = [];
  const A = editorWindow(two(), wire), B = editorWindow(two(), wire);
  const deliver = () => { for (const { from, m } of wire.splice(0)) (from === A ? B : A).share.receive(m); };
  B.store.set("sub", "של ב");
  A.store.set("title", "של א");
  A.store.add(Core.design({ id: "c", title: "ג" }));
  B.told();
  deliver();
  assert.deepEqual(ids(B.store), ["a", "b", "c"]);
  assert.equal(B.store.current().title, "של א");
  assert.equal(B.store.current().sub, "של ב");
  // Two messages (A's set, then its add), each taken in, and saved once after the pause.
  assert.deepEqual(B.told(), { posted: [], saves: ["later"], seen: ["received", "received"] }, "not told again to the others");
  assert.deepEqual(B.stash.own().map((c) => c.op + " " + c.k), ["set sub"], "what A saves is not B's to keep");
  // B's undo takes back B's typing only.
  assert.equal(B.store.undo(), true);
  assert.equal(B.store.current().sub, "");
  assert.equal(B.store.current().title, "של א");
  assert.deepEqual(ids(B.store), ["a", "b", "c"]);
  assert.equal(B.store.undo(), false);
  deliver();
  assert.equal(A.store.current().sub, "", "B's undo reached A");

  // A change already held changes nothing: nothing is told.
  A.told();
  A.share.receive({ from: "other", at: [Date.now() + 1e6, "x"], changes: [{ op: "del", id: "zz" }] });
  assert.deepEqual(A.told(), { posted: [], saves: [], seen: [] });
});

test("designs kept elsewhere are merged beneath this window's steps, as its base for the other windows", () => {
  const w = editorWindow(two());
  w.store.set("sub", "כאן");
  w.told();
  const kept = plain(w.store.doc());
  kept.designs[1].title = "נכתב כשהתוכנה הייתה סגורה";
  kept.designs.push(plain(Core.design({ id: "k", title: "נוסף" })));
  kept.designs[0].sub = "כאן";
  w.store.merge(kept);
  assert.deepEqual(ids(w.store), ["a", "b", "k"]);
  assert.equal(w.store.doc().designs[1].title, "נכתב כשהתוכנה הייתה סגורה");
  assert.deepEqual(w.told(), { posted: [], saves: [], seen: ["merge"] }, "neither shared nor saved by the merge itself");
  // The next change of ours is told alone; undo takes back ours only.
  w.store.set("title", "שלי");
  assert.deepEqual(w.told().posted, [["set title"]]);
  w.store.undo();
  w.store.undo();
  assert.deepEqual(ids(w.store), ["a", "b", "k"]);
  assert.equal(w.store.current().sub, "");
  assert.equal(w.store.doc().designs[1].title, "נכתב כשהתוכנה הייתה סגורה");

  // The design shown went in the merge: the first one shows.
  const x = editorWindow(two());
  x.store.select("b");
  x.store.merge({ designs: [plain(x.store.doc().designs[0])] });
  assert.equal(x.store.doc().cur, "a");
});

test("subscribers hear every change until they stop", () => {
  const w = editorWindow(two());
  const heard = [];
  const stop = w.store.subscribe((e) => heard.push([e.op, w.store.current().title]));
  w.store.set("title", "ראשון");
  stop();
  w.store.set("title", "שני");
  assert.deepEqual(heard, [["set", "ראשון"]], "after the change, with the document changed");
  assert.deepEqual(w.seen.map((e) => e.op), ["set", "set"], "the others still hear");
});
