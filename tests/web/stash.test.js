// Unsaved changes kept in a window's storage: merged into the saved document only where it
// still holds what they replaced, so that later work saved elsewhere is never overwritten.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, web, plain } = require("./load.js");

const Core = loadCore();
const Share = web("share.js");
const Stash = web("stash.js");

const doc = (...designs) => Core.normalize({ designs: designs.map((d) => Object.assign({ name: d.id }, d)), cur: designs[0].id });
const edit = (d, f) => { const n = Core.normalize(plain(d)); f(n); return n; };
const view = (d) => plain(d.designs).map((x) => [x.id, x.title, x.sub].join("|"));

// The document the window last knew to be saved, and what it typed since.
const base = doc({ id: "a", title: "t", sub: "s" }, { id: "b", title: "2" });
const typed = edit(base, (D) => {
  D.designs[0].title = "typed";
  D.designs.splice(1, 1);
  D.designs.push(Core.design({ id: "n", name: "new", title: "added" }));
});
const stashed = () => plain(Stash.changes(Share.shadowOf(base), typed));

test("kept changes go in where the saved document still holds what they replaced", () => {
  // what was saved meanwhile, the designs after the merge, how many went in, conflicts
  const cases = [
    ["nothing saved since", base, ["a|typed|s", "n|added|"], 3, 0],
    ["another member and another design saved since", edit(base, (D) => {
      D.designs[0].sub = "later";
      D.designs.push(Core.design({ id: "c", title: "other window" }));
    }), ["a|typed|later", "n|added|", "c|other window|"], 3, 0],
    ["the same title saved since: the saved one stays", edit(base, (D) => { D.designs[0].title = "later"; }),
      ["a|later|s", "n|added|"], 2, 1],
    ["the removed design changed since: it stays", edit(base, (D) => { D.designs[1].title = "later"; }),
      ["a|typed|s", "n|added|", "b|later|"], 2, 1],
    ["all of it saved already (the window's last save did arrive)", typed, ["a|typed|s", "n|added|"], 0, 0],
    ["a backup restored since: other designs", doc({ id: "r", title: "from the backup" }),
      ["r|from the backup|", "n|added|"], 1, 1],
  ];
  for (const [name, disk, want, applied, conflicts] of cases) {
    const m = Stash.merge(disk, stashed(), Core.design);
    assert.deepEqual(view(m.doc), want, name);
    assert.equal(m.applied, applied, name);
    assert.equal(m.conflicts.length, conflicts, name);
    // Merging the same changes again changes nothing more.
    const again = Stash.merge(m.doc, stashed(), Core.design);
    assert.equal(again.applied, 0, name + ", again");
    assert.deepEqual(view(again.doc), want, name + ", again");
  }
});

test("the saved document given in is left as it was", () => {
  const disk = Core.normalize(plain(base)), before = JSON.stringify(disk);
  Stash.merge(disk, stashed(), Core.design);
  assert.equal(JSON.stringify(disk), before);
});

test("conflicts the user keeps after all go in over the saved version", () => {
  const cases = [
    ["the same title", edit(base, (D) => { D.designs[0].title = "later"; }), ["a|typed|s", "n|added|"]],
    // The design removed since comes back with what was typed into it.
    ["a design removed since", edit(base, (D) => { D.designs.shift(); }), ["n|added|", "a|typed|"]],
  ];
  for (const [name, disk, want] of cases) {
    const m = Stash.merge(disk, stashed(), Core.design);
    assert.ok(m.conflicts.length > 0, name);
    assert.deepEqual(view(Stash.force(m.doc, m.conflicts, Core.design)), want, name);
  }
});

// The browser's storage as far as the stash uses it; `full` refuses every write.
function storage() {
  const m = new Map();
  return {
    full: false, m,
    get length() { return m.size; },
    key: (i) => [...m.keys()][i] ?? null,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem(k, v) { if (this.full) throw new Error("QuotaExceededError"); m.set(k, String(v)); },
    removeItem: (k) => { m.delete(k); },
  };
}

test("a window's stash holds what it has not saved, and goes once the save went through", async () => {
  const st = storage();
  let D = Core.normalize(plain(base)), failed = 0, t = 100;
  const s = Stash.create({ doc: () => D, id: "w1", storage: st, now: () => t, failed: () => failed++ });
  s.base(Share.shadowOf(D));
  assert.equal(st.length, 0, "nothing unsaved");
  D.designs[0].title = "x";
  s.flush();
  assert.deepEqual(plain(JSON.parse(st.getItem(s.key)).changes).map((c) => [c.op, c.k, c.v]), [["set", "title", "x"]]);
  const mark = s.mark();
  D.designs[0].title = "xy";
  s.base(mark);   // the save of "x" went through; "xy" is not saved yet
  assert.equal(JSON.parse(st.getItem(s.key)).changes[0].v, "xy");
  s.base(s.mark());
  assert.equal(st.getItem(s.key), null, "all saved");

  // Other windows' stashes, oldest first; this window's own is not among them.
  st.setItem(Stash.PREFIX + "late", JSON.stringify({ at: 300, changes: [] }));
  st.setItem(Stash.PREFIX + "early", JSON.stringify({ at: 200, changes: [] }));
  st.setItem("something else", "{}");
  D.designs[0].title = "z";
  s.flush();
  const others = await s.others();
  assert.deepEqual(plain(others.map((r) => r.key)), [Stash.PREFIX + "early", Stash.PREFIX + "late"]);
  s.drop(others);
  assert.deepEqual([...st.m.keys()].sort(), [s.key, "something else"].sort());

  // Storage full: told, and the next write that fits goes through.
  st.full = true;
  D.designs[0].title = "full";
  s.flush();
  assert.equal(s.ok(), false);
  st.full = false;
  s.flush();
  assert.equal(JSON.parse(st.getItem(s.key)).changes[0].v, "full");
  assert.equal(s.ok(), true);
  // A change far larger than the browser keeps is not tried at all.
  let tried = 0;
  const set = st.setItem;
  st.setItem = function (k, v) { tried++; return set.call(this, k, v); };
  D.designs[0].list = "שורה\n".repeat(1000000);
  s.flush();
  assert.deepEqual([tried, failed, s.ok()], [0, 2, false]);
});

test("changes another window saves are not kept as this window's", () => {
  const st = storage();
  const D = Core.normalize(plain(base));
  const s = Stash.create({ doc: () => D, id: "w", storage: st });
  s.base(Share.shadowOf(D));
  const c = { op: "set", id: "a", k: "sub", v: "theirs" };
  Share.applyTo(D.designs, c, Core.design);
  s.received([c]);
  D.designs[0].title = "mine";
  assert.deepEqual(plain(s.own()).map((x) => [x.k, x.v]), [["title", "mine"]]);
});

test("a record in both stores: the later one counts; a window kept in either is found", async () => {
  const st = storage(), texts = new Map();
  const db = {
    put: async (k, v) => { texts.set(k, v); return true; },
    del: async (k) => { texts.delete(k); return true; },
    all: async () => [...texts.entries()],
  };
  const rec = (at, v) => JSON.stringify({ at, changes: [{ op: "set", id: "a", k: "title", v }] });
  st.setItem(Stash.PREFIX + "x", rec(100, "older in the storage"));
  texts.set(Stash.PREFIX + "x", rec(200, "later in the database"));
  st.setItem(Stash.PREFIX + "y", rec(300, "later in the storage"));
  texts.set(Stash.PREFIX + "y", rec(250, "older in the database"));
  texts.set(Stash.PREFIX + "z", rec(50, "only in the database"));
  const D = Core.normalize(plain(base));
  const s = Stash.create({ doc: () => D, id: "me", storage: st, db });
  const found = await s.others();
  assert.deepEqual(plain(found.map((r) => r.changes[0].v)), ["only in the database", "later in the database", "later in the storage"]);
  // This window's own record goes to both; taken-over ones leave both.
  s.base(Share.shadowOf(D));
  D.designs[0].title = "mine";
  s.drop(found);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual([...texts.keys()], [s.key]);
  assert.deepEqual([...st.m.keys()], [s.key]);
});

// Sealed records, as the editor keeps them: with the page's keys (as the program makes
// them from its secret) and the browser's AES-GCM as Node has it.
const Proof = web("proof.js");
const keysText = (seed, plainToo) => {
  const h = (what) => require("node:crypto").createHmac("sha256", seed).update(what).digest("hex");
  return h("pelmora window proof") + "." + h("pelmora stash seal") + (plainToo ? ".1" : "");
};
const settle = () => new Promise((r) => setTimeout(r, 20));
const sealedStash = (st, db, id, keys, D) => {
  const p = Proof.create(keys);
  return Stash.create({ doc: () => D, id, storage: st, db, seal: p.seal, unseal: p.unseal });
};
const memoryDb = () => {
  const texts = new Map();
  return {
    texts,
    put: async (k, v) => { texts.set(k, v); return true; },
    del: async (k) => { texts.delete(k); return true; },
    all: async () => [...texts.entries()],
  };
};

test("a sealed stash keeps nothing readable, and the closing write puts down the latest change sealed at once", async () => {
  const st = storage(), db = memoryDb(), mine = keysText("mine");
  const D = Core.normalize(plain(base));
  const s = sealedStash(st, db, "w1", mine, D);
  s.base(Share.shadowOf(D));
  // Typed, and the window closes right after: no timer of the stash has run yet but the
  // seal begun by the change, which takes no longer than the browser's next turn.
  D.designs[0].title = "סוד אחד";
  s.changed();
  await settle();
  D.designs[0].title = "סוד אחד שני";
  s.changed();
  await settle();
  s.flush();   // synchronous, as in the page-hide handler
  const kept = st.getItem(s.key);
  assert.ok(kept && kept.startsWith(Proof.SEALED), String(kept));
  assert.ok(!kept.includes("סוד") && !kept.includes("title"), kept);
  await settle();
  assert.equal(db.texts.get(s.key), kept, "the database holds the same sealed record");

  // The genuine program's next window reads it back; a page with another key reads nothing
  // and leaves it there.
  const next = sealedStash(st, memoryDb(), "w2", mine, Core.normalize(plain(base)));
  assert.deepEqual(plain((await next.others()).map((r) => r.changes.map((c) => c.v))), [["סוד אחד שני"]]);
  const stranger = sealedStash(st, memoryDb(), "w3", keysText("another"), Core.normalize(plain(base)));
  assert.deepEqual(plain(await stranger.others()), []);
  assert.equal(st.getItem(s.key), kept);
});

test("sealed records read back: damaged, foreign and plain ones are passed over; plain ones taken only when the page allows", async () => {
  const mine = keysText("mine");
  const rec = (v, at) => JSON.stringify({ at, changes: [{ op: "set", id: "a", k: "title", v }] });
  const p = Proof.create(mine);
  const good = await p.seal(rec("sealed here", 200));
  const flipped = good.slice(0, -6) + (good.slice(-6, -5) === "A" ? "B" : "A") + good.slice(-5);
  const foreign = await Proof.create(keysText("another")).seal(rec("another key", 300));
  const fill = (st) => {
    st.setItem(Stash.PREFIX + "good", good);
    st.setItem(Stash.PREFIX + "flipped", flipped);
    st.setItem(Stash.PREFIX + "cut", good.slice(0, 40));
    st.setItem(Stash.PREFIX + "foreign", foreign);
    st.setItem(Stash.PREFIX + "plain", rec("an earlier version", 100));
    st.setItem(Stash.PREFIX + "junk", "pelmora-sealed.1.%%%.###");
  };
  // keys as the page has them, what is read back
  const cases = [
    ["a run that keeps plain records no longer", mine, ["sealed here"]],
    ["the run that made the secret", keysText("mine", true), ["an earlier version", "sealed here"]],
  ];
  for (const [name, keys, want] of cases) {
    const st = storage();
    fill(st);
    const s = sealedStash(st, null, "me", keys, Core.normalize(plain(base)));
    const found = await s.others();
    assert.deepEqual(plain(found.map((r) => r.changes[0].v)), want, name);
    // Taken-over records go; the rest stays where it is.
    s.drop(found);
    assert.equal(st.length, 6 - want.length, name);
    assert.equal(st.getItem(Stash.PREFIX + "good"), null, name);
    assert.equal(st.getItem(Stash.PREFIX + "foreign"), foreign, name);
  }
});

test("a sealed stash goes once all is saved, even with a seal still on its way", async () => {
  const st = storage(), db = memoryDb();
  const D = Core.normalize(plain(base));
  const s = sealedStash(st, db, "w", keysText("mine"), D);
  s.base(Share.shadowOf(D));
  D.designs[0].title = "x";
  s.flush();                  // nothing sealed yet: it goes down once sealed
  assert.equal(st.getItem(s.key), null);
  await settle();
  assert.ok(st.getItem(s.key).startsWith(Proof.SEALED));
  D.designs[0].title = "xy";
  s.flush();                  // a seal begins, its write waiting for it
  s.base(s.mark());           // and the save of "xy" went through meanwhile
  await settle();
  await settle();
  assert.equal(st.getItem(s.key), null, "no record written back after the save");
  assert.equal(db.texts.size, 0);
});

test("a long list pasted is sealed without waiting for its write: the window closing a moment later keeps it", async () => {
  const st = storage(), db = memoryDb(), mine = keysText("mine");
  const D = Core.normalize(plain(base));
  const s = sealedStash(st, db, "w", mine, D);
  s.base(Share.shadowOf(D));
  // Longer than a record sealed at every change, and more than its write's wait away.
  const list = Array.from({ length: 4000 }, (_, i) => `משפחת ישראלי ${i}\tרחוב הרצל ${i}\tתל אביב`).join("\n");
  assert.ok(list.length > 100000);
  D.designs[0].list = list;
  s.changed();
  await settle();
  await settle();
  s.flush();   // synchronous, as in the page-hide handler
  const kept = st.getItem(s.key);
  assert.ok(kept && kept.startsWith(Proof.SEALED), String(kept).slice(0, 80));
  assert.ok(!kept.includes("ישראלי"));
  const next = sealedStash(st, memoryDb(), "w2", mine, Core.normalize(plain(base)));
  assert.deepEqual(plain((await next.others()).map((r) => r.changes.map((c) => [c.k, c.v]))), [[["list", list]]]);
});
