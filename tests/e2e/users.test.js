"use strict";
// Two real accounts on one computer: the host of one user never serves,
// obeys or opens windows for the processes of another, and keeps its files
// private. Needs root (useradd, setpriv, runuser), as every e2e file here.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, execFile, spawn } = require("node:child_process");
const { startHost, tmpDir, waitUntil, configDir, portFree, httpRequest, PORT } = require("./lib/host");
const { ensureUser } = require("./lib/accounts");

const A = "pelmora-a";
const B = "pelmora-b";


// A home folder that the user owns, for a host run as that user.
function homeOf(user) {
  const home = tmpDir("pelmora-home-");
  fs.chmodSync(home, 0o755);
  execFileSync("chown", [user, home]);
  return home;
}

// Runs HTTP requests as another user and resolves their {status, text} in order.
function requestsAs(user, port, requests) {
  const script = `
    const http = require("node:http");
    const reqs = JSON.parse(process.argv[1]);
    (async () => {
      const out = [];
      for (const r of reqs) {
        out.push(await new Promise((resolve) => {
          const q = http.request({ host: "127.0.0.1", port: ${port}, method: r.method || "GET", path: r.path,
            headers: Object.assign({ Host: "127.0.0.1:${port}" }, r.headers || {}), setHost: false, agent: false,
            localAddress: "127.0.0.2" }, (res) => {
            let text = ""; res.on("data", (c) => { text += c; }); res.on("end", () => resolve({ status: res.statusCode, text }));
          });
          q.on("error", (e) => resolve({ status: 0, text: String(e) }));
          q.end(r.body || undefined);
        }));
      }
      process.stdout.write(JSON.stringify(out));
    })();`;
  return new Promise((resolve, reject) => {
    execFile("/usr/sbin/runuser", ["-u", user, "--", process.execPath, "-e", script, JSON.stringify(requests)],
      { timeout: 20000 }, (err, stdout, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(JSON.parse(stdout))));
  });
}

// A host run as that user. Only that user's processes may talk to it, so it is
// waited for (and its token read) through one of them.
async function hostOf(user, opts = {}) {
  const host = await startHost(Object.assign({ user, home: homeOf(user), wait: false }, opts));
  await waitUntil(async () => {
    if (!host.alive()) throw new Error("host exited: " + host.stderr());
    const [r] = await requestsAs(user, host.port, [{ path: "/" }]);
    const m = /var TOKEN = "([0-9a-f]+)"/.exec(r.text);
    if (m) host.token = m[1];
    return Boolean(m);
  }, { timeout: 15000, every: 200 });
  return host;
}

const modeOf = (p) => fs.statSync(p).mode & 0o777;
const windowPort = (launch) => Number((/http:\/\/127\.0\.0\.1:(\d+)\//.exec(launch.args.join(" ")) || [])[1]);

test.before(() => {
  ensureUser(A);
  ensureUser(B);
});

test("another user's requests are refused on every path, token or not, before any route", async () => {
  const host = await hostOf(A);
  try {
    const tok = { "X-Token": host.token };
    const cases = [
      { path: "/" },
      { path: "/kit?job=0123456789abcdef0123" },
      { path: "/alive" },
      { path: "/gosite" },
      { path: "/api/state", headers: tok },
      { path: "/api/data", method: "POST", headers: tok, body: '{"v":1,"designs":[],"cur":0}' },
      { path: "/api/link", method: "POST", headers: tok, body: '{"url":"https://example.com/"}' },
      { path: "/api/quit", method: "POST", headers: tok, body: "{}" },
      { path: "/no/such/path" },
    ];
    await waitUntil(() => host.launches().length > 0);  // its own first window
    const before = host.launches().length;
    const replies = await requestsAs(B, host.port, cases);
    replies.forEach((r, i) => {
      assert.equal(r.status, 403, cases[i].path);
      assert.equal(r.text, "forbidden\n", cases[i].path);
    });
    await new Promise((r) => setTimeout(r, 600));
    assert.ok(host.alive(), "the quit of another user is not obeyed");
    assert.equal(fs.existsSync(configDir(host.home, "data.json")), false, "nothing was saved");
    assert.equal(host.launches().length, before, "no link or site was opened");
    // The log says why, once for the whole run of them, and holds no token.
    const log = fs.readFileSync(configDir(host.home, "pelmora.log"), "utf8");
    const refused = log.split("\n").filter((l) => l.includes("refused:"));
    assert.equal(refused.length, 1, log);
    assert.match(refused[0], /refused: a connection from another user's process$/);
    assert.equal(log.includes(host.token), false, "the run token");
    // The host's own user is served as ever.
    const mine = await requestsAs(A, host.port, [{ path: "/api/state", headers: tok }, { path: "/alive" }]);
    assert.deepEqual(mine.map((r) => r.status), [200, 204]);
  } finally {
    await host.stop();
  }
});

test("a second user's start opens no window on the first user's host and serves on a port of its own", async () => {
  const first = await hostOf(A);
  let second;
  try {
    second = await startHost({ user: B, home: homeOf(B), wait: false });
    const launch = await waitUntil(() => second.launches().find((l) => l.prog === "chromium"), { timeout: 10000 });
    const port = windowPort(launch);
    assert.ok(port && port !== PORT, `its window is on its own port: ${launch.args.join(" ")}`);
    assert.ok(second.alive(), "it serves");
    const own = await requestsAs(B, port, [{ path: "/" }]);
    assert.equal(own[0].status, 200);
    assert.match(own[0].text, /data-app="KorvidLabels"/);
    assert.ok(first.alive(), "the first host was not asked to quit");
    assert.equal(first.launches().filter((l) => l.prog === "chromium").length, 1, "only its own first window");
  } finally {
    if (second) await second.stop();
    await first.stop();
  }
});

test("a squatter of another user on the port gets neither a window nor a quit", async () => {
  // It looks like an older copy of the program: same app id, another version, a token.
  const log = path.join(tmpDir("pelmora-squat-"), "requests.log");
  fs.chmodSync(path.dirname(log), 0o777);
  const script = `
    const fs = require("node:fs");
    require("node:http").createServer((req, res) => {
      fs.appendFileSync(${JSON.stringify(log)}, req.method + " " + req.url + "\\n");
      res.end('<html data-app="KorvidLabels" data-version="0.9.0"><script>var TOKEN = "${"ab".repeat(24)}";</script></html>');
    }).listen(${PORT}, "127.0.0.1", () => process.stdout.write("up"));`;
  // setpriv becomes the squatter, so that killing it ends the server itself.
  const squatter = spawn("/usr/bin/setpriv", [`--reuid=${B}`, `--regid=${B}`, "--init-groups", "--", process.execPath, "-e", script],
    { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve) => squatter.stdout.once("data", resolve));
  let host;
  try {
    host = await startHost({ user: A, home: homeOf(A), wait: false });
    const launch = await waitUntil(() => host.launches().find((l) => l.prog === "chromium"), { timeout: 10000 });
    const port = windowPort(launch);
    assert.ok(port && port !== PORT, `the window opens on this copy's own port: ${launch.args.join(" ")}`);
    assert.equal(fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "", "", "the squatter heard nothing at all");
    assert.ok(host.alive());
  } finally {
    if (host) await host.stop();
    squatter.kill("SIGKILL");
  }
});

test("everything the host makes is private to its user; a Documents folder that exists keeps its mode", async () => {
  for (const docsBefore of [null, 0o755]) {
    const home = homeOf(A);
    if (docsBefore !== null) {
      fs.mkdirSync(path.join(home, "Documents"), { mode: docsBefore });
      fs.chmodSync(path.join(home, "Documents"), docsBefore);
      execFileSync("chown", [A, path.join(home, "Documents")]);
    }
    const host = await hostOf(A, { home });
    try {
      const tok = { "X-Token": host.token };
      const post = (p, body) => ({ path: p, method: "POST", headers: tok, body: JSON.stringify(body) });
      const replies = await requestsAs(A, host.port, [
        post("/api/accept", {}),
        post("/api/data", { v: 1, designs: [], cur: 0 }),
        post("/api/draft", { d: 1 }),
        post("/api/backupfile", { name: "גיבוי", data: { v: 1 } }),
        post("/api/csv", { name: "רשימה", text: "a,b" }),
      ]);
      replies.forEach((r) => assert.equal(r.status, 200, r.text));
      const docs = path.join(home, "Documents");
      const out = path.join(docs, "Pelmora");
      const day = fs.readdirSync(configDir(home, "backups"))[0];
      const want = [
        [configDir(home), 0o700], [configDir(home, "backups"), 0o700], [out, 0o700],
        [docs, docsBefore === null ? 0o700 : docsBefore],
        [configDir(home, "data.json"), 0o600], [configDir(home, "draft.json"), 0o600],
        [configDir(home, "prefs.json"), 0o600], [configDir(home, "backups", day), 0o600],
        [path.join(out, "גיבוי.lovanta"), 0o600], [path.join(out, "רשימה.csv"), 0o600],
      ];
      for (const [p, mode] of want) assert.equal(modeOf(p).toString(8), mode.toString(8), p);
      // And so the other account reads none of it.
      assert.throws(() => execFileSync("/usr/sbin/runuser", ["-u", B, "--", "cat", configDir(home, "data.json")], { stdio: "pipe" }));
    } finally {
      await host.stop();
    }
  }
});

test("without HOME the home folder comes from the password database, never the temporary or current folder", async () => {
  const C = "pelmora-c";
  const home = tmpDir("pelmora-pwhome-");
  ensureUser(C, home);
  execFileSync("chown", [C, home]);
  fs.chmodSync(home, 0o755);
  const tmp = tmpDir("pelmora-tmp-");
  fs.chmodSync(tmp, 0o777);
  const host = await hostOf(C, { home, env: { HOME: undefined, TMPDIR: tmp } });
  try {
    const [r] = await requestsAs(C, host.port, [{ path: "/api/data", method: "POST", headers: { "X-Token": host.token }, body: "[1]" }]);
    assert.equal(r.status, 200, r.text);
    assert.equal(fs.readFileSync(configDir(home, "data.json"), "utf8"), "[1]");
    assert.deepEqual(fs.readdirSync(tmp), [], "nothing in the temporary folder");
  } finally {
    await host.stop();
  }
});

test("with neither HOME nor a password-database entry the program refuses to start and writes nowhere", async () => {
  // A uid that no account has: setpriv takes it as a number.
  const uid = 54321;
  assert.throws(() => execFileSync("getent", ["passwd", String(uid)], { stdio: "ignore" }));
  const cases = [
    ["no home folder at all", {}, false],
    ["only a data folder", { XDG_DATA_HOME: "data" }, false],
    ["data and local folders named", { XDG_DATA_HOME: "data", XDG_CACHE_HOME: "cache" }, true],
  ];
  for (const [what, named, starts] of cases) {
    const tmp = tmpDir("pelmora-tmp-");
    const cwd = tmpDir("pelmora-cwd-");
    const root = tmpDir("pelmora-xdg-");
    for (const dir of [tmp, cwd, root]) fs.chmodSync(dir, 0o777);
    const env = { HOME: undefined, TMPDIR: tmp };
    for (const [k, v] of Object.entries(named)) env[k] = path.join(root, v);
    // In a current folder of its own, as that uid and no group of root's.
    const host = await startHost({
      wait: false, env,
      prefix: ["/bin/sh", "-c", 'cd "$0" && exec "$@"', cwd,
        "/usr/bin/setpriv", `--reuid=${uid}`, `--regid=${uid}`, "--clear-groups", "--"],
    });
    try {
      if (starts) {
        // It serves (and refuses us, another user).
        await waitUntil(async () => (await httpRequest(PORT, { path: "/alive" }).catch(() => ({}))).status === 403,
          { timeout: 10000 });
        assert.ok(host.alive(), what);
      } else {
        const end = await Promise.race([host.exited, new Promise((r) => setTimeout(r, 10000, null))]);
        assert.ok(end, `${what}: the host should end`);
        await host.stop();
        assert.match(host.stderr(), /Pelmora: התוכנה לא הצליחה להיפתח: לא נמצאה תיקיית הבית של המשתמש\./, what);
        assert.deepEqual(host.launches().filter((l) => l.prog === "chromium"), [], what);
        await portFree(PORT);
      }
      assert.deepEqual(fs.readdirSync(tmp), [], `${what}: nothing in the temporary folder`);
      assert.deepEqual(fs.readdirSync(cwd), [], `${what}: nothing in the current folder`);
    } finally {
      await host.stop();
    }
  }
});

test("as a user without root's reach: an unreadable data.json is told apart and kept aside, and a folder without write permission is named", async () => {
  const host = await hostOf(A);
  try {
    const tok = { "X-Token": host.token };
    const post = (p, body) => ({ path: p, method: "POST", headers: tok, body });
    await requestsAs(A, host.port, [post("/api/data", '{"v":1,"designs":[],"cur":0}')]);
    // A fresh host on the same home finds data.json unreadable (mode 000).
    await host.stop();
    fs.chmodSync(configDir(host.home, "data.json"), 0o000);
    const again = await hostOf(A, { home: host.home });
    try {
      const t2 = { "X-Token": again.token };
      const [state] = await requestsAs(A, again.port, [{ path: "/api/state", headers: t2 }]);
      const st = JSON.parse(state.text);
      assert.equal(st.data, null);
      assert.equal(st.dataProblem.reason, "unreadable");
      assert.match(st.dataProblem.detail, /Permission denied/);
      // The system's words, with the folder by its kind: never the path with the user's name.
      assert.match(st.dataProblem.detail, /\[config\]\/data\.json/);
      assert.ok(!st.dataProblem.detail.includes(host.home), st.dataProblem.detail);
      const [saved] = await requestsAs(A, again.port, [{ path: "/api/data", method: "POST", headers: t2, body: "[2]" }]);
      assert.equal(saved.status, 200, saved.text);
      const aside = fs.readdirSync(configDir(host.home)).filter((n) => n.startsWith("data-damaged-"));
      assert.equal(aside.length, 1);
      assert.equal(fs.readFileSync(configDir(host.home, "data.json"), "utf8"), "[2]");
      // A config folder the user may not write to: the save says so.
      fs.chmodSync(configDir(host.home), 0o500);
      const [denied] = await requestsAs(A, again.port, [{ path: "/api/data", method: "POST", headers: t2, body: "[3]" }]);
      assert.equal(denied.status, 400);
      assert.equal(JSON.parse(denied.text).error, "השמירה לא הצליחה: אין הרשאה לכתוב בתיקיית התוכנה. בדקו את ההרשאות שלה ונסו שוב.");
      fs.chmodSync(configDir(host.home), 0o700);
      assert.equal(fs.readFileSync(configDir(host.home, "data.json"), "utf8"), "[2]");
    } finally {
      await again.stop();
    }
  } finally {
    await host.stop();
  }
});
