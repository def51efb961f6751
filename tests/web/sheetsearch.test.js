// Finding a sheet by what its box says: maker, code, measure, count; the user's own by name.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore } = require("./load.js");

const Core = loadCore();
const load = () => import("../../web/sheetsearch.js");
const MINE = [{ name: "המדבקות של הדפוס", cols: 3, rows: 8, w: 64, h: 33.9, top: 13, side: 7, gx: 2, gy: 0, round: false }];
const LIST = Core.findable(MINE);
const codesOf = (s) => s.codes.join(", ");

test("a code finds its sheet first, written as on the box or loosely", async () => {
  const { search } = await load();
  for (const query of ["L7160", "l7160", "Avery L7160", "avery l-7160", " L7160 "]) {
    const [first] = search(query, LIST);
    assert.ok(first && first.codes.includes("Avery L7160"), `${query}: ${first && codesOf(first)}`);
  }
  // The maker in Hebrew letters, with a code its sheet shares with other codes.
  const [herma] = search("הרמה 4677", LIST);
  assert.ok(herma.codes.includes("Herma 4677"), codesOf(herma));
  assert.match(herma.name, /21 בדף \(63\.5×38\.1\)/);
  // Every sheet found carries a code of that maker with those digits.
  for (const s of search("הרמה 46", LIST)) assert.ok(s.codes.some((c) => /^Herma .*46/.test(c)), codesOf(s));
  // A code of a ready sheet finds the ready sheet.
  assert.equal(search("L7165", LIST)[0].key, "a8");
});

test("a measure finds every sheet of that size, the ready ones first, and two measures narrow it", async () => {
  const { search } = await load();
  const found = search("63.5", LIST);
  assert.equal(found[0].key, "a21");
  assert.ok(found.length > 5, String(found.length));
  for (const s of found) assert.ok(s.w === 63.5 || s.h === 63.5 || s.codes.some((c) => c.includes("63.5")), s.name);
  for (const query of ["63.5×38.1", "63.5x38.1", "63,5 x 38,1", "38.1 63.5"]) {
    const both = search(query, LIST);
    assert.equal(both[0].key, "a21", query);
    for (const s of both) assert.ok([s.w, s.h].includes(38.1) || s.codes.some((c) => /38|63/.test(c)), `${query}: ${s.name}`);
  }
  // A count on the page, and a kind word of the caption.
  const round = search("עגולות 40", LIST);
  assert.equal(round[0].key, "r24");
  for (const s of round) assert.ok(s.round, s.name);
});

test("the user's own sheets are found by their name like the others", async () => {
  const { search } = await load();
  const [mine] = search("הדפוס", LIST);
  assert.equal(mine.key, "mine:0");
  assert.equal(mine.name, "המדבקות של הדפוס");
  assert.ok(search("33.9", LIST).some((s) => s.key === "mine:0"));
});

test("words that fit no sheet, and an empty search, find nothing", async () => {
  const { search, words } = await load();
  for (const query of ["", "   ", null, "ZZZ9999", "הרמה L7160", "63.5 שמונים"]) assert.deepEqual(search(query, LIST), [], String(query));
  assert.deepEqual(words("Herma 4677 · 63,5×38,1"), ["herma", "4677", "63.5", "38.1"]);
});
