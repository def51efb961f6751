"use strict";
// The program ended under an open window and another account's program took its
// address: the window sends it nothing of the document, says so, keeps the typing, and
// gives it to the user's own program once that runs again.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { openEditor, editorPage, designOf, docOf, tmpDir } = require("./fixtures/editor");
const { startHost, portFree, launchProfile, PORT } = require("./lib/host");
const { ensureUser } = require("./lib/accounts");

const OTHER = "pelmora-b";
const IMPOSTOR = "תוכנה אחרת עונה בכתובת של Pelmora, ולכן החלון לא שולח אליה דבר. מה שכתבתם שמור בחלון הזה, ויישמר כשהתוכנה שלכם תיפתח שוב.";
const BACK = "✓ התוכנה חזרה, והעבודה נשמרה.";

// Another account's program on the address: it records every request whole, answers the
// main page with a token of its own, a proof of nothing, and "saved" to the rest.
function impostor(log, page = '<script>var TOKEN = "' + "f".repeat(48) + '";</script>') {
  const script = `
    const http = require("node:http"), fs = require("node:fs");
    http.createServer((req, res) => {
      let body = "";
      req.on("data", (c) => { body += c; });
      req.on("end", () => {
        fs.appendFileSync(process.argv[1], JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body }) + "\\n");
        if (req.url === "/") { res.setHeader("Content-Type", "text/html"); return res.end(${JSON.stringify(page)}); }
        res.setHeader("Content-Type", "application/json");
        if (req.url.startsWith("/prove")) return res.end(JSON.stringify({ token: "${"f".repeat(48)}", proof: "${"0".repeat(64)}" }));
        res.end('{"ok":true}');
      });
    }).listen(${PORT}, "127.0.0.1", () => process.stdout.write("listening\\n"));`;
  const proc = spawn("/usr/sbin/runuser", ["-u", OTHER, "--", process.execPath, "-e", script, log],
    { stdio: ["ignore", "pipe", "inherit"], detached: true });
  const stop = () => new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
    proc.once("exit", resolve);
    try { process.kill(-proc.pid, "SIGKILL"); } catch (_) { resolve(); }
  });
  const ready = new Promise((resolve, reject) => {
    proc.stdout.on("data", (c) => { if (String(c).includes("listening")) resolve(); });
    proc.on("exit", (code) => reject(new Error(`the other account's program ended (${code})`)));
  });
  return { proc, ready, stop };
}

// A title typed and saved (the window has the save's answer, so what it keeps from then
// on is against it), then the program killed and the other account's program started on
// its address; resolves that program.
async function savedThenTaken(ed, log, page) {
  const answered = ed.page.waitForResponse((r) => new URL(r.url()).pathname === "/api/data");
  await ed.page.locator("#fTitle").fill("נשמר");
  await ed.waitSaved((x) => x.designs[0].title === "נשמר");
  await answered;
  await ed.page.waitForTimeout(200);
  await ed.host.kill();
  await portFree(ed.host.port);
  const other = impostor(log, page);
  await other.ready;
  return other;
}

test("another account's program on the address after ours ended is sent nothing of the document; ours gets the typing when it runs again", async () => {
  ensureUser(OTHER);
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "לפני", sub: "" })]) });
  const dir = tmpDir("pelmora-impostor-");
  fs.chmodSync(dir, 0o777);
  const log = path.join(dir, "requests.log");
  let other = null, again = null;
  try {
    const { page } = ed;
    other = await savedThenTaken(ed, log);

    // Typing while the other program holds the address, with a save asked for at once too.
    await page.locator("#fTitle").fill("סוד של המשתמש");
    await page.locator("#fSub").fill("כתובת פרטית");
    // The window goes on asking for its program (every 3 s): given at least that long, and
    // however long a busy machine takes to say so, what the other program was sent
    // meanwhile is looked at first, then what the window said.
    await Promise.all([ed.waitToast(IMPOSTOR).catch(() => {}), page.waitForTimeout(4500)]);
    const toldUser = await page.locator("#toastText").textContent();
    const shown = !(await page.locator("#toast").isHidden());
    await other.stop();
    other = null;

    const asked = fs.readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const everything = JSON.stringify(asked);
    for (const secret of ["סוד של המשתמש", "כתובת פרטית", "נשמר", "designs"]) {
      assert.ok(!everything.includes(secret), `"${secret}" reached the other program: ${everything.slice(0, 400)}`);
    }
    assert.ok(asked.some((r) => r.url.startsWith("/prove?c=")), "the window asked for a proof");
    // Nothing but proofs asked and the window's heartbeat: no page loaded from it, no save.
    assert.ok(asked.every((r) => r.method === "GET" && (r.url === "/alive" || /^\/prove\?c=[0-9a-f]{32}$/.test(r.url))), everything.slice(0, 600));
    const challenges = asked.filter((r) => r.url.startsWith("/prove")).map((r) => r.url);
    assert.equal(new Set(challenges).size, challenges.length, "each proof a challenge of its own");
    assert.equal(ed.data().designs[0].title, "נשמר");
    assert.deepEqual({ shown, toldUser }, { shown: true, toldUser: IMPOSTOR });

    // The user's own program again: it proves itself and gets the typing.
    await portFree(PORT);
    again = await startHost({ home: ed.home });
    await ed.waitToast(BACK);
    await ed.waitSaved((x) => x.designs[0].title === "סוד של המשתמש" && x.designs[0].sub === "כתובת פרטית", 10000);
    assert.deepEqual(ed.errors, []);
  } finally {
    if (other) await other.stop();
    await ed.close();
    if (again) await again.stop();
  }
});

// Everything the browser keeps for the address, as any page served on it can read it:
// [[where, key, text], ...].
const everythingKept = (page) => page.evaluate(() => new Promise((resolve) => {
  const out = Object.keys(localStorage).map((k) => ["storage", k, localStorage.getItem(k)]);
  const r = indexedDB.open("pelmora-stash", 1);
  r.onupgradeneeded = () => r.result.createObjectStore("texts");
  r.onsuccess = () => {
    const st = r.result.transaction("texts").objectStore("texts");
    const ks = st.getAllKeys(), vs = st.getAll();
    vs.onsuccess = () => {
      ks.result.forEach((k, i) => out.push(["database", k, String(vs.result[i])]));
      r.result.close();
      resolve(out);
    };
  };
}));

test("what the window kept while the program was away reads as nothing to another page on the address; ours gets it back", async () => {
  ensureUser(OTHER);
  const profile = tmpDir("pelmora-profile-");
  const ed = await openEditor({ data: docOf([designOf({ id: "a", title: "לפני", sub: "" })]), profile });
  const dir = tmpDir("pelmora-impostor-");
  fs.chmodSync(dir, 0o777);
  let other = null, host = null, context = null;
  try {
    const { page } = ed;
    other = await savedThenTaken(ed, path.join(dir, "requests.log"), "<!doctype html><title>other</title>");
    await page.locator("#fTitle").fill("סוד של המשתמש");
    await ed.waitToast(IMPOSTOR);
    // The last typing right before the window closes.
    await page.locator("#fSub").fill("כתובת פרטית");
    await page.close({ runBeforeUnload: true });

    // A page the other program serves, in the same browser profile.
    const theirs = await ed.context.newPage();
    await theirs.goto(`http://127.0.0.1:${PORT}/`);
    const kept = await everythingKept(theirs);
    const stashed = kept.filter(([, k]) => k.startsWith("pelmora-stash-"));
    assert.ok(stashed.some(([w]) => w === "storage") && stashed.some(([w]) => w === "database"), JSON.stringify(kept).slice(0, 400));
    for (const [where, k, text] of stashed) assert.ok(text.startsWith("pelmora-sealed.1."), `${where} ${k}: ${text.slice(0, 200)}`);
    const all = JSON.stringify(kept);
    for (const secret of ["סוד של המשתמש", "כתובת פרטית", "נשמר", "title"]) {
      assert.ok(!all.includes(secret), `"${secret}" readable by another page: ${all.slice(0, 400)}`);
    }
    // That page puts records of its own there: one as an earlier version kept them, one
    // that looks sealed, and a sealed record changed.
    await theirs.evaluate(([sealed]) => {
      localStorage.setItem("pelmora-stash-planted", JSON.stringify({ v: 1, at: Date.now(), cur: "a", changes: [{ op: "set", id: "a", k: "title", v: "מזויף" }] }));
      localStorage.setItem("pelmora-stash-junk", "pelmora-sealed.1.AAAA.%%%%");
      localStorage.setItem("pelmora-stash-changed", sealed.slice(0, -8) + "AAAAAAAA");
    }, [stashed[0][2]]);
    await ed.browser.close();
    await other.stop();
    other = null;

    // The user's own program again, and its window on that profile.
    await portFree(PORT);
    host = await startHost({ home: ed.home });
    context = await launchProfile(profile, { viewport: { width: 1400, height: 900 } });
    const errors = [];
    const next = context.pages()[0] || await context.newPage();
    next.on("pageerror", (e) => errors.push(e.message));
    await editorPage(context, host, next);
    const d = await ed.waitSaved((x) => x.designs[0].sub === "כתובת פרטית", 10000);
    assert.equal(d.designs[0].title, "סוד של המשתמש");
    assert.equal(await next.locator("#fTitle").inputValue(), "סוד של המשתמש");
    assert.equal(await next.locator("#askDlg").isHidden(), true);
    // The records planted by the other page are not read, and stay where they were.
    const left = (await everythingKept(next)).map(([, k]) => k).filter((k) => k.startsWith("pelmora-stash-")).sort();
    assert.deepEqual(left, ["pelmora-stash-changed", "pelmora-stash-junk", "pelmora-stash-planted"]);
    assert.deepEqual(errors, []);
  } finally {
    if (other) await other.stop();
    if (context) await context.close().catch(() => {});
    await ed.close();
    if (host) await host.stop();
  }
});
