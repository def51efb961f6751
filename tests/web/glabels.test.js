// gLabels template files read into sheets: units, shapes, grids, equivalents, and what is
// left out with its reason.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");

const load = () => import("../../web/glabels.js");

const FILE = `<?xml version="1.0"?>
<!-- a comment with <Template brand="X" part="0"/> inside it -->
<Glabels-templates xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Maker" part="R-21" size="A4" _description="Address &amp; mail">
    <Meta category="label"/>
    <Label-rectangle id="0" width="63.5mm" height="38.1mm" round="2mm">
      <Markup-margin size="1mm"/>
      <Layout nx="3" ny="7" x0="7.2mm" y0="15.15mm" dx="66mm" dy="38.1mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Maker" part="R-21b" equiv="R-21"/>
  <Template brand="Maker" part="IN" size="Other" width="8.2677in" height="11.6929in">
    <Label-rectangle id="0" width="2in" height="1in">
      <Layout nx="2" ny="1" x0="1in" y0="0.5in" dx="2.5in" dy="0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Maker" part="PT" size="A4">
    <Label-round id="0" radius="72">
      <Layout nx="1" ny="2" x0="36" y0="36" dx="0" dy="180"/>
    </Label-round>
  </Template>
  <Template brand="Maker" part="LETTER" size="US-Letter">
    <Label-rectangle id="0" width="2in" height="1in"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-rectangle>
  </Template>
  <Template brand="Maker" part="OVAL" size="A4">
    <Label-ellipse id="0" width="60mm" height="40mm"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-ellipse>
  </Template>
  <Template brand="Maker" part="TWO-GRIDS" size="A4">
    <Label-rectangle id="0" width="50mm" height="20mm">
      <Layout nx="2" ny="5" x0="10mm" y0="10mm" dx="60mm" dy="25mm"/>
      <Layout nx="2" ny="5" x0="40mm" y0="150mm" dx="60mm" dy="25mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Maker" part="OVERLAP" size="A4">
    <Label-rectangle id="0" width="50mm" height="20mm"><Layout nx="3" ny="1" x0="0" y0="0" dx="40mm" dy="0"/></Label-rectangle>
  </Template>
  <Template brand="Maker" part="NO-SUCH" equiv="MISSING"/>
</Glabels-templates>
`;

test("a template file reads as sheets in our measures, each edge measured from the page's right and top", async () => {
  const { readTemplates } = await load();
  const read = readTemplates(FILE);
  const by = Object.fromEntries(read.map((r) => [r.code, r]));
  assert.deepEqual(read.map((r) => r.code), ["R-21", "R-21b", "IN", "PT", "LETTER", "OVAL", "TWO-GRIDS", "OVERLAP", "NO-SUCH"]);
  // 210 - 7.2 - 2 x 66 - 63.5 = 7.3 mm from the right edge to the first column.
  assert.deepEqual(by["R-21"].geometry, { cols: 3, rows: 7, w: 63.5, h: 38.1, top: 15.15, side: 7.3, gapX: 2.5, gapY: 0, round: 0 });
  assert.equal(by["R-21"].maker, "Maker");
  // An equivalent sheet has the measures of the one it names.
  assert.deepEqual(by["R-21b"].geometry, by["R-21"].geometry);
  // Inches, on a page given by its size: 2 x 1 in labels, a 0.5 in gap, 1 in from the left.
  assert.deepEqual(by.IN.geometry, { cols: 2, rows: 1, w: 50.8, h: 25.4, top: 12.7, side: 210 - 25.4 - 63.5 - 50.8, gapX: 12.7, gapY: 0, round: 0 });
  // A bare number is in points: circles of 2 in, one column, 2.5 in apart.
  assert.deepEqual(by.PT.geometry, { cols: 1, rows: 2, w: 50.8, h: 50.8, top: 12.7, side: 210 - 12.7 - 50.8, gapX: 0, gapY: 12.7, round: 1 });
  // What our page cannot print says why.
  const left = Object.fromEntries(read.filter((r) => r.left).map((r) => [r.code, r.left]));
  assert.deepEqual(left, { LETTER: "page", OVAL: "shape", "TWO-GRIDS": "grid", OVERLAP: "grid", "NO-SUCH": "equiv" });
});

test("one template alone, as gLabels saves a user's own sheet, reads too", async () => {
  const { readTemplates } = await load();
  const one = `<?xml version="1.0"?>\n<Template brand="Print shop" part='own 1' size="A4">
    <Label-rectangle id="0" width="70mm" height="37mm"><Layout nx="3" ny="8" x0="0mm" y0="0.5mm" dx="70mm" dy="37mm"/></Label-rectangle>
  </Template>`;
  const [r] = readTemplates(one);
  assert.equal(r.maker, "Print shop");
  assert.equal(r.code, "own 1");
  assert.deepEqual(r.geometry, { cols: 3, rows: 8, w: 70, h: 37, top: 0.5, side: 0, gapX: 0, gapY: 0, round: 0 });
});

test("markup that is not a template file reads as nothing", async () => {
  const { readTemplates, parseXml } = await load();
  for (const text of ["", "not xml", "<Glabels-templates><Template></Glabels-templates>", "<a></b>", "<html><body></body></html>",
    "<Glabels-templates>", "<Glabels-templates/><Glabels-templates/>"]) {
    assert.equal(readTemplates(text), null, JSON.stringify(text));
  }
  assert.deepEqual(readTemplates("<Glabels-templates/>"), []);
  assert.equal(parseXml("<a x='1' y=\"&lt;&#x5D0;&#1488;\"/>").children[0].attrs.y, "<אא");
});

test("lengths carry their unit; a bare number is in points", async () => {
  const { length } = await load();
  const cases = [["10mm", 10], ["1cm", 10], ["1in", 25.4], ["72", 25.4], ["72pt", 25.4], ["6pc", 25.4], [" 2.5 mm ", 2.5],
    [".5in", 12.7], ["1e1mm", 10]];
  for (const [text, mm] of cases) assert.ok(Math.abs(length(text) - mm) < 1e-9, text);
  for (const bad of ["", "mm", "10 furlongs", null, "1,5mm"]) assert.ok(Number.isNaN(length(bad)), String(bad));
});
