// Changes the list pane's table makes to a merge list's text, read back as Core reads the
// list: one cell of a row, rows taken out, rows put in.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { page } = require("./fakes.js");

const { ctx } = page(["core.js", "listedit.js"]);
const { ListEdit, Core } = ctx;
const rows = (list) => JSON.parse(JSON.stringify(Core.listView({ list }).rows.map((r) => [r.line, ...r])));

test("setCell changes one cell and leaves the other cells and lines as they were", () => {
  const cases = [
    // [list, line, column, value, list after]
    ["א\tב\tג\nד\tה", 1, 1, "חדש", "א\tחדש\tג\nד\tה"],
    ["א\tב\tג\nד\tה", 2, 0, "ראשון", "א\tב\tג\nראשון\tה"],
    // Past the row's last cell: the cells between stay empty.
    ["א\tב", 1, 3, "ד", "א\tב\t\tד"],
    // A row typed with commas is written back between tabs, its cells the same.
    ["משה כהן, רחוב הרצל 5; תל אביב\nיוסי", 1, 2, "חיפה", "משה כהן\tרחוב הרצל 5\tחיפה\nיוסי"],
    // Tabs and line breaks typed into a cell would make new cells or rows: they become spaces.
    ["א\tב", 1, 0, "שורה\tעם\nמעבר", "שורה עם מעבר\tב"],
    // An emptied cell stays, empty (the label prints nothing there, not the design's text);
    // a cell past the row's end that is left empty is not added.
    ["א\tב\tג", 1, 2, "", "א\tב\t"],
    ["א\tב\tג", 1, 1, "", "א\t\tג"],
    ["א\tב", 1, 4, "", "א\tב"],
    // Lines around blank lines keep their numbers; CR LF line ends stay on other lines.
    ["א\r\n\r\nב\tג\r\nד", 3, 1, "ז", "א\r\n\r\nב\tז\nד"],
    // A line past the end becomes a row at the end.
    ["א", 5, 1, "ב", "א\n\tב"],
    ["", 1, 0, "ראשון", "ראשון"],
  ];
  for (const [list, line, col, value, want] of cases) {
    assert.equal(ListEdit.setCell(list, line, col, value), want, JSON.stringify([list, line, col, value]));
  }
});

test("removeLines takes out whole lines by number; the rows after them keep their order", () => {
  const cases = [
    ["א\nב\nג", [2], "א\nג"],
    ["א\nב\nג", [3, 1], "ב"],
    ["א\nב\nג", [1, 2, 3], ""],
    ["א\nב\n", [2], "א\n"],
    ["א\nב", [7], "א\nב"],
  ];
  for (const [list, lines, want] of cases) assert.equal(ListEdit.removeLines(list, lines), want, JSON.stringify([list, lines]));
});

test("insertRows puts rows in after a line, at the start or at the end, and names the first one's line", () => {
  const cases = [
    // [list, after, rows, list after, first line put in]
    ["א\nב", 1, [["ג", "ד"]], "א\nג\tד\nב", 2],
    ["א\nב", 0, [["ג"], ["ד"]], "ג\nד\nא\nב", 1],
    ["א\nב", Infinity, [["ג"]], "א\nב\nג", 3],
    // A last line feed stays last.
    ["א\nב\n", Infinity, [["ג"]], "א\nב\nג\n", 3],
    ["", 4, [["א", "ב"]], "א\tב", 1],
    // Cells with tabs or line breaks stay one cell.
    ["א", 1, [["ב\tג\nד"]], "א\nב ג ד", 2],
  ];
  for (const [list, after, add, want, first] of cases) {
    const r = ListEdit.insertRows(list, after, add);
    assert.deepEqual([r.text, r.first], [want, first], JSON.stringify([list, after, add]));
  }
});

test("a list of 50,000 rows changed in its middle reads back with only that row changed", () => {
  const list = Array.from({ length: 50000 }, (_, i) => `שם ${i + 1}\tרחוב ${i + 1}\tעיר`).join("\n");
  const edited = ListEdit.setCell(list, 25000, 2, "חיפה");
  const before = rows(list), after = rows(edited);
  assert.equal(after.length, 50000);
  assert.deepEqual(after[24999], [25000, "שם 25000", "רחוב 25000", "חיפה"]);
  assert.deepEqual(after.slice(0, 24999), before.slice(0, 24999));
  assert.deepEqual(after.slice(25000), before.slice(25000));
  const fewer = rows(ListEdit.removeLines(edited, [1, 50000]));
  assert.deepEqual([fewer.length, fewer[0][1], fewer.at(-1)[1]], [49998, "שם 2", "שם 49999"]);
});
