"use strict";
// A saved document that cannot be read: the editor saves nothing on its own,
// says so, and offers the newest daily backup that reads, or a fresh start;
// the damaged file is kept aside. The backup dialog restores any daily backup.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openEditor } = require("./fixtures/editor");
const { configDir, tmpDir } = require("./lib/host");

const doc = (names) => ({ v: 1, designs: names.map((n, i) => ({ id: "d" + i, kind: "card", name: n })), cur: "d0" });
const whole = JSON.stringify(doc(["שלי", "שני"]));
const backups = (home) => path.join(configDir(home), "backups");
const aside = (home) => fs.readdirSync(configDir(home)).filter((n) => n.startsWith("data-damaged-"));

function putBackups(home, days) {
  fs.mkdirSync(backups(home), { recursive: true });
  for (const [day, text] of days) fs.writeFileSync(path.join(backups(home), `data-${day}.json`), text);
}

test("a damaged data.json: nothing saved on its own, the newest readable daily backup offered, or a fresh start", async (t) => {
  const cases = [
    { name: "its last byte cut off, with backups", damaged: whole.slice(0, -1),
      days: [["2031-01-03", "{broken"], ["2031-01-02", JSON.stringify(doc(["מגיבוי", "ב", "ג"]))], ["2031-01-01", JSON.stringify(doc(["ישן"]))]],
      choose: "#askYes", offered: /האחרון \(היום \d\d:\d\d, 3 עיצובים\)/, want: ["מגיבוי", "ב", "ג"] },
    { name: "with backups, starting fresh", damaged: "\u0000\u0001garbage",
      days: [["2031-01-02", JSON.stringify(doc(["מגיבוי"]))]], choose: "#askAlt", offered: /\(היום \d\d:\d\d, עיצוב אחד\)/, want: [] },
    { name: "no backup at all", damaged: "{", days: [], choose: "#askYes", offered: /אין גיבוי יומי/, want: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const home = tmpDir("pelmora-dmg-");
      putBackups(home, c.days);
      const ed = await openEditor({ home, data: c.damaged });
      try {
        const { page } = ed;
        await page.waitForSelector("#askDlg:not([hidden])");
        assert.match(await page.textContent("#askTitle"), /לא הצלחנו לפתוח את העבודה השמורה/);
        assert.match(await page.textContent("#askText"), c.offered);
        // Time enough for any save on its own: none comes, the damaged file is as it was.
        await page.waitForTimeout(3000);
        assert.equal(ed.saves.length, 0);
        assert.equal(fs.readFileSync(ed.dataPath, "utf8"), c.damaged);
        await page.click(c.choose);
        const saved = await ed.waitSaved((d) => Array.isArray(d.designs));
        const names = saved.designs.map((d) => d.name);
        if (c.want.length) assert.deepEqual(names, c.want);
        else assert.ok(!names.includes("מגיבוי"), "started fresh: " + names.join(","));
        assert.equal(aside(home).length, 1, "the damaged file is kept aside");
        assert.equal(fs.readFileSync(path.join(configDir(home), aside(home)[0]), "utf8"), c.damaged);
        assert.deepEqual(ed.errors, []);
      } finally {
        await ed.close();
      }
    });
  }
});

test("the backup dialog lists the daily backups with their designs and restores one after the question", async () => {
  const home = tmpDir("pelmora-dmg-");
  putBackups(home, [["2031-01-02", JSON.stringify(doc(["א", "ב"]))], ["2031-01-01", JSON.stringify(doc(["ישן"]))], ["2031-01-03", "not json"]]);
  const ed = await openEditor({ home, data: doc(["עכשיו"]) });
  try {
    const { page } = ed;
    await page.click("#bkBtn");
    await page.waitForFunction(() => document.querySelectorAll("#bkDays > li").length === 2);
    const items = await page.$$eval("#bkDays summary", (s) => s.map((l) => l.textContent.replace(/\d\d:\d\d/, "HH:MM")));
    assert.deepEqual(items, ["📅 היום HH:MM · 2 עיצובים", "📅 היום HH:MM · עיצוב אחד"]);
    await page.click("#bkDays > li:nth-child(2) summary");
    await page.click("#bkDays > li:nth-child(2) details > .btn");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.match(await page.textContent("#askText"), /יוחלף במה שבגיבוי \(עיצוב אחד\)/);
    await page.click("#askYes");
    const saved = await ed.waitSaved((d) => d.designs.length === 1 && d.designs[0].name === "ישן");
    assert.equal(saved.designs[0].name, "ישן");
  } finally {
    await ed.close();
  }
});
