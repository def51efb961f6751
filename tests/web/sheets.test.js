// The sheet catalogue, the geometry record, the fit test and slot placement.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore, plain } = require("./load.js");

const Core = loadCore();
const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} != ${b}`);

const onSheet = (sheet, more) => Core.design(Object.assign({ sheet }, more));
const READY = Object.keys(Core.SHEETS).filter((k) => k !== "custom");
// The makers' sheets by code: held to every rule of the ready ones.
const CATALOG = Object.keys(Core.CATALOG);
const ALL = READY.concat(CATALOG);

// The labels of a full first page as the kit composes them: [right, top, width, height] in mm
// (the markup gives left, top, width and height in CSS pixels, on a grid of an eighth of a pixel).
function boxes(key) {
  const first = Core.kitParts({ design: { sheet: key } }).body.split('<div class="pg">')[1];
  return [...first.matchAll(/<div class="lb [^"]*" style="left:([-\d.]+)px;top:([-\d.]+)px;width:([\d.]+)px;height:([\d.]+)px/g)]
    .map((m) => m.slice(1).map((px) => (Number(px) * 25.4) / 96))
    .map(([left, top, w, h]) => [210 - left - w, top, w, h]);
}
const EPS = 1e-6;
// Half a step of that grid: how far a label's edge may lie from its exact place (mm).
const GRID = 25.4 / 768 / 2;

test("the picker offers the ready sheets, each under a name of its own, and the user's own measures last", () => {
  const keys = Object.keys(Core.SHEETS);
  assert.equal(keys[keys.length - 1], "custom");
  assert.equal(Core.SHEETS.custom.name, "מידות משלי");
  assert.ok(READY.length >= 10, READY.join());
  const names = keys.map((k) => Core.SHEETS[k].name);
  assert.equal(new Set(names).size, names.length, "names differ");
  for (const n of names) assert.ok(typeof n === "string" && n.trim() !== "", n);
  // Documents saved by earlier versions name these sheets: each still opens on its sheet.
  for (const key of ["bc10", "a21", "a24", "a14", "a8", "a10", "a40", "a65", "r24", "r35", "a4", "a2", "custom"]) {
    assert.equal(onSheet(key).sheet, key, key);
  }
});

test("each sheet's name tells what its page prints: how many labels, of what size, round or not", () => {
  for (const key of ALL) {
    const name = Core.sheetOf(key).name;
    const count = /(\d+) בדף/.exec(name);
    const rect = /\((\d+(?:\.\d+)?)×(\d+(?:\.\d+)?)\)/.exec(name);
    const circle = /\((\d+(?:\.\d+)?) מ״מ\)/.exec(name);
    assert.ok(rect || circle, `${key}: ${name}`);
    const [w, h] = rect ? [Number(rect[1]), Number(rect[2])] : [Number(circle[1]), Number(circle[1])];
    const labels = boxes(key);
    assert.equal(labels.length, count ? Number(count[1]) : 1, `${key}: ${name}`);
    for (const [, , bw, bh] of labels) {
      assert.ok(Math.abs(bw - w) <= 2 * GRID + EPS && Math.abs(bh - h) <= 2 * GRID + EPS, `${key}: ${name}: ${bw} x ${bh}`);
    }
    assert.equal(Core.geom(onSheet(key)).round, !!circle && /עגולות/.test(name), key);
    // What comes after the kind of sheet names the count and the size (the new-design dialog shows it).
    assert.match(name.split(" · ").slice(1).join(" · ") || name, /\(/, key);
  }
});

test("every sheet's labels lie on the A4 page without touching each other, and the sheet passes the fit test", () => {
  assert.ok(CATALOG.length > 300, String(CATALOG.length));
  for (const key of ALL) {
    const labels = boxes(key);
    for (const [right, top, w, h] of labels) {
      assert.ok(right >= -GRID && right + w <= 210.5 + GRID, `${key}: across ${right} + ${w}`);
      assert.ok(top >= -EPS && top + h <= 297.5 + GRID, `${key}: down ${top} + ${h}`);
    }
    for (let i = 0; i < labels.length; i++) {
      for (let j = i + 1; j < labels.length; j++) {
        const [a, b] = [labels[i], labels[j]];
        const apart = a[0] + a[2] <= b[0] + EPS || b[0] + b[2] <= a[0] + EPS || a[1] + a[3] <= b[1] + EPS || b[1] + b[3] <= a[1] + EPS;
        assert.ok(apart, `${key}: labels ${i} and ${j} overlap`);
      }
    }
    assert.equal(Core.fits(Core.geom(onSheet(key))), true, key);
  }
});

test("the credit line is printed where a sheet leaves 5 mm under its labels", () => {
  const withCredit = [];
  for (const key of ALL) {
    const below = 297 - Math.max(...boxes(key).map(([, top, , h]) => top + h));
    const credit = Core.kitParts({ design: { sheet: key } }).body.includes(Core.esc(Core.CREDIT));
    assert.equal(credit, below >= 5 - GRID, `${key}: ${below.toFixed(2)} mm below`);
    if (credit) withCredit.push(key);
  }
  // Business cards leave room: the line is there on the sheet most users print.
  assert.ok(withCredit.includes("bc10"), withCredit.join());
});

test("a design keeps a sheet of the makers' catalogue by its key, and prints it by its measures", () => {
  const key = CATALOG.find((k) => Core.CATALOG[k].codes.includes("Herma 4677"));
  assert.ok(key, "Herma 4677 is in the catalogue");
  const d = onSheet(key, { kind: "product" });
  assert.equal(d.sheet, key);
  assert.equal(Core.design(JSON.parse(JSON.stringify(d))).sheet, key, "saved and read again");
  const s = Core.CATALOG[key];
  assert.deepEqual(plain(Core.geom(d)), { cols: s.cols, rows: s.rows, w: s.w, h: s.h, top: s.top, side: s.side, gx: s.gapX, gy: s.gapY, round: false });
  assert.equal(s.name, "מדבקות · 21 בדף (63.5×38.1) · Herma 4103");
  // Keys that name no sheet, of either table, take the kind's sheet.
  for (const bad of ["g-no-such-sheet", "G-HERMA-4103", "codes", "toString", 7]) assert.equal(onSheet(bad, { kind: "jar" }).sheet, "r24", String(bad));
  // The calibration page names the sheet it is for.
  assert.ok(Core.kitParts({ design: d, calib: true }).body.includes(Core.esc(s.name)));
});

test("each ready sheet lists the makers' codes of the sheets it is, and no code is in two places", () => {
  assert.ok(Core.SHEETS.a8.codes.includes("Avery L7165"), Core.SHEETS.a8.codes.join());
  assert.deepEqual(Core.SHEETS.custom.codes, []);
  const seen = new Map();
  for (const key of ALL) {
    for (const code of Core.sheetOf(key).codes) {
      assert.match(code, /^\S.* \S+$/, `${key}: "${code}" is a maker and a code`);
      assert.ok(!seen.has(code), `${code} in ${key} and ${seen.get(code)}`);
      seen.set(code, key);
    }
  }
  assert.ok(seen.size > 800, String(seen.size));
  for (const key of CATALOG) assert.ok(!Object.prototype.hasOwnProperty.call(Core.SHEETS, key), key);
});

test("geometry of the custom sheet is the design's own record", () => {
  const custom = { cols: 3, rows: 4, w: 50.5, h: 40, top: 12, side: 7, gx: 2, gy: 1.5, round: true };
  assert.deepEqual(plain(Core.geom(onSheet("custom", { custom }))), custom);
  // The default custom sheet: 2 x 5 of 85 x 55, margins 10, gaps 5: 305 tall, too tall.
  const g = Core.geom(onSheet("custom"));
  assert.deepEqual(plain(g), { cols: 2, rows: 5, w: 85, h: 55, top: 10, side: 10, gx: 5, gy: 5, round: false });
  const last = Core.slot(g, g.cols * g.rows - 1);
  assert.equal(last.top + last.h, 305);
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
    // Across, the grid counts from the right edge to its leftmost label: a left margin
    // narrower than the right one fits as long as the labels stay on the page.
    [{ side: 10, w: 200.5 }, true],
    [{ side: 10, w: 200.6 }, false],
    [{ cols: 2, side: 7.2, w: 99.1, gx: 5.1 }, true], // 210.5
    [{ cols: 2, side: 7.2, w: 99.1, gx: 5.2 }, false],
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

test("position text: CSS pixels from the left edge, each edge at the nearest eighth of a pixel", () => {
  const g = Core.geom(onSheet("a65"));
  assert.equal(Core.slotStyle(g, 0, 0, 0), "left:632.125px;top:40.5px;width:144px;height:80.125px");
  assert.equal(Core.slotStyle(g, 6, 0, 0), "left:478.625px;top:120.625px;width:144px;height:80.125px");
  const a4 = Core.geom(onSheet("a4"));
  assert.equal(Core.slotStyle(a4, 0, 0, 0), "left:0px;top:0px;width:793.75px;height:1122.5px");
  // Every edge of every slot, also moved by calibration, within half a step of its place.
  const px = (mm) => (mm * 96) / 25.4;
  for (const [sheet, dx, dy] of [["a65", 0, 0], ["bc10", 2, -1.25], ["r24", -0.3, 0.77], ["a21", 0.01, -0.01]]) {
    const gs = Core.geom(onSheet(sheet));
    for (let i = 0; i < gs.cols * gs.rows; i++) {
      const p = Core.slot(gs, i, dx, dy);
      const [l, t, w, h] = /left:(.+)px;top:(.+)px;width:(.+)px;height:(.+)px/.exec(Core.slotStyle(gs, i, dx, dy)).slice(1).map(Number);
      const edges = [[l, 210 - p.right - p.w], [l + w, 210 - p.right], [t, p.top], [t + h, p.top + p.h]];
      for (const [got, want] of edges) {
        assert.ok(Number.isInteger(got * 8) && Math.abs(got - px(want)) <= 1 / 16 + 1e-9, `${sheet} ${i}: ${got} for ${want} mm`);
      }
    }
  }
});
