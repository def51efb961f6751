// Two windows on one document: changes of different members and designs all survive,
// the same member ends as the later change in both, whatever order the messages cross in.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, web, plain } = require("./load.js");

const Core = loadCore();
const Share = web("share.js");

// Two windows with a channel each; messages wait in `wire` until delivered.
function pair(start) {
  const clock = { t: 1000 };
  const wire = [];
  const make = (name) => {
    const w = { name, D: Core.normalize(plain(start)), received: 0 };
    w.chan = { postMessage: (m) => wire.push({ to: name === "A" ? "B" : "A", m: JSON.parse(JSON.stringify(m)) }) };
    w.share = Share.create({ doc: () => w.D, apply: (c) => Share.applyTo(w.D.designs, c, Core.design), received: () => w.received++, channel: w.chan, now: () => clock.t });
    return w;
  };
  const A = make("A"), B = make("B");
  const deliver = (n = wire.length) => {
    for (const x of wire.splice(0, n)) (x.to === "A" ? A : B).share.receive(x.m);
  };
  const edit = (w, f) => { clock.t += 10; f(w.D); w.share.changed(); };
  return { A, B, deliver, edit, wire };
}
const start = () => Core.normalize({ designs: [{ id: "one", title: "t", sub: "s" }, { id: "two", title: "2" }], cur: "one" });
const view = (w) => plain(w.D.designs);

test("changes of different members and designs both survive, in either order", () => {
  for (const order of ["A first", "B first", "crossing"]) {
    const { A, B, deliver, edit, wire } = pair(start());
    edit(A, (D) => { D.designs[0].title = "from A"; });
    if (order === "A first") deliver();
    edit(B, (D) => { D.designs[0].sub = "from B"; D.designs[1].title = "B's second"; });
    if (order === "B first") { const a = wire.shift(); deliver(); wire.push(a); }
    deliver();
    assert.deepEqual(view(A), view(B), order);
    assert.deepEqual([A.D.designs[0].title, A.D.designs[0].sub, A.D.designs[1].title], ["from A", "from B", "B's second"], order);
  }
});

test("the same member typed in both ends as the later text in both windows", () => {
  // who types first, whether the first message arrives before the second window types
  for (const [first, arrivesFirst] of [["A", true], ["A", false], ["B", true], ["B", false]]) {
    const p = pair(start()), one = p[first], two = first === "A" ? p.B : p.A;
    p.edit(one, (D) => { D.designs[0].title = "early"; });
    if (arrivesFirst) p.deliver();
    p.edit(two, (D) => { D.designs[0].title = "late"; });
    p.deliver();
    assert.equal(p.A.D.designs[0].title, "late", `${first} ${arrivesFirst}`);
    assert.equal(p.B.D.designs[0].title, "late", `${first} ${arrivesFirst}`);
  }
});

test("a burst of typing in one window reaches the other key by key", () => {
  const { A, B, deliver, edit } = pair(start());
  for (const t of ["ש", "של", "שלו", "שלום"]) edit(A, (D) => { D.designs[1].title = t; });
  deliver();
  assert.equal(B.D.designs[1].title, "שלום");
  assert.equal(B.received, 4);
});

test("designs added, copied and deleted in one window show in the other at their place", () => {
  const { A, B, deliver, edit } = pair(start());
  edit(A, (D) => { D.designs.push(Core.sample("jar")); });
  edit(B, (D) => { D.designs.splice(1, 0, Object.assign(Core.design(D.designs[0]), { id: "copy", name: "עותק" })); });
  deliver();
  assert.deepEqual(view(A), view(B));
  assert.deepEqual(plain(A.D.designs.map((d) => d.id).slice(0, 3)), ["one", "copy", "two"]);
  assert.equal(A.D.designs.length, 4);
  edit(A, (D) => { D.designs.splice(0, 1); });
  deliver();
  assert.deepEqual(plain(B.D.designs.map((d) => d.id)), plain(A.D.designs.map((d) => d.id)));
  assert.equal(B.D.designs[0].id, "copy");
});

test("a design deleted in one window stays deleted when the other typed in it before", () => {
  const { A, B, deliver, edit } = pair(start());
  edit(B, (D) => { D.designs[1].title = "typed"; });
  edit(A, (D) => { D.designs.splice(1, 1); });
  deliver();
  assert.deepEqual(plain(A.D.designs.map((d) => d.id)), ["one"]);
  assert.deepEqual(plain(B.D.designs.map((d) => d.id)), ["one"]);
});

test("a whole document put in place (a restore, an undo) reaches the other window", () => {
  const { A, B, deliver, edit } = pair(start());
  const backup = Core.normalize({ designs: [{ id: "r1", title: "restored" }, { id: "two", title: "2", sub: "new" }] });
  edit(A, (D) => { D.designs = backup.designs; });
  deliver();
  assert.deepEqual(view(B), view(A));
  assert.deepEqual(plain(B.D.designs.map((d) => d.title)), ["restored", "2"]);
});

test("nothing is told when nothing changed, and a window's own messages are not taken back", () => {
  const { A, B, deliver, edit, wire } = pair(start());
  edit(A, () => {});
  assert.equal(wire.length, 0);
  edit(A, (D) => { D.designs[0].title = "x"; });
  const m = wire[0].m;
  A.share.receive(m);
  assert.equal(A.received, 0);
  deliver();
  assert.equal(B.received, 1);
  B.share.receive(m);
  assert.equal(B.received, 1, "the same message twice changes nothing");
});
