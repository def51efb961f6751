// Stand-ins for what a page script meets in the browser, for running page
// modules in Node: a clock whose time moves only when the test says, a fetch
// whose replies the test gives, a BroadcastChannel between contexts, and just
// enough of a document for web/base.js to load.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const { script } = require("./load.js");

const WEB = path.join(__dirname, "..", "..", "web");
const source = (name) => fs.readFileSync(path.join(WEB, name), "utf8");
// The name each page module's object goes by.
const NAMES = {
  "base.js": "Base", "beat.js": "Beat", "cellformat.js": "CellFormat", "core.js": "Core", "csv.js": "Csv",
  "fit.js": "Fit", "history.js": "History", "listedit.js": "ListEdit", "listfile.js": "ListFile",
  "listout.js": "ListOut", "listview.js": "ListView", "ods.js": "Ods", "saver.js": "Saver", "share.js": "Share",
  "stash.js": "Stash", "xlsx.js": "Xlsx",
};

// Timers that run only in tick(ms), in the order they fall due.
function clock() {
  let now = 0, seq = 0;
  const timers = new Map();
  function add(f, ms, every) {
    const id = ++seq;
    timers.set(id, { f, at: now + Math.max(0, ms || 0), every, id });
    return id;
  }
  return {
    setTimeout: (f, ms) => add(f, ms, 0),
    setInterval: (f, ms) => add(f, ms, Math.max(1, ms || 0)),
    clearTimeout: (id) => { timers.delete(id); },
    clearInterval: (id) => { timers.delete(id); },
    pending: () => [...timers.values()].map((t) => t.at - now).sort((a, b) => a - b),
    now: () => now,
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const t of timers.values()) if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && t.id < next.id))) next = t;
        if (!next) break;
        now = next.at;
        if (next.every) next.at += next.every; else timers.delete(next.id);
        next.f();
      }
      now = end;
    },
  };
}

// A fetch that records each request and leaves it open until the test
// answers it: reply(status, json or text) or fail() (the host cannot be reached).
function fakeFetch() {
  const calls = [];
  function fetch(url, init) {
    let settle;
    const p = new Promise((resolve, reject) => { settle = { resolve, reject }; });
    const call = {
      url, init: init || {},
      body: init && init.body !== undefined ? JSON.parse(init.body) : undefined,
      open: true,
      reply(status, payload) {
        call.open = false;
        const text = typeof payload === "string" ? payload : JSON.stringify(payload === undefined ? {} : payload);
        settle.resolve({ ok: status >= 200 && status < 300, status, text: () => Promise.resolve(text), json: () => Promise.resolve(JSON.parse(text)) });
      },
      fail() {
        call.open = false;
        settle.reject(new TypeError("Failed to fetch"));
      },
    };
    calls.push(call);
    return p;
  }
  fetch.calls = calls;
  fetch.open = () => calls.filter((c) => c.open);
  return fetch;
}

// BroadcastChannel between the contexts made with one hub: a message reaches
// every other channel of the same name, later, as in the browser.
function channelHub() {
  const all = [];
  const queue = [];
  function BroadcastChannel(name) {
    this.name = name;
    this.onmessage = null;
    all.push(this);
  }
  BroadcastChannel.prototype.postMessage = function (data) {
    const copy = structuredClone(data);
    for (const c of all) if (c !== this && c.name === this.name) queue.push([c, copy]);
  };
  return {
    BroadcastChannel,
    // Delivers what has been posted so far.
    deliver() {
      while (queue.length) {
        const [c, data] = queue.shift();
        if (typeof c.onmessage === "function") c.onmessage({ data });
      }
    },
  };
}

// An element that takes any listener and keeps what is set on it.
function element() {
  return {
    hidden: true, textContent: "", value: "", style: {}, listeners: {},
    classList: { toggle() {}, add() {}, remove() {}, contains: () => false },
    addEventListener(type, f) { (this.listeners[type] = this.listeners[type] || []).push(f); },
    appendChild() {}, setAttribute() {}, getAttribute: () => null, focus() {}, querySelectorAll: () => [],
  };
}

function listeners() {
  const on = {};
  return {
    on,
    addEventListener(type, f) { (on[type] = on[type] || []).push(f); },
    fire(type, ev) { for (const f of on[type] || []) f(ev || {}); },
  };
}

// A context with the page's globals and the named web/ modules run in it, on the fake clock unless `realTimers`. Gives the context and its fakes.
function page(files, { hub, realTimers } = {}) {
  const time = clock();
  const fetch = fakeFetch();
  const els = {};
  const win = listeners();
  const doc = listeners();
  doc.visibilityState = "visible";
  doc.getElementById = (id) => (els[id] = els[id] || element());
  doc.createElement = () => element();
  doc.querySelectorAll = () => [];
  doc.activeElement = null;
  const ctx = {
    setTimeout: time.setTimeout, clearTimeout: time.clearTimeout,
    setInterval: time.setInterval, clearInterval: time.clearInterval,
    fetch, document: doc, location: { protocol: "http:", host: "127.0.0.1:47928", origin: "http://127.0.0.1:47928", search: "" },
    TextEncoder, TextDecoder, Blob, URL, DecompressionStream, structuredClone,
    addEventListener: win.addEventListener,
    // The run's token, as the page's inline configuration sets it.
    TOKEN: "5e".repeat(24),
  };
  if (hub) ctx.BroadcastChannel = hub.BroadcastChannel;
  if (realTimers) Object.assign(ctx, { setTimeout, clearTimeout, setInterval, clearInterval });
  ctx.window = ctx;
  vm.createContext(ctx);
  // Each module's object under its own name (Core, Saver, ...), from one script of them.
  vm.runInContext(script(Object.fromEntries(files.map((f) => [f, NAMES[f]]))), ctx, { filename: "page.js" });
  return { ctx, time, fetch, els, win, document: doc };
}

// Lets promise callbacks run: replies given and timers fired reach their handlers.
async function settle() {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
}

module.exports = { clock, fakeFetch, channelHub, page, settle, source };
