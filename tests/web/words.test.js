// Counted nouns agree with their count; moments read as today, yesterday or a date.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");

const load = () => import("../../web/words.js");

test("a counted noun agrees with its count and gender", async () => {
  const { counted } = await load();
  const cases = [
    [1, "design", "עיצוב אחד"], [2, "design", "2 עיצובים"], [0, "design", "0 עיצובים"], [80, "design", "80 עיצובים"],
    [1, "label", "מדבקה אחת"], [21, "label", "21 מדבקות"], [1, "row", "שורה אחת"], [50000, "row", "50,000 שורות"],
    [1, "page", "דף אחד"], [3, "page", "3 דפים"], [1, "sheet", "גיליון אחד"], [1, "character", "תו אחד"],
  ];
  for (const [n, noun, want] of cases) assert.equal(counted(n, noun), want, `${n} ${noun}`);
});

test("a moment reads as today or yesterday with its time, else as day/month/year", async () => {
  const { when } = await load();
  const at = (y, m, d, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
  const now = at(2027, 1, 1, 10, 30);
  const cases = [
    [at(2027, 1, 1, 9, 14), "היום 09:14"],
    [at(2027, 1, 1, 0, 0), "היום 00:00"],
    [at(2026, 12, 31, 23, 59), "אתמול 23:59"],
    [at(2026, 12, 31, 0, 5), "אתמול 00:05"],
    [at(2026, 12, 30, 23, 59), "30/12/2026 23:59"],
    [at(2026, 3, 5, 7, 0), "05/03/2026 07:00"],
    // A clock set wrong may give a moment after now: it is still named by its day.
    [at(2027, 1, 2, 8, 0), "02/01/2027 08:00"],
  ];
  for (const [t, want] of cases) assert.equal(when(t, now), want, new Date(t).toString());
  // Yesterday across a month's end and a leap day.
  assert.equal(when(at(2028, 2, 29, 12), at(2028, 3, 1, 8)), "אתמול 12:00");
});
