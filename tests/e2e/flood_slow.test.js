"use strict";
// Bodies are decided by their header, must keep coming, and all connections
// together hold bounded bytes: refusals come before the body, a stalled body is
// dropped, and past the cap on connections a new one is told 503.
const test = require("node:test");
const assert = require("node:assert/strict");
const net = require("node:net");
const { startHost } = require("./lib/host");

let host;
test.before(async () => { host = await startHost(); });
test.after(() => host.stop());

// Opens a connection that sends `head`, then `trickle` one byte every `every`
// ms; resolves {reply, closedAfter} once the host closes it (or at `timeout`).
function announce(head, { trickle = 0, every = 1000, timeout = 30000 } = {}) {
  return new Promise((resolve) => {
    const start = Date.now();
    const sock = net.connect({ port: host.port, host: "127.0.0.1", localAddress: "127.0.0.2" });
    let reply = "";
    let timer;
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearInterval(timer);
      sock.destroy();
      resolve({ reply, closedAfter: Date.now() - start });
    };
    sock.on("connect", () => {
      sock.write(head);
      let sent = 0;
      timer = setInterval(() => {
        if (sent++ < trickle && !sock.destroyed) sock.write("x");
      }, every);
    });
    sock.on("data", (c) => { reply += c.toString("latin1"); });
    sock.on("close", finish);
    sock.on("error", finish);
    setTimeout(finish, timeout);
  });
}

const head = (path, headers) =>
  `POST ${path} HTTP/1.1\r\n${Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join("")}Content-Length: 41943040\r\n\r\n`;

test("a refusal is decided by the header, answered before any body byte, and the connection closed", async () => {
  const ours = `127.0.0.1:${host.port}`;
  const cases = [
    ["a wrong Host", "/api/data", { Host: `localhost:${host.port}`, "X-Token": host.token }, 403, "forbidden"],
    ["no token", "/api/data", { Host: ours }, 403, "forbidden"],
    ["a wrong token", "/api/docx", { Host: ours, "X-Token": "0".repeat(48) }, 403, "forbidden"],
    ["a path no route claims", "/api/nothing", { Host: ours, "X-Token": host.token }, 404, "404 page not found"],
  ];
  const replies = await Promise.all(cases.map(([, path, headers]) => announce(head(path, headers), { trickle: 20, every: 500 })));
  replies.forEach(({ reply, closedAfter }, i) => {
    const [name, , , status, message] = cases[i];
    assert.match(reply, new RegExp(`^HTTP/1\\.1 ${status} `), name);
    assert.ok(reply.endsWith(`\r\n\r\n${message}\n`), name);
    assert.match(reply, /Connection: close/i, name);
    assert.ok(closedAfter < 5000, `${name}: closed after ${closedAfter} ms, though the body kept coming`);
  });
});

test("a body that stops coming is dropped once its first 10 seconds are over", async () => {
  const ours = `127.0.0.1:${host.port}`;
  const [stalled, trickling] = await Promise.all([
    announce(head("/api/data", { Host: ours, "X-Token": host.token }) + "{\"v\":", { timeout: 20000 }),
    // One byte a second is far below 64 KiB a second.
    announce(head("/api/data", { Host: ours, "X-Token": host.token }), { trickle: 30, every: 1000, timeout: 20000 }),
  ]);
  for (const [name, r] of [["stalled", stalled], ["trickling", trickling]]) {
    assert.equal(r.reply, "", name);
    assert.ok(r.closedAfter > 9000 && r.closedAfter < 15000, `${name}: closed after ${r.closedAfter} ms`);
  }
  const ok = await host.api("/api/data", "{\"v\":1}");
  assert.equal(ok.status, 200, "and the host saves as ever");
});

test("past the cap on open connections a new one is told 503 and closed; the others are served after", async () => {
  const idle = [];
  for (let i = 0; i < 512; i++) {
    idle.push(await new Promise((resolve) => {
      const s = net.connect({ port: host.port, host: "127.0.0.1", localAddress: "127.0.0.2" }, () => resolve(s));
      s.on("error", () => {});
    }));
  }
  try {
    const over = await announce(`GET /alive HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`, { timeout: 5000 });
    assert.match(over.reply, /^HTTP\/1\.1 503 /);
    assert.ok(over.reply.endsWith("\r\n\r\nbusy\n"));
  } finally {
    idle.forEach((s) => s.destroy());
  }
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await host.request({ path: "/alive" })).status, 204);
});
