"use strict";
// gLabels' batch tool on the same sheet and list as a Pelmora job, for the benchmarks that
// compare the two: a gLabels document for a sheet of SHEETS with text objects, and a timed run.
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");

const pt = (mm) => (mm * 72 / 25.4).toFixed(3) + "pt";

// One text object: {x, y, w, h} in mm on the label, justify ("Right", "Center"), the span's
// colour (0xRRGGBBAA), size in pt, weight ("Bold", "Regular") and content (the merge field
// of that number, or a fixed text).
function textObject(o) {
  const m = 'a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"';
  const content = typeof o.field === "number" ? `<Field name="${o.field}"/>` : o.text;
  return `    <Object-text x="${pt(o.x)}" y="${pt(o.y)}" w="${pt(o.w)}" h="${pt(o.h)}" justify="${o.justify}" valign="Top" auto_shrink="False" ${m}>
      <Span color="${o.color}" font_family="Liberation Sans" font_size="${o.size}" font_weight="${o.weight}" font_italic="False" line_spacing="1">${content}</Span>
    </Object-text>
`;
}

// The document: the sheet's geometry in millimetres, the objects, the list as a CSV merge
// source whose columns the fields number from 1.
function glabelsDocument(sheet, objects, csv) {
  const s = sheet;
  return `<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Bench" part="bench" size="A4" description="${s.cols * s.rows} in a sheet">
    <Meta category="label"/>
    <Label-rectangle id="0" width="${pt(s.w)}" height="${pt(s.h)}" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="${pt(1)}"/>
      <Layout nx="${s.cols}" ny="${s.rows}" x0="${pt(s.side)}" y0="${pt(s.top)}" dx="${pt(s.w + s.gapX)}" dy="${pt(s.h + s.gapY)}"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
${objects.map(textObject).join("")}  </Objects>
  <Merge type="Text/Comma" src="${csv}"/>
</Glabels-document>
`;
}

// Writes the list and the document into `work` and runs the batch tool `runs` times (each
// a process of its own, so none is a warm-up): {ms (median), file, kb, pages}.
function glabelsBatch(work, sheet, objects, rows, runs) {
  const csv = path.join(work, "list.csv");
  fs.writeFileSync(csv, rows.map((r) => r.join(",")).join("\n") + "\n");
  const doc = path.join(work, "labels.glabels");
  fs.writeFileSync(doc, glabelsDocument(sheet, objects, csv));
  const home = path.join(work, "home");
  fs.mkdirSync(home, { recursive: true });
  const out = path.join(work, "glabels.pdf");
  const times = [];
  for (let i = 0; i < runs; i++) {
    fs.rmSync(out, { force: true });
    const t = process.hrtime.bigint();
    const r = spawnSync("glabels-3-batch", ["-o", out, doc], { stdio: "pipe", env: { ...process.env, HOME: home } });
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
    if (r.status !== 0 || !fs.existsSync(out)) throw new Error("glabels-3-batch: " + r.stderr);
  }
  const ms = times.slice().sort((a, b) => a - b)[Math.floor(times.length / 2)];
  return { ms, file: out, kb: fs.statSync(out).size / 1024, pages: pdfPages(out) };
}

function pdfPages(file) {
  return Number(/^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);
}

module.exports = { glabelsBatch, pdfPages };
