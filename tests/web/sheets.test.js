// The sheet catalogue, the geometry record, the fit test and slot placement.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();
const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} != ${b}`);

// key, name, cols, rows, w, h, top, side, gapX, gapY, round
const ROWS = [
  ["bc10", "כרטיסי ביקור · 10 בדף (85×55)", 2, 5, 85, 55, 11, 15, 10, 0, 0],
  ["a21", "מדבקות · 21 בדף (63.5×38.1)", 3, 7, 63.5, 38.1, 15.15, 7.2, 2.5, 0, 0],
  ["a24", "מדבקות · 24 בדף (70×37)", 3, 8, 70, 37, 0, 0, 0, 0, 0],
  ["a14", "מדבקות · 14 בדף (99.1×38.1)", 2, 7, 99.1, 38.1, 15.15, 4.65, 2.5, 0, 0],
  ["a8", "מדבקות · 8 בדף (99.1×67.7)", 2, 4, 99.1, 67.7, 13.1, 4.65, 2.5, 0, 0],
  ["a10", "מדבקות · 10 בדף (99.1×57)", 2, 5, 99.1, 57, 6, 4.65, 2.5, 0, 0],
  ["a40", "מדבקות קטנות · 40 בדף (52.5×29.7)", 4, 10, 52.5, 29.7, 0, 0, 0, 0, 0],
  ["a65", "מדבקות קטנות · 65 בדף (38.1×21.2)", 5, 13, 38.1, 21.2, 10.7, 4.65, 2.5, 0, 0],
  ["r24", "מדבקות עגולות · 24 בדף (40 מ״מ)", 4, 6, 40, 40, 19, 15, 5, 5, 1],
  ["r35", "מדבקות עגולות · 35 בדף (37 מ״מ)", 5, 7, 37, 37, 16, 7.5, 2.5, 3, 1],
  ["a4", "דף A4 שלם (210×297)", 1, 1, 210, 297, 0, 0, 0, 0, 0],
  ["a2", "חצי A4 · 2 בדף (210×148.5)", 1, 2, 210, 148.5, 0, 0, 0, 0, 0],
];

// key, per, grid width, grid height, room below, fits
const FIGURES = [
  ["bc10", 10, 210, 286, 11, true],
  ["a21", 21, 209.9, 281.85, 15.15, true],
  ["a24", 24, 210, 296, 1, true],
  ["a14", 14, 210, 281.85, 15.15, true],
  ["a8", 8, 210, 283.9, 13.1, true],
  ["a10", 10, 210, 291, 6, true],
  ["a40", 40, 210, 297, 0, true],
  ["a65", 65, 209.8, 286.3, 10.7, true],
  ["r24", 24, 205, 284, 13, true],
  ["r35", 35, 210, 293, 4, true],
  ["a4", 1, 210, 297, 0, true],
  ["a2", 2, 210, 297, 0, true],
];

const width = (g) => 2 * g.side + g.cols * g.w + (g.cols - 1) * g.gx;
const height = (g) => g.top + g.rows * g.h + (g.rows - 1) * g.gy;
const onSheet = (sheet, more) => Core.design(Object.assign({ sheet }, more));

test("the catalogue holds thirteen rows in picker order", () => {
  assert.deepEqual(Object.keys(Core.SHEETS), ROWS.map((r) => r[0]).concat("custom"));
  assert.equal(Core.SHEETS.custom.name, "מידות משלי");
});

test("every ready sheet has its columns", () => {
  const cols = ["name", "cols", "rows", "w", "h", "top", "side", "gapX", "gapY", "round"];
  for (const [key, ...vals] of ROWS) {
    const row = Core.SHEETS[key];
    assert.deepEqual(Object.keys(row), cols, key);
    cols.forEach((c, i) => assert.equal(row[c], vals[i], `${key}.${c}`));
  }
});

test("captions: the part after the first dot names count and size", () => {
  assert.equal(Core.SHEETS.bc10.name.split(" · ").slice(1).join(" · "), "10 בדף (85×55)");
});

test("figures of the ready sheets", () => {
  for (const [key, per, w, h, room, fit] of FIGURES) {
    const g = Core.geom(onSheet(key));
    assert.equal(g.cols * g.rows, per, `${key} per`);
    near(width(g), w, `${key} width`);
    near(height(g), h, `${key} height`);
    near(297 - height(g), room, `${key} room`);
    assert.equal(Core.fits(g), fit, `${key} fits`);
  }
});

test("geometry of a ready sheet comes from its row", () => {
  for (const [key, , cols, rows, w, h, top, side, gapX, gapY, round] of ROWS) {
    assert.deepEqual(plain(Core.geom(onSheet(key))),
      { cols, rows, w, h, top, side, gx: gapX, gy: gapY, round: round === 1 }, key);
  }
});

test("geometry of the custom sheet is the design's own record", () => {
  const custom = { cols: 3, rows: 4, w: 50.5, h: 40, top: 12, side: 7, gx: 2, gy: 1.5, round: true };
  assert.deepEqual(plain(Core.geom(onSheet("custom", { custom }))), custom);
  // The default custom sheet: 2 x 5 of 85 x 55, margins 10, gaps 5: 305 tall, too tall.
  const g = Core.geom(onSheet("custom"));
  assert.deepEqual(plain(g), { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false });
  assert.equal(height(g), 305);
  assert.equal(Core.fits(g), false);
});

test("fractional column and row counts count as the next whole number", () => {
  const d = onSheet("custom", { custom: { cols: 2.2, rows: 3.9 } });
  assert.equal(d.custom.cols, 2.2, "stored unchanged");
  const g = Core.geom(d);
  assert.equal(g.cols, 3);
  assert.equal(g.rows, 4);
});

test("fit limits lie half a millimetre beyond the page", () => {
  const g = (o) => Object.assign({ cols: 1, rows: 1, w: 100, h: 100, top: 0, side: 0, gx: 0, gy: 0, round: false }, o);
  const cases = [
    [{ w: 210.5 }, true],
    [{ w: 210.6 }, false],
    [{ side: 10.25, w: 190 }, true],
    [{ cols: 3, side: 0.1, w: 70.1, gx: 0 }, true], // 210.5 with binary rounding
    [{ cols: 3, w: 70.2 }, false],
    [{ h: 297.5 }, true],
    [{ h: 297.6 }, false],
    [{ rows: 3, top: 0.2, h: 99.1, gy: 0 }, true], // 297.5
    [{ rows: 2, top: 10, h: 140, gy: 7.6 }, false],
    [{ w: 210, h: 297, round: true }, true],
  ];
  for (const [o, want] of cases) assert.equal(Core.fits(g(o)), want, JSON.stringify(o));
});

test("fits never throws on odd records", () => {
  for (const v of [null, undefined, 3, "x", [], {}, { cols: "2" }, Object.create(null)]) {
    assert.equal(Core.fits(v), false);
  }
});

test("slot placement: rows from the top, columns from the right", () => {
  const bc10 = Core.geom(onSheet("bc10"));
  const a65 = Core.geom(onSheet("a65"));
  const r24 = Core.geom(onSheet("r24"));
  const a4 = Core.geom(onSheet("a4"));
  // geometry, slot, dx, dy, right, top
  const cases = [
    [bc10, 0, 0, 0, 15, 11],
    [bc10, 1, 0, 0, 110, 11],
    [bc10, 2, 0, 0, 15, 66],
    [bc10, 9, 0, 0, 110, 231],
    [bc10, 0, 10, 0, 25, 11],
    [bc10, 3, -2, 1.5, 108, 67.5],
    [a65, 0, 0, 0, 4.65, 10.7],
    [a65, 4, 0, 0, 4.65 + 4 * 40.6, 10.7],
    [a65, 64, 0, 0, 4.65 + 4 * 40.6, 10.7 + 12 * 21.2],
    [a65, 7, 0.3, -0.2, 4.65 + 2 * 40.6 + 0.3, 10.7 + 21.2 - 0.2],
    [r24, 0, 0, 0, 15, 19],
    [r24, 3, 0, 0, 15 + 3 * 45, 19],
    [r24, 23, 0, 0, 150, 19 + 5 * 45],
    [a4, 0, -10, -10, -10, -10],
  ];
  for (const [g, s, dx, dy, right, top] of cases) {
    const p = Core.slot(g, s, dx, dy);
    near(p.right, right, `slot ${s} right`);
    near(p.top, top, `slot ${s} top`);
    assert.equal(p.w, g.w);
    assert.equal(p.h, g.h);
  }
  // r24 leaves 15 mm at the right and 20 at the left.
  const last = Core.slot(r24, 3, 0, 0);
  near(210 - (last.right + r24.w), 20, "left margin");
});

test("slot placement on a custom sheet with a fractional column count", () => {
  const g = Core.geom(onSheet("custom", { custom: { cols: 1.5, rows: 2, w: 50, h: 30, top: 5, side: 5, gx: 2, gy: 3 } }));
  assert.equal(g.cols, 2);
  assert.deepEqual(plain(Core.slot(g, 3, 0, 0)), { right: 57, top: 38, w: 50, h: 30 });
});

test("position text: two decimals for offsets, sizes as stored", () => {
  const g = Core.geom(onSheet("a65"));
  assert.equal(Core.slotStyle(g, 0, 0, 0), "right:4.65mm;top:10.70mm;width:38.1mm;height:21.2mm");
  assert.equal(Core.slotStyle(g, 6, 0, 0), "right:45.25mm;top:31.90mm;width:38.1mm;height:21.2mm");
  const a4 = Core.geom(onSheet("a4"));
  assert.equal(Core.slotStyle(a4, 0, 0, 0), "right:0.00mm;top:0.00mm;width:210mm;height:297mm");
});
