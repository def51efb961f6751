// Measures the undo steps: the memory that 200 steps hold on a 10 MB document (logos and a
// long merge list), the time one keystroke takes to record, and the time another window's
// keystroke takes to go beneath the 200 steps; and the time a window takes to keep its
// unsaved changes of that document (the record written to a storage held in memory). The memory is the
// difference of the heap after the same typing with and without the steps, each run in a
// process of its own. Last, the time a keystroke takes through the editor's document store.
// Prints one figure a line: name value unit.
"use strict";
const path = require("path");

const web = (f) => require(path.join(__dirname, "..", "web", f)).default;
const Core = web("core.js");
const Share = web("share.js");
const History = web("history.js");
const Stash = web("stash.js");
const Proof = web("proof.js");
const { create } = require(path.join(__dirname, "..", "web", "docstore.js"));
const { execFileSync } = require("child_process");
const gc = global.gc || (() => {});

function heap() {
  gc();
  gc();
  gc();
  return process.memoryUsage().heapUsed;
}

// Seven designs with a logo of 1.4 million characters each (PNG data URLs, as the editor
// stores them) and one with a merge list of 400,000 characters: about 10 MB of JSON.
function bigDoc() {
  const logo = (i) => "data:image/png;base64," + Buffer.alloc(1049000, i + 1).toString("base64").slice(0, 1399000);
  const designs = [];
  for (let i = 0; i < 7; i++) designs.push(Object.assign(Core.sample("card"), { id: "d" + i, logo: logo(i) }));
  const rows = Array.from({ length: 16000 }, (_, i) => `משפחת כהן ${i}\tרחוב הרצל ${i}\tתל אביב`).join("\n");
  designs.push(Object.assign(Core.sample("ship"), { id: "list", useList: true, list: rows.slice(0, 400000) }));
  return Core.normalize({ designs, cur: "d0" });
}

function run(record) {
  const D = bigDoc();
  const h = History.make();
  if (record) h.reset(D);
  // 200 steps, each a burst of five keystrokes: in a title, or in the middle of the list.
  const times = [];
  let now = 0;
  for (let i = 0; i < 200; i++) {
    const inList = i % 2 === 1, d = D.designs[inList ? 7 : i % 7];
    now += 2000;
    for (let k = 0; k < 5; k++) {
      // a fresh text each time, as a text box gives it
      const next = inList ? Buffer.from(d.list.slice(0, 200000) + "א" + d.list.slice(200000)).toString() : "";
      const t0 = process.hrtime.bigint();
      if (inList) d.list = next;
      else d.title = "כותרת " + i + " " + k;
      if (record) h.change(D, inList ? "lList" : "fTitle", (now += 100));
      times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
  }
  return { heap: heap(), steps: h.depth().back, size: JSON.stringify(D).length, times, D, h };
}

const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
function timed(f) {
  const t0 = process.hrtime.bigint();
  f();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// Another window types in a member this window did not touch (the list design's second
// line, the first card's phone): each keystroke is one change beneath all the steps.
function rebaseTimes(D, h) {
  const times = [];
  for (let i = 0; i < 21; i++) {
    const c = { op: "set", id: i % 2 ? "list" : "d0", k: i % 2 ? "sub" : "phone", v: "מחלון אחר " + i };
    Share.applyTo(D.designs, c, Core.design);
    times.push(timed(() => h.rebase([c], Core.design)));
  }
  return times.slice(1);
}

// Keeping the unsaved changes: a title typed, then a keystroke in the middle of the list.
function stashTimes() {
  const D = bigDoc(), m = new Map();
  const storage = { get length() { return m.size; }, key: (i) => [...m.keys()][i], getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => m.set(k, v), removeItem: (k) => m.delete(k) };
  const s = Stash.create({ doc: () => D, id: "bench", storage });
  s.base(Share.shadowOf(D));
  const title = [], list = [];
  for (let i = 0; i < 21; i++) {
    D.designs[0].title = "כותרת " + i;
    title.push(timed(() => s.flush()));
  }
  const l = D.designs[7];
  for (let i = 0; i < 21; i++) {
    l.list = Buffer.from(l.list.slice(0, 200000) + "א" + l.list.slice(200000)).toString();
    list.push(timed(() => s.flush()));
  }
  return { title: title.slice(1), list: list.slice(1), bytes: m.get(s.key).length };
}

// A keystroke as the editor's document store takes it: the member set by the design's
// rules, the undo step, the change told to the other windows and the stash's write put off
// (a title typed, then a key in the middle of the list).
function storeTimes() {
  const store = create({ doc: Core.blank(), design: Core.design, empty: () => Core.sample("card"),
    typed: { title: 1, list: 1 }, history: History.make() });
  store.load(bigDoc());
  const share = Share.create({ doc: store.doc, apply: store.take, received: store.received, channel: { postMessage() {} } });
  const m = new Map();
  const storage = { get length() { return m.size; }, key: (i) => [...m.keys()][i], getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => m.set(k, v), removeItem: (k) => m.delete(k) };
  const stash = Stash.create({ doc: store.doc, id: "bench", storage });
  stash.base(Share.shadowOf(store.doc()));
  store.attach({ share, stash });
  const title = [], list = [];
  store.select("d0");
  for (let i = 0; i < 21; i++) title.push(timed(() => store.set("title", "כותרת " + i)));
  store.select("list");
  for (let i = 0; i < 21; i++) {
    const l = store.current().list;
    const next = Buffer.from(l.slice(0, 200000) + "א" + l.slice(200000)).toString();
    list.push(timed(() => store.set("list", next)));
  }
  return { title: title.slice(1), list: list.slice(1) };
}

// The stash sealed as the editor keeps it: from the keystroke until its record, sealed,
// is in the storage.
async function sealedTimes() {
  const D = bigDoc(), m = new Map();
  const storage = { get length() { return m.size; }, key: (i) => [...m.keys()][i], getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => m.set(k, v), removeItem: (k) => m.delete(k) };
  const proof = Proof.create("ab".repeat(32) + "." + "cd".repeat(32));
  const s = Stash.create({ doc: () => D, id: "bench", storage, seal: proof.seal, unseal: proof.unseal });
  s.base(Share.shadowOf(D));
  const sealed = async () => {
    const before = m.get(s.key), t0 = performance.now();
    s.flush();
    while (m.get(s.key) === before) await new Promise((r) => setImmediate(r));
    return performance.now() - t0;
  };
  const title = [], list = [];
  for (let i = 0; i < 21; i++) {
    D.designs[0].title = "כותרת " + i;
    title.push(await sealed());
  }
  const l = D.designs[7];
  for (let i = 0; i < 21; i++) {
    l.list = Buffer.from(l.list.slice(0, 200000) + "א" + l.list.slice(200000)).toString();
    list.push(await sealed());
  }
  return { title: title.slice(1), list: list.slice(1), bytes: m.get(s.key).length };
}

if (process.argv[2] === "child") {
  (async () => {
    const r = run(process.argv[3] === "1");
    const out = { heap: r.heap, steps: r.steps, size: r.size, times: r.times };
    if (process.argv[3] === "1") {
      out.rebase = rebaseTimes(r.D, r.h);
      out.stash = stashTimes();
      out.store = storeTimes();
      out.sealed = await sealedTimes();
    }
    process.stdout.write(JSON.stringify(out));
  })();
} else {
  const child = (record) => JSON.parse(execFileSync(process.execPath, ["--expose-gc", __filename, "child", record ? "1" : "0"],
    { maxBuffer: 1 << 26 }).toString());
  const without = child(false), withSteps = child(true);
  const times = withSteps.times.sort((a, b) => a - b);
  console.log("undo_document_size " + (withSteps.size / 1e6).toFixed(1) + " MB");
  console.log("undo_" + withSteps.steps + "_steps_memory " + ((withSteps.heap - without.heap) / 1e6).toFixed(1) + " MB");
  console.log("undo_keystroke_record_median " + times[times.length >> 1].toFixed(3) + " ms");
  console.log("undo_keystroke_record_p99 " + times[Math.floor(times.length * 0.99)].toFixed(3) + " ms");
  console.log("undo_keystroke_record_max " + times[times.length - 1].toFixed(3) + " ms");
  console.log("undo_other_window_keystroke_beneath_" + withSteps.steps + "_steps_median " + median(withSteps.rebase).toFixed(3) + " ms");
  console.log("undo_other_window_keystroke_beneath_" + withSteps.steps + "_steps_max " + Math.max(...withSteps.rebase).toFixed(3) + " ms");
  console.log("stash_keystroke_title_median " + median(withSteps.stash.title).toFixed(3) + " ms");
  console.log("stash_keystroke_list_median " + median(withSteps.stash.list).toFixed(3) + " ms");
  console.log("stash_record_after_list_keystrokes " + (withSteps.stash.bytes / 1e6).toFixed(2) + " MB");
  console.log("store_keystroke_title_median " + median(withSteps.store.title).toFixed(3) + " ms");
  console.log("store_keystroke_list_median " + median(withSteps.store.list).toFixed(3) + " ms");
  console.log("stash_sealed_keystroke_title_median " + median(withSteps.sealed.title).toFixed(3) + " ms");
  console.log("stash_sealed_keystroke_list_median " + median(withSteps.sealed.list).toFixed(3) + " ms");
  console.log("stash_sealed_record_after_list_keystrokes " + (withSteps.sealed.bytes / 1e6).toFixed(2) + " MB");
}
