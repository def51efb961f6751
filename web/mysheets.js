// The user's own sheets: measures kept under a name in the preferences (the host's
// /api/sheet), for any design. A design on one of them holds its measures as its own sheet
// ("custom"), so it prints the same whatever becomes of the name; the window knows the
// sheet by those measures.
import Base from "./base.js";
import Core from "./core.js";

var list = [];

// The sheets as the host keeps them, each as a design's own sheet with its name.
function mine() {
  return list;
}
function setMine(sheets) {
  list = (Array.isArray(sheets) ? sheets : []).filter(function (s) {
    return s && typeof s.name === "string" && s.name.trim() !== "";
  });
}

var MEASURES = ["cols", "rows", "w", "h", "top", "side", "gx", "gy"];

// A design's own sheet as a record to keep: its measures as the design bounds them.
function recordOf(custom, name) {
  var c = Core.design({ sheet: "custom", custom: custom }).custom, r = { name: Core.clean(name, 50) };
  MEASURES.forEach(function (k) { r[k] = c[k]; });
  r.round = !!c.round;
  return r;
}

// A kept sheet as a design's own sheet (its measures without the name).
function measuresOf(rec) {
  var r = recordOf(rec, "");
  delete r.name;
  return r;
}

// The place in the list of the sheet a design is on, or -1: a design on its own sheet with
// the measures of a kept one.
function mineOf(d) {
  if (!d || d.sheet !== "custom") return -1;
  var c = recordOf(d.custom, "");
  for (var i = 0; i < list.length; i++) {
    var s = recordOf(list[i], "");
    if (MEASURES.every(function (k) { return s[k] === c[k]; }) && s.round === c.round) return i;
  }
  return -1;
}

// The caption of the sheet a design is on: one of the user's by its name, else the
// sheet's own (ready or of the catalogue).
function sheetCaption(d) {
  var i = mineOf(d);
  if (i >= 0) return list[i].name;
  var s = Core.sheetOf(d.sheet);
  return s ? s.name : "";
}

// Asks the host to change the kept sheets; resolves the list it keeps now.
function change(body) {
  return Base.api("/api/sheet", body).then(function (r) {
    setMine(r && r.sheets);
    return list;
  });
}
// Keeps a sheet under its name (replacing one of that name).
function keep(rec) {
  return change({ sheet: rec });
}
function drop(name) {
  return change({ remove: name });
}

export { mine, setMine, recordOf, measuresOf, mineOf, sheetCaption, keep, drop };
