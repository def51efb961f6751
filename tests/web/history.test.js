// Undo and redo steps of the data document: bursts of typing, commands, the 200 steps,
// long texts kept in pieces, and documents that come back exactly as they were.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, web, plain } = require("./load.js");

const Core = loadCore();
const History = web("history.js");
const Share = web("share.js");

function doc(...designs) {
  return Core.normalize({ designs: designs.map((d, i) => Object.assign({ id: "d" + i }, d)), cur: "d0" });
}
const titles = (d) => d.designs.map((x) => x.title);

test("typing in one field is one step; a pause, another field or a command starts the next", () => {
  // each change: [field key or null for a command, ms since the last change, what it does]
  const cases = [
    ["one burst", [["fTitle", 0, "a"], ["fTitle", 200, "ab"], ["fTitle", 200, "abc"]], [["abc"], [""]]],
    ["a pause splits it", [["fTitle", 0, "a"], ["fTitle", 200, "ab"], ["fTitle", 1600, "abc"]], [["abc"], ["ab"], [""]]],
    ["another field", [["fTitle", 0, "a"], ["fSub", 100, "a|s"], ["fTitle", 100, "ab|s"]], [["ab"], ["a"], ["a"], [""]]],
    ["commands are one step each", [[null, 0, "x"], [null, 10, "y"]], [["y"], ["x"], [""]]],
  ];
  for (const [name, changes, backs] of cases) {
    const D = doc({ title: "" }), h = History.make();
    h.reset(D);
    let now = 1000;
    for (const [key, gap, what] of changes) {
      now += gap;
      const [title, sub] = what.split("|");
      D.designs[0].title = title;
      if (sub !== undefined) D.designs[0].sub = sub;
      h.change(D, key, now);
    }
    const seen = [titles(D)];
    for (let d; (d = h.undo());) seen.push(titles(d));
    assert.deepEqual(plain(seen), backs, name);
  }
});

test("seal ends a burst, so the same field starts a new step", () => {
  const D = doc({ title: "" }), h = History.make();
  h.reset(D);
  D.designs[0].title = "a";
  h.change(D, "fTitle", 0);
  h.seal();
  D.designs[0].title = "ab";
  h.change(D, "fTitle", 10);
  assert.equal(h.undo().designs[0].title, "a");
  assert.equal(h.undo().designs[0].title, "");
});

test("undo and redo over commands: new, copy, rename, delete, restore", () => {
  const D = doc({ title: "one" }), h = History.make();
  h.reset(D);
  const states = [plain(D)];
  const steps = [
    (x) => { x.designs.push(Core.sample("jar")); x.cur = x.designs[1].id; },
    (x) => { x.designs.push(Object.assign(Core.design(x.designs[0]), { id: "copy", name: "one (עותק)" })); },
    (x) => { x.designs[0].name = "renamed"; },
    (x) => { x.designs.splice(1, 1); x.cur = x.designs[0].id; },
    (x) => { const r = Core.normalize({ designs: [{ id: "r", title: "restored" }] }); x.designs = r.designs; x.cur = r.cur; },
  ];
  for (const s of steps) {
    s(D);
    h.change(D, null, 0);
    states.push(plain(D));
  }
  for (let i = states.length - 2; i >= 0; i--) assert.deepEqual(plain(h.undo()), states[i], `undo to ${i}`);
  assert.equal(h.undo(), null);
  for (let i = 1; i < states.length; i++) assert.deepEqual(plain(h.redo()), states[i], `redo to ${i}`);
  assert.equal(h.redo(), null);
});

test("a change after undo drops what could be redone", () => {
  const D = doc({ title: "a" }), h = History.make();
  h.reset(D);
  for (const t of ["b", "c"]) { D.designs[0].title = t; h.change(D, null, 0); }
  const back = h.undo();
  assert.equal(back.designs[0].title, "b");
  back.designs[0].title = "z";
  h.change(back, null, 0);
  assert.equal(h.canRedo(), false);
  assert.equal(h.undo().designs[0].title, "b");
  assert.equal(h.undo().designs[0].title, "a");
});

test("200 steps are kept; the oldest go first", () => {
  const D = doc({ title: "0" }), h = History.make();
  h.reset(D);
  for (let i = 1; i <= 250; i++) { D.designs[0].title = String(i); h.change(D, null, 0); }
  assert.deepEqual(plain(h.depth()), { back: 200, forward: 0 });
  let last;
  for (let i = 0; i < 200; i++) last = h.undo();
  assert.equal(last.designs[0].title, "50");
  assert.equal(h.undo(), null);
  assert.equal(h.redo().designs[0].title, "51");
});

test("a document from undo is the editor's own: changing it leaves the steps as they were", () => {
  const D = doc({ title: "a", custom: { cols: 3 } }), h = History.make();
  h.reset(D);
  D.designs[0].title = "b";
  D.designs[0].custom.cols = 4;
  h.change(D, null, 0);
  const back = h.undo();
  back.designs[0].custom.cols = 9;
  back.designs[0].title = "x";
  const again = h.redo();
  assert.equal(again.designs[0].custom.cols, 4);
  assert.equal(h.undo().designs[0].custom.cols, 3);
  assert.equal(D.designs[0].custom.cols, 4, "the live document is not touched by undo");
});

test("long texts come back exactly after edits anywhere in them", () => {
  const lines = Array.from({ length: 30000 }, (_, i) => `שורה ${i}\tכתובת ${i}`);
  const base = lines.join("\n");
  // what the edit does to the text
  const edits = [
    ["typed at the start", (s) => "X" + s],
    ["a line in the middle", (s) => s.slice(0, 200000) + "\nחדש\tשורה" + s.slice(200000)],
    ["lines removed", (s) => s.slice(0, 100000) + s.slice(150000)],
    ["typed at the end", (s) => s + "\nסוף"],
    ["one line without breaks", () => "x".repeat(300000)],
    ["emptied", () => ""],
  ];
  const D = doc({ list: base, useList: true }), h = History.make();
  h.reset(D);
  const texts = [D.designs[0].list];
  for (const [, edit] of edits) {
    D.designs[0].list = edit(D.designs[0].list);
    h.change(D, null, 0);
    texts.push(D.designs[0].list);
  }
  for (let i = texts.length - 2; i >= 0; i--) {
    const t = h.undo().designs[0].list;
    assert.ok(t === texts[i], `undo to ${i}: ${t.length} vs ${texts[i].length}`);
  }
  for (let i = 1; i < texts.length; i++) assert.ok(h.redo().designs[0].list === texts[i], `redo to ${i}`);
});

test("another window's changes go beneath this window's steps: undo takes back only its own", () => {
  // what this window does (steps), what the other window changes, then undo all the way
  // back and redo all the way: the documents seen [titles|subs, ...] after each, from the end
  const set = (id, k, v) => ({ op: "set", id, k, v });
  const cases = [
    ["another member", [["title", "a"], ["title", "ab", "burst 2"]], [set("d0", "sub", "R")],
      { undo: ["a|R", "|R"], redo: ["a|R", "ab|R"] }],
    ["the same member: our step on it goes", [["title", "a"]], [set("d0", "title", "R")], { undo: [], redo: [] }],
    ["the same member after other steps", [["sub", "s"], ["title", "a"]], [set("d0", "title", "R")],
      { undo: ["R|"], redo: ["R|s"] }],
    ["one step of two members keeps the other", [["title+sub", "a"]], [set("d0", "title", "R")],
      { undo: ["R|"], redo: ["R|a"] }],
  ];
  for (const [name, mine, theirs, want] of cases) {
    let D = doc({ title: "", sub: "" });
    const h = History.make();
    h.reset(D);
    let now = 1000;
    for (const [what, v, burst] of mine) {
      now += 2000;
      for (const k of what.split("+")) D.designs[0][k] = v;
      h.change(D, burst ? "fTitle" : null, burst ? now - 1900 : now);
    }
    for (const c of theirs) Share.applyTo(D.designs, c, Core.design);
    h.rebase(theirs, Core.design);
    const seen = (d) => d.designs[0].title + "|" + d.designs[0].sub;
    const undone = [];
    for (let u; (u = h.undo());) undone.push(seen((D = u)));
    assert.deepEqual(undone, want.undo, name + ": undo");
    const redone = [];
    for (let r; (r = h.redo());) redone.push(seen((D = r)));
    assert.deepEqual(redone, want.redo, name + ": redo");
  }
});

test("designs another window adds or removes stay so through undo and redo", () => {
  let D = doc({ title: "one" }, { title: "two" });
  const h = History.make();
  h.reset(D);
  D.designs[0].title = "mine";
  h.change(D, null, 1000);
  D.designs[1].title = "gone soon";
  h.change(D, null, 5000);
  const theirs = [{ op: "add", d: Core.design({ id: "new", title: "theirs" }), after: "d1" }, { op: "del", id: "d1" }];
  for (const c of theirs) Share.applyTo(D.designs, c, Core.design);
  h.rebase(theirs, Core.design);
  // Our edit of the design they removed has nothing left to undo.
  assert.deepEqual(plain(titles((D = h.undo()))), ["one", "theirs"]);
  assert.equal(h.undo(), null);
  assert.deepEqual(plain(titles((D = h.redo()))), ["mine", "theirs"]);
});

test("a change of another window under long texts in pieces keeps every step's text", () => {
  const rows = Array.from({ length: 9000 }, (_, i) => "שורה " + i + "\tרחוב " + i).join("\n");
  let D = doc({ list: rows, title: "" });
  const h = History.make();
  h.reset(D);
  const lists = [D.designs[0].list];
  for (let i = 0; i < 5; i++) {
    const at = 1000 + i * 20000;
    D.designs[0].list = D.designs[0].list.slice(0, at) + "א" + D.designs[0].list.slice(at);
    lists.push(D.designs[0].list);
    h.change(D, null, 1000 * (i + 1) * 10);
  }
  const c = { op: "set", id: "d0", k: "title", v: "theirs" };
  Share.applyTo(D.designs, c, Core.design);
  h.rebase([c], Core.design);
  for (let i = lists.length - 2; i >= 0; i--) {
    D = h.undo();
    assert.equal(D.designs[0].list, lists[i], "step " + i);
    assert.equal(D.designs[0].title, "theirs", "step " + i);
  }
});
