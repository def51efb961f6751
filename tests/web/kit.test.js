// Page composition of the print kit, and the kit template's start script.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const { loadCore } = require("./load.js");
const { bundle } = require("../../tools/bundle.js");

const Core = loadCore();
const KIT = fs.readFileSync(path.join(__dirname, "..", "..", "web", "kit.html"), "utf8");
// The kit page's script as the build bundles it.
const KIT_JS = bundle("kit");

const job = (o, extra) => Object.assign({ design: Object.assign({ sheet: "bc10" }, o) }, extra);
// Pages of a body: for each, the slots (position texts) of its labels and cut marks.
function pagesOf(body) {
  const pages = body.split('<div class="pg">').slice(1);
  return pages.map((p) => ({
    labels: [...p.matchAll(/<div class="lb [^"]*" style="(left:[^;]*;top:[^;]*;width:[^;]*;height:[^;]*);/g)].map((m) => m[1]),
    cuts: [...p.matchAll(/<div class="cut" style="([^"]*)"><\/div>/g)].map((m) => m[1]),
    credit: p.includes(Core.esc(Core.CREDIT)),
  }));
}
const labelsPer = (k) => pagesOf(k.body).map((p) => p.labels.length);
const g = (sheet) => Core.geom(Core.design({ sheet }));
const pos = (sheet, s, dx = 0, dy = 0) => Core.slotStyle(g(sheet), s, dx, dy);

test("composition counts: pages, labels per page, credit line", () => {
  // design, extra, pages, labels per page, count, credit
  const cases = [
    [{}, {}, 1, [10], 10, true],
    [{ skip: 3 }, {}, 1, [7], 7, true],
    [{ copies: 25, skip: 3 }, {}, 3, [7, 10, 8], 25, true],
    // Skip stays below the sheet's count: never a first page without a label.
    [{ skip: 9 }, {}, 1, [1], 1, true],
    [{ skip: 10 }, {}, 1, [1], 1, true],
    [{ skip: 15 }, {}, 1, [1], 1, true],
    [{ sheet: "a65", skip: 300 }, {}, 1, [1], 1, true],
    [{ sheet: "a65", skip: 64, copies: 3 }, {}, 2, [1, 2], 3, true],
    // The credit line only where the rows leave room for it once calibration moved them.
    [{ dy: 6 }, {}, 1, [10], 10, true],
    [{ dy: 6.5 }, {}, 1, [10], 10, false],
    [{ dy: -10 }, {}, 1, [10], 10, true],
    [{ sheet: "a21", dy: 10 }, {}, 1, [21], 21, true],
    [{ sheet: "a10", dy: 1.5 }, {}, 1, [10], 10, false],
    [{ sheet: "a24" }, {}, 1, [24], 24, false],
    [{ sheet: "a40", copies: 50 }, {}, 2, [40, 10], 50, false],
    [{ sheet: "a21", useList: true, copies: 7, list: Array.from({ length: 45 }, (_, i) => "n" + i).join("\n") }, {}, 3, [21, 21, 3], 45, true],
    [{ sheet: "a21", useList: true, list: Array.from({ length: 45 }, (_, i) => "n" + i).join("\n") }, { first: true }, 1, [21], 45, true],
    [{ useList: true, list: "" }, {}, 1, [0], 0, true],
    [{ sheet: "a24", useList: true, list: " \n " }, {}, 1, [0], 0, false],
    [{ sheet: "a10" }, {}, 1, [10], 10, true],
    [{ sheet: "r35" }, {}, 1, [35], 35, false],
    [{ sheet: "a65", copies: 2000 }, {}, 31, [...Array(30).fill(65), 50], 2000, true],
    [{ sheet: "a4", skip: 300 }, {}, 1, [1], 1, false],
    [{ copies: 2.5 }, {}, 1, [3], 3, true],
    [{ copies: 3, skip: 8.5 }, {}, 2, [1, 2], 3, true],
    [{ copies: 30 }, { first: "yes" }, 3, [10, 10, 10], 30, true],
  ];
  for (const [d, extra, pages, per, count, credit] of cases) {
    const k = Core.kitParts(job(d, extra));
    const name = JSON.stringify(d).slice(0, 60) + JSON.stringify(extra);
    assert.equal(k.pages, pages, name);
    assert.deepEqual(labelsPer(k), per, name);
    assert.equal(k.count, count, name);
    assert.ok(pagesOf(k.body).every((p) => p.credit === credit), name + " credit");
  }
});

test("composition result", () => {
  const k = Core.kitParts(job({ name: "תוויות <שלי>" }));
  assert.deepEqual(Object.keys(k), ["title", "css", "body", "sheets", "pages", "count", "total", "font", "codeFaces"]);
  const many = Core.kitParts(job({ sheet: "a65", copies: 200 }));
  assert.deepEqual([many.sheets.length, many.sheets.join("")], [many.pages, many.body], "the body is its sheets");
  assert.equal(k.title, "תוויות <שלי>");
  assert.equal(k.css, Core.pageCSS());
  assert.ok(!k.body.includes("<שלי>"));
  // The labels' font, whose faces the kit page loads before it lays them out.
  for (const font of Object.keys(Core.FONTS)) assert.equal(Core.kitParts(job({ font })).font, Core.FONTS[font], font);
  assert.equal(Core.kitParts({ design: {}, calib: true }).font, "", "the calibration sheet has no label text");
});

test("one page composed alone is that page of the whole job", () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => "n" + i).join("\n");
  // design, pages
  const cases = [
    [{ copies: 25, skip: 3 }, 3],
    [{ copies: 20 }, 2],
    [{ copies: 0, skip: 4 }, 1],
    [{ sheet: "a21", useList: true, list: rows(45), cut: true }, 3],
    [{ sheet: "a21", useList: true, list: "" }, 1],
  ];
  for (const [d, total] of cases) {
    const whole = Core.kitParts(job(d)), all = whole.body.split('<div class="pg">').slice(1);
    assert.equal(whole.total, total, JSON.stringify(d));
    assert.equal(all.length, total);
    for (let k = 0; k < total; k++) {
      const one = Core.kitParts(job(d, { page: k }));
      assert.deepEqual([one.pages, one.total, one.count], [1, total, whole.count], `${JSON.stringify(d)} page ${k}`);
      assert.equal(one.body, '<div class="pg">' + all[k], `${JSON.stringify(d)} page ${k}`);
    }
    assert.equal(Core.kitParts(job(d, { page: 99 })).body, '<div class="pg">' + all[total - 1], "beyond the last page");
  }
});

test("labels stand in their slots; every later page starts at slot 0", () => {
  const p = pagesOf(Core.kitParts(job({ copies: 25, skip: 3 })).body);
  assert.deepEqual(p[0].labels, [3, 4, 5, 6, 7, 8, 9].map((s) => pos("bc10", s)));
  assert.deepEqual(p[1].labels, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((s) => pos("bc10", s)));
  assert.deepEqual(p[2].labels, [0, 1, 2, 3, 4, 5, 6, 7].map((s) => pos("bc10", s)));
  assert.equal(p[0].labels[0], "left:56.75px;top:249.5px;width:321.25px;height:207.875px");
  // A skip at or beyond the sheet's count leaves the last slot of the first page.
  const late = pagesOf(Core.kitParts(job({ skip: 15 })).body);
  assert.deepEqual(late.map((x) => x.labels), [[pos("bc10", 9)]]);
});

test("calibration moves labels and cut marks, not the credit line", () => {
  const k = Core.kitParts(job({ dx: 2, dy: -1.25, cut: true }));
  const p = pagesOf(k.body)[0];
  assert.equal(p.labels[0], "left:408.25px;top:36.875px;width:321.25px;height:207.875px");
  assert.deepEqual(p.cuts, p.labels);
  const plainK = Core.kitParts(job({ cut: true }));
  const credit = (b) => b.match(/<div class="cr" style="[^"]*">/)[0];
  assert.equal(credit(k.body), credit(plainK.body));
  assert.match(credit(k.body), /bottom:1\.2mm/);
});

test("cut marks come right before their labels; circular ones are round", () => {
  const k = Core.kitParts(job({ sheet: "r24", cut: true, copies: 2 }));
  const first = pos("r24", 0), second = pos("r24", 1);
  assert.ok(k.body.startsWith(`<div class="pg"><div class="pz"><div class="cut" style="border-radius:50%;${first}"></div><div class="lb L-side rd B-thin" style="${first};--m:`), k.body.slice(0, 300));
  assert.ok(k.body.includes(`</div></div><div class="cut" style="border-radius:50%;${second}"></div><div class="lb`));
  const square = Core.kitParts(job({ cut: true, copies: 1 }));
  assert.ok(square.body.includes(`<div class="cut" style="${pos("bc10", 0)}"></div>`));
  assert.ok(!Core.kitParts(job({ copies: 1 })).body.includes('class="cut"'));
});

test("each label is the label markup with its position in front", () => {
  const d = Core.design({ sheet: "a21", title: "x", useList: true, list: "אבא, אמא\nסבא" });
  const k = Core.kitParts({ design: d });
  const lab = (row) => Core.labelHTML(d, row, Core.geom(d));
  const put = (m, p) => m.replace('style="', `style="${p};`);
  const credit = k.body.match(/<div class="cr"[^>]*>[^<]*<\/div>/)[0];
  assert.equal(k.body, '<div class="pg"><div class="pz">' + put(lab(["אבא", "אמא"]), pos("a21", 0)) +
    put(lab(["סבא"]), pos("a21", 1)) + credit + "</div></div>");
  assert.equal(credit, '<div class="cr" style="position:absolute;left:0;right:0;bottom:1.2mm;text-align:center;font:6pt Arial,sans-serif;color:#9aa3b8;direction:rtl">' + Core.esc(Core.CREDIT) + "</div>");
});

test("custom sheets: whole counts, room from the full grid", () => {
  const custom = { cols: 2.4, rows: 2, w: 60, h: 100, top: 5, side: 5, gx: 4, gy: 3 };
  const k = Core.kitParts(job({ sheet: "custom", custom, copies: 7 }));
  assert.deepEqual(labelsPer(k), [6, 1]);
  assert.ok(pagesOf(k.body)[0].labels.includes("left:64.25px;top:408.25px;width:226.75px;height:377.875px"));
  // Room below: 297 - (5 + 2 x 100 + 3) = 89 -> credit; a grid 292.5 tall leaves 4.5 -> none.
  assert.ok(pagesOf(k.body)[0].credit);
  const tall = Core.kitParts(job({ sheet: "custom", custom: { cols: 1, rows: 1, w: 50, h: 287.5, top: 5 }, dy: -10 }));
  assert.ok(!pagesOf(tall.body)[0].credit);
  const five = Core.kitParts(job({ sheet: "custom", custom: { cols: 1, rows: 1, w: 50, h: 282, top: 10 } }));
  assert.ok(pagesOf(five.body)[0].credit, "room of exactly 5 mm");
});

test("any job value composes a default design", () => {
  for (const v of [null, undefined, "text", 5, [], [1], {}, { design: null }, { design: "x" }, { design: [] }, Object.create(null)]) {
    const k = Core.kitParts(v);
    assert.equal(k.title, "כרטיס ביקור");
    assert.equal(k.pages, 1);
    assert.equal(k.count, 10);
  }
  const boom = new Proxy({}, { get() { throw new Error("x"); } });
  assert.equal(Core.kitParts(boom).count, 10);
  assert.equal(Core.kitParts({ design: boom }).count, 10);
});

test("first keeps the first page only", () => {
  const k = Core.kitParts(job({ skip: 12, copies: 4 }, { first: true }));
  assert.equal(k.pages, 1);
  assert.equal(k.count, 4);
  assert.deepEqual(labelsPer(k), [1]);
});

test("a long logo repeated on many labels is written once, in the style sheet", () => {
  const logo = "data:image/png;base64," + "QUJD".repeat(250000); // 1,000,022 characters
  const k = Core.kitParts(job({ sheet: "a65", logo, copies: 2000 }));
  assert.equal(k.count, 2000);
  assert.ok(k.body.length < 2e6, "body " + k.body.length);
  assert.equal(k.css.split(logo).length, 2);
  assert.ok(k.css.endsWith('.lb .lg{content:url("' + logo + '")}'));
  assert.ok(k.body.includes('<img class="lg" alt="">'));
  // A short logo on a few labels stays in each label's markup.
  const small = Core.kitParts(job({ logo: "data:image/png;base64,QUJD", copies: 2 }));
  assert.equal(small.body.split('src="data:image/png;base64,QUJD"').length, 3);
  assert.equal(small.css, Core.pageCSS());
  // Odd characters of a logo cannot leave the style sheet's string.
  const odd = "data:image/svg+xml;base64,\"}</style><script>x()</script>" + "A".repeat(2e5);
  const o = Core.kitParts(job({ sheet: "a65", logo: odd, copies: 100 }));
  assert.ok(!o.css.includes("</style") && !/url\("[^"]*"[^)]/.test(o.css.slice(o.css.indexOf("content:"))));
});

// The kit template, filled as the host fills it, run against a stand-in page.
function runKit(data, parts, search, fonts) {
  const page = KIT.replace("__TITLE__", "Pelmora").replace("__LOGO__", "data:image/png;base64,AAAA")
    .replace("__KIT__", () => KIT_JS).replace("__DATA__", data).replace("__PARTS__", parts);
  const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  const calls = { fetch: [], timers: [], listeners: {}, worker: [], printed: 0, closed: 0 };
  const style = { textContent: "" };
  const ctx = {
    document: { title: "Pelmora", body: { innerHTML: "<script></script>" }, getElementById: (id) => (id === "kitcss" ? style : null),
      fonts },
    location: { protocol: "http:", host: "127.0.0.1:47928", search },
    fetch: (u) => { calls.fetch.push(u); return Promise.reject(new Error("offline")); },
    setInterval: (f, ms) => calls.timers.push(["interval", ms, f]),
    setTimeout: (f, ms) => calls.timers.push(["timeout", ms, f]),
    addEventListener: (e, f) => { calls.listeners[e] = f; },
    print: () => calls.printed++,
    close: () => calls.closed++,
    Blob: function (p, o) { this.parts = p; this.type = o.type; },
    URL: { createObjectURL: (b) => { calls.blob = b; return "blob:x"; } },
    Worker: function (u) {
      calls.worker.push(u);
      this.addEventListener = (e, f) => { calls.workerListeners = Object.assign(calls.workerListeners || {}, { [e]: f }); };
      this.terminate = () => { calls.terminated = (calls.terminated || 0) + 1; };
    },
    JSON,
  };
  ctx.window = ctx;
  vm.createContext(ctx);
  for (const s of scripts) vm.runInContext(s, ctx);
  return { ctx, calls, style, page };
}

test("kit template: head, placeholders, body", () => {
  assert.match(KIT, /^<!doctype html>\n<html lang="he" dir="rtl" translate="no">/);
  assert.match(KIT, /<meta charset="utf-8">/);
  assert.match(KIT, /<meta name="google" content="notranslate">/);
  assert.match(KIT, /<title>__TITLE__<\/title><link rel="icon" href="__LOGO__"><style id="kitcss"><\/style><\/head>/);
  for (const p of ["__DATA__", "__PARTS__", "__KIT__", "__TITLE__", "__LOGO__"]) assert.equal(KIT.split(p).length, 2, p);
  assert.doesNotMatch(KIT, /__TOKEN__|__EDITOR__|TOKEN/);
  // The job's data in the inline configuration, then the page's script.
  const body = KIT.slice(KIT.indexOf("<body>"));
  assert.match(body, /^<body><script>var CONFIG = \{ data: __DATA__, parts: __PARTS__ \};<\/script>\n<script>\n__KIT__\n<\/script><\/body>\n<\/html>\n$/);
});

test("kit page composes the job's design and beats every 5 seconds", () => {
  const data = JSON.stringify({ design: { name: "מדבקות", sheet: "a65", copies: 70 } });
  const { ctx, calls, style } = runKit(data, "[]", "?job=abc");
  assert.equal(ctx.document.title, "מדבקות");
  assert.equal(style.textContent, Core.pageCSS());
  assert.equal(ctx.document.body.innerHTML, Core.kitParts(JSON.parse(data)).body);
  // The beat runs in a worker; the page's own timer waits in case the worker fails.
  assert.deepEqual(calls.worker, ["blob:x"]);
  assert.deepEqual(calls.timers.filter((t) => t[0] === "interval"), []);
  assert.equal(typeof calls.workerListeners.error, "function");
  assert.equal(calls.timers.filter((t) => t[0] === "timeout").length, 0, "no print without auto=1");
  assert.equal(calls.listeners.afterprint, undefined);
});

test("kit page of one part of an export: its run of the sheets, counted", async () => {
  // 7 sheets in 3 parts: 2, 2 and 3 of them, in order; more parts than sheets leave the
  // earlier parts empty, never the last.
  const data = JSON.stringify({ design: { name: "מדבקות", sheet: "a65", copies: 65 * 6 + 1 } });
  const whole = Core.kitParts(JSON.parse(data));
  assert.equal(whole.sheets.length, 7);
  const cases = [
    ["?job=a&part=0&of=3", 0, 2], ["?job=a&part=1&of=3", 2, 4], ["?job=a&part=2&of=3", 4, 7],
    ["?job=a&part=0&of=1", 0, 7], ["?job=a&part=7&of=8", 6, 7], ["?job=a&part=0&of=8", 0, 0],
    ["?job=a&part=3&of=3", 0, 7], ["?job=a&part=1&of=3x", 0, 7], ["?job=a", 0, 7],
  ];
  for (const [search, from, to] of cases) {
    const { ctx } = runKit(data, "[]", search);
    assert.equal(ctx.document.body.innerHTML, whole.sheets.slice(from, to).join(""), search);
    assert.equal(await ctx.kitLaidOut, to - from, search);
  }
});

test("the worker's heartbeat runs on its own", async () => {
  const { calls } = runKit("null", "null", "?job=a");
  const hits = [];
  const ctx = vm.createContext({ fetch: (u, o) => { hits.push([u, o.cache]); return Promise.resolve(); },
    setInterval: (f, ms) => { hits.push(ms); f(); } });
  vm.runInContext(calls.blob.parts.join(""), ctx);
  assert.deepEqual(hits, [5000, ["http://127.0.0.1:47928/alive", "no-store"]]);
  assert.equal(calls.blob.type, "text/javascript");
});

test("kit page with auto=1 prints after 500 ms and closes 200 ms after printing", () => {
  for (const search of ["?auto=1&job=abc", "?job=abc&auto=1"]) {
    const { calls } = runKit("{}", "[]", search);
    const t = calls.timers.filter((x) => x[0] === "timeout");
    assert.deepEqual(t.map((x) => x[1]), [500]);
    t[0][2]();
    assert.equal(calls.printed, 1);
    calls.listeners.afterprint();
    const c = calls.timers.filter((x) => x[0] === "timeout");
    assert.deepEqual(c.map((x) => x[1]), [500, 200]);
    assert.equal(calls.closed, 0);
    c[1][2]();
    assert.equal(calls.closed, 1);
  }
  for (const search of ["?job=abc", "?xauto=1&job=a", "?job=auto=1", ""]) {
    const { calls } = runKit("{}", "[]", search);
    assert.equal(calls.timers.filter((x) => x[0] === "timeout").length, 0, search);
  }
});

test("kit page loads the labels' faces before it composes, and prints after", async () => {
  // A page's face set that answers each load when told to.
  const loads = [];
  const fonts = { status: "loaded", ready: Promise.resolve(),
    load: (font, text) => new Promise((resolve) => loads.push({ font, text, resolve })) };
  const data = JSON.stringify({ design: { font: "classic", title: "דנה" } });
  const { ctx, calls } = runKit(data, "[]", "?auto=1&job=abc", fonts);
  // Each weight the labels use, with a Hebrew and a Latin letter (both files of the face).
  assert.deepEqual(loads.map((l) => [l.font, l.text]), ["400", "700", "800"].map((w) => [`${w} 16px ${Core.FONTS.classic}`, "\u05d0a"]));
  assert.equal(ctx.document.body.innerHTML, "<script></script>", "nothing laid out before the faces");
  const [wait] = calls.timers.filter((t) => t[0] === "timeout" && t[1] === 500);
  wait[2]();
  await new Promise((r) => setImmediate(r));
  assert.equal(calls.printed, 0, "no print before the faces");
  loads.forEach((l) => l.resolve());
  await new Promise((r) => setImmediate(r));
  assert.equal(ctx.document.body.innerHTML, Core.kitParts(JSON.parse(data)).body);
  assert.equal(calls.printed, 1);

  // Faces that never come hold the page 3 seconds at most.
  loads.length = 0;
  const slow = runKit(data, "[]", "?job=abc", fonts);
  const [limit] = slow.calls.timers.filter((t) => t[0] === "timeout" && t[1] === 3000);
  limit[2]();
  await new Promise((r) => setImmediate(r));
  assert.equal(slow.ctx.document.body.innerHTML, Core.kitParts(JSON.parse(data)).body);
});

test("kit page: any data composes a default design without a script error", () => {
  for (const data of ["null", '"text"', "[1,2]", "{}", '{"design":null}', '{"design":"\\u003c/script>"}', "5", "true", '{"design":{"title":"\\u003c/script>\\u2028"}}']) {
    for (const parts of ["null", "[]", '["a"]']) {
      const { ctx } = runKit(data, parts, "?job=x");
      assert.ok(ctx.document.body.innerHTML.startsWith('<div class="pg">'), data);
      assert.ok(!ctx.document.body.innerHTML.includes("</script>"), data);
    }
  }
  assert.equal(runKit("null", "null", "?job=x").ctx.document.title, "כרטיס ביקור");
});

test("kit page keeps beating when workers are missing or fail", () => {
  const page = KIT.replace("__KIT__", () => KIT_JS).replace("__DATA__", "null").replace("__PARTS__", "null");
  const script = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  const timers = [];
  const ctx = vm.createContext({
    document: { body: {}, getElementById: () => ({}) }, location: { protocol: "http:", host: "h", search: "" },
    fetch: () => { throw new Error("no fetch"); }, setInterval: (f, ms) => timers.push([f, ms]), setTimeout() {}, JSON,
  });
  for (const s of script) vm.runInContext(s, ctx);
  assert.deepEqual(timers.map((t) => t[1]), [5000]);
  timers[0][0]();

  // A worker that is made but then fails hands the beat to the page, once.
  const { calls } = runKit("null", "null", "?job=a");
  let prevented = 0;
  const ev = { preventDefault: () => prevented++ };
  calls.workerListeners.error(ev);
  calls.workerListeners.error(ev);
  assert.equal(prevented, 2);
  assert.equal(calls.terminated, 2);
  const beats = calls.timers.filter((t) => t[0] === "interval");
  assert.deepEqual(beats.map((t) => t[1]), [5000]);
  beats[0][2]();
  assert.deepEqual(calls.fetch, ["http://127.0.0.1:47928/alive"]);
});

// The boxes {right, top, w, h} (mm from the page's top-right corner) of the calibration
// sheet's pieces of a class, read from their styles; a number's and a text's box from its
// position, its type and its characters (Arial's digits are 0.556 em).
function piecesOf(body, cls) {
  const out = [];
  for (const m of body.matchAll(new RegExp(`<div class="${cls}" style="([^"]*)">(.*?)</div>`, "g"))) {
    const st = Object.fromEntries(m[1].split(";").filter(Boolean).map((p) => p.split(":")).map(([k, v]) => [k, parseFloat(v)]));
    const font = cls === "rn" ? 2.2 : st["font-size"];
    out.push({ right: st.right, top: st.top, w: st.width || m[2].length * 0.556 * font, h: st.height || font, text: m[2] });
  }
  return out;
}
const meets = (a, b, gap) => a.right < b.right + b.w + gap && a.right + a.w > b.right - gap &&
  a.top < b.top + b.h + gap && a.top + a.h > b.top - gap;

test("calibration sheet: rulers and instructions keep clear of every label, on every sheet and offset", () => {
  const custom = { cols: 3, rows: 4, w: 61.3, h: 50.7, top: 7.3, side: 9.1, gx: 3.3, gy: 4.1 };
  const cases = Object.keys(Core.SHEETS).filter((k) => k !== "custom").map((sheet) => [{ sheet }, null])
    .concat([[{ sheet: "a65", dx: -0.8, dy: 0.4 }, { dx: 1.2, dy: -0.3 }], [{ sheet: "custom", custom }, { dx: -3, dy: 2 }],
      [{ sheet: "bc10" }, { dx: 10, dy: 10 }]]);
  for (const [o, printer] of cases) {
    const d = Core.design(o), g = Core.geom(d), p = printer || { dx: 0, dy: 0 };
    const k = Core.kitParts({ design: o, calib: true, printer });
    const labels = [];
    for (let s = 0; s < g.cols * g.rows; s++) labels.push(Core.slot(g, s, d.dx + p.dx, d.dy + p.dy));
    const outlines = [...k.body.matchAll(/<div class="cal" style="([^"]*)"><\/div>/g)].map((m) => m[1]);
    assert.deepEqual(outlines, labels.map((_, s) => (g.round ? "border-radius:50%;" : "") + Core.slotStyle(g, s, d.dx + p.dx, d.dy + p.dy)));
    const what = JSON.stringify([o, printer]);
    // Ticks, numbers and the instructions stay off every label's outline.
    for (const cls of ["rt", "rn", "ci"]) {
      for (const piece of piecesOf(k.body, cls)) {
        const hit = labels.find((l) => meets(piece, l, cls === "ci" && piece.h < l.h - 1 && piece.w < l.w - 1 ? -2 : 0.2));
        const inside = hit && piece.right > hit.right && piece.right + piece.w < hit.right + hit.w &&
          piece.top > hit.top && piece.top + piece.h < hit.top + hit.h;
        assert.ok(!hit || (cls === "ci" && inside), `${what}: ${cls} ${JSON.stringify(piece)} meets ${JSON.stringify(hit)}`);
      }
    }
    // The instructions: one block, in clear type, that says the offset the sheet carries.
    const [ci] = piecesOf(k.body, "ci");
    assert.ok(ci.h >= 6, `${what}: ${JSON.stringify(ci)}`);
    assert.ok(Number(/font-size:([\d.]+)mm/.exec(k.body.slice(k.body.indexOf('class="ci"')))[1]) >= 2.2, what);
    assert.ok(k.body.includes(`ההזזה בדף הזה: שמאלה ${(d.dx + p.dx).toFixed(2)} מ״מ, למטה ${(d.dy + p.dy).toFixed(2)} מ״מ`), what);
    // In a margin band they also say how to use the sheet; inside a label only what it is.
    assert.equal(k.body.includes("בגודל ממשי (100%)"), !labels.some((l) => meets(ci, l, 0)), what);
    assert.ok(k.body.includes("דף כיול · " + Core.SHEETS[d.sheet].name), what);
  }
  // Where the margins leave room, the instructions stand in them, not in a label.
  const [band] = piecesOf(Core.kitParts({ design: { sheet: "bc10" }, calib: true }).body, "ci");
  assert.ok(band.top > 286 && band.top + band.h < 297 && band.h >= 9, JSON.stringify(band));
  // A page of labels edge to edge: inside the middle label, clear of its outline.
  const [inner] = piecesOf(Core.kitParts({ design: { sheet: "a40" }, calib: true }).body, "ci");
  assert.ok(inner.right > 52 && inner.top > 118, JSON.stringify(inner));
});

test("the printer's offset moves every label of every design, on top of the design's own", () => {
  const base = { sheet: "bc10", copies: 3, cut: true }, g = Core.geom(Core.design(base));
  // The place of each label (and cut mark) composed, and where slot placement puts it.
  const at = (job, cls = "lb") => [...Core.kitParts(job).body.matchAll(new RegExp(`<div class="${cls}[^"]*" style="([^"]*)"`, "g"))]
    .map((m) => m[1].split(";").slice(0, 4).join(";"));
  const want = (dx, dy, n = 3) => Array.from({ length: n }, (_, s) => Core.slotStyle(g, s, dx, dy));
  assert.deepEqual(at({ design: base }), want(0, 0));
  assert.deepEqual(at({ design: base, printer: { dx: -0.8, dy: 1.3 } }), want(-0.8, 1.3));
  assert.notDeepEqual(want(-0.8, 1.3), want(0, 0));
  // A stored design's own offset stays and adds up; cut marks and the page preview move alike.
  assert.deepEqual(at({ design: Object.assign({ dx: 2, dy: -1 }, base), printer: { dx: -0.8, dy: 1.3 } }), want(1.2, 0.3));
  assert.deepEqual(at({ design: base, printer: { dx: 1, dy: 1 } }, "cut"), want(1, 1));
  assert.deepEqual(at({ design: base, printer: { dx: 1, dy: 1 }, first: true }), want(1, 1));
  // An offset that is not one is none.
  for (const printer of [null, "1", { dx: 1 }, { dx: "1", dy: 0 }, { dx: 11, dy: 0 }, { dx: NaN, dy: 0 }, [1, 2]]) {
    assert.deepEqual(at({ design: base, printer }), want(0, 0), JSON.stringify(printer));
  }
});

test("calibration sheet: every slot's outline where calibration puts it, crosses, rulers", () => {
  // design, outlines, round
  const cases = [[{ sheet: "bc10" }, 10, false], [{ sheet: "r24", dx: 2, dy: -1 }, 24, true], [{ sheet: "a4" }, 1, false]];
  for (const [o, n, round] of cases) {
    const d = Core.design(o), g = Core.geom(d);
    const k = Core.kitParts({ design: Object.assign({ copies: 5 }, o), calib: true });
    assert.deepEqual([k.pages, k.count, k.title], [1, 0, d.name]);
    assert.ok(k.css.startsWith(Core.pageCSS()) && k.css.includes(".cal{"));
    const outlines = [...k.body.matchAll(/<div class="cal" style="([^"]*)"><\/div>/g)].map((m) => m[1]);
    assert.deepEqual(outlines, Array.from({ length: n }, (_, s) => (round ? "border-radius:50%;" : "") + Core.slotStyle(g, s, d.dx, d.dy)));
    // Two bars per cross, four crosses on the first label and four on the last.
    assert.equal(k.body.split('class="xm"').length - 1, n > 1 ? 16 : 8, JSON.stringify(o));
    assert.ok(!k.body.includes('class="lb'), "no label is printed");
  }
  const k = Core.kitParts({ design: { sheet: "bc10", dx: 1.5, dy: -2 }, calib: true });
  // Numbered every 10 mm: 20 along the top (10 to 200), 29 down the side (10 to 290): the
  // business cards leave both margins free.
  const numbers = [...k.body.matchAll(/<div class="rn" style="([^"]*)">(\d+)<\/div>/g)];
  assert.equal(numbers.length, 20 + 29);
  // A cross centred on the first label's top-right corner (16.5 mm from the right, 9 mm down).
  assert.ok(k.body.includes('<div class="xm" style="right:13.50mm;top:8.93mm;width:6.00mm;height:0.15mm"></div>'));
  assert.match(k.body, /ההזזה בדף הזה: שמאלה 1\.50 מ״מ, למטה -2\.00 מ״מ \(מהן לעיצוב הזה: שמאלה 1\.50 מ״מ, למטה -2\.00 מ״מ\)/);
  assert.equal(Core.kitParts({ design: { sheet: "bc10" }, calib: "yes" }).count, 10, "only calib true asks for it");
});
