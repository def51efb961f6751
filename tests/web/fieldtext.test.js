// What a text field keeps of a text too long for it, and the list as its text box shows it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadCore } = require("./load.js");

const Core = loadCore();

test("a text too long for its field is cut before the word the limit would split", () => {
  const cases = [
    ["short", 10, "short"],
    ["אחת שתיים שלוש", 9, "אחת שתיים"],      // the limit falls right after a word
    ["אחת שתיים שלוש", 11, "אחת שתיים"],     // inside "שלוש": back to the blank before it
    ["אחת שתיים שלוש", 5, "אחת"],
    ["מילהאחתארוכהמאוד", 6, "מילהאח"],         // one long word: cut where the limit is
    ["abc    def", 5, "abc"],                 // blanks at the end of what is kept go
    ["a\nbb ccc", 6, "a\nbb"],
    ["אבג 👩‍🍳👩‍🍳", 9, "אבג"],                  // never inside a cluster
  ];
  for (const [s, max, want] of cases) {
    const got = Core.cutWord(s, max);
    assert.equal(got, want, `${JSON.stringify(s)} at ${max}`);
    assert.ok(got.length <= max);
  }
});

test("the text box shows phone numbers and addresses isolated, and reads back without the marks", () => {
  const cases = [
    ["משה\t+972-54-7654321", "משה\t\u2066+972-54-7654321\u2069"],
    ["דנה, (03) 765-4321, רחוב 12", "דנה, \u2066(03) 765-4321\u2069, רחוב 12"],
    ["info@example.co.il · www.example.com", "\u2066info@example.co.il\u2069 · \u2066www.example.com\u2069"],
    // A house number or a weight is left to the line.
    ["רחוב הרצל 12, 250 גרם", "רחוב הרצל 12, 250 גרם"],
    ["", ""],
  ];
  for (const [list, shown] of cases) {
    assert.equal(Core.isolated(list), shown, list);
    assert.equal(Core.unisolated(shown), list, list);
  }
});
