// Share: keeps the program's windows on one document. Each window tells the others what
// it changed, member by member (and which designs it added or removed), instead of its
// whole document; a window takes a change of a member only when it is later than the last
// change it knows of that member. Changes of different members and designs thus all
// survive, and the same member typed in two windows ends as the later text in both.
// Plain values and a channel in, no page element: the editor says when it changed its
// document and is told when another window changed it.
import Core from "./core.js";
var Share = (function () {
  "use strict";

  var NAME = "pelmora-share";
  var SEP = "\u0000";

  function has(o, k) {
    return Object.prototype.hasOwnProperty.call(o, k);
  }
  var copy = Core.copy, same = Core.same;
  function find(list, id) {
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return i;
    return -1;
  }

  // The document as last shared: designs as shallow copies, so that later changes of the
  // live records show against it.
  function shadowOf(doc) {
    return doc.designs.map(function (d) {
      var o = {};
      for (var k in d) if (has(d, k)) o[k] = copy(d[k]);
      return o;
    });
  }

  // What changed from the shadow to the document: designs removed, designs added (with
  // the id of the design before them), and members set. The current design of each
  // window is its own and is not shared.
  function diff(shadow, doc) {
    var out = [], ids = {};
    doc.designs.forEach(function (d) {
      ids[d.id] = true;
    });
    shadow.forEach(function (o) {
      if (!ids[o.id]) out.push({ op: "del", id: o.id });
    });
    doc.designs.forEach(function (d, i) {
      var j = find(shadow, d.id);
      if (j < 0) {
        out.push({ op: "add", d: copy(d), after: i > 0 ? doc.designs[i - 1].id : null });
        return;
      }
      var o = shadow[j];
      for (var k in d) if (has(d, k) && !same(d[k], o[k])) out.push({ op: "set", id: d.id, k: k, v: copy(d[k]) });
    });
    return out;
  }

  function keyOf(c) {
    if (c.op === "add") return c.d.id + SEP;
    return c.op === "set" ? c.id + SEP + c.k : c.id + SEP;
  }
  // Whether stamp a is later than b: times first, the window's id breaks a tie.
  function later(a, b) {
    return !b || a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);
  }

  // Applies one change to a list of design records; true when it changed the list.
  // make(value) builds an added design. A member is set in the live record itself (the
  // design being edited keeps its identity), or, with `fresh`, in a new record built by
  // make in its place, so that the lists that share the old record keep it as it was.
  function applyTo(list, c, make, fresh) {
    var i;
    if (c.op === "del") {
      i = find(list, c.id);
      if (i < 0) return false;
      list.splice(i, 1);
      return true;
    }
    if (c.op === "add") {
      if (find(list, c.d.id) >= 0) return false;
      var at = c.after === null || c.after === undefined ? 0 : find(list, c.after) + 1;
      list.splice(at <= 0 && c.after ? list.length : at, 0, make(c.d));
      return true;
    }
    i = find(list, c.id);
    if (i < 0) return false;
    if (!fresh) {
      list[i][c.k] = copy(c.v);
      return true;
    }
    var n = Object.assign({}, list[i]);
    n[c.k] = copy(c.v);
    list[i] = make(n);
    return true;
  }

  // opts.doc(): the window's document now; opts.apply(c): puts one change of another
  // window into that document, true when it changed it (the document's owner does this,
  // never Share); opts.received(changes): the changes that went in; opts.channel: a
  // BroadcastChannel-like object (tests), else one of the browser's; opts.now(): the clock
  // (tests).
  function create(opts) {
    var me = Math.random().toString(36).slice(2, 10);
    var now = opts.now || Date.now;
    var chan = opts.channel || (typeof BroadcastChannel === "function" ? new BroadcastChannel(NAME) : null);
    var stamps = {}, last = 0;
    var shadow = shadowOf(opts.doc());

    function stamp() {
      last = Math.max(now(), last + 1);
      return [last, me];
    }

    // The window changed its document: the others hear of each change.
    function changed() {
      var doc = opts.doc(), cs = diff(shadow, doc);
      shadow = shadowOf(doc);
      if (!cs.length) return;
      var st = stamp();
      cs.forEach(function (c) {
        stamps[keyOf(c)] = st;
      });
      if (chan) {
        try {
          chan.postMessage({ from: me, at: st, changes: cs });
        } catch (e) {
          /* a closed channel: the other windows miss this one */
        }
      }
    }

    // The window's document was replaced whole (start-up, a backup restored here is a
    // change like any other): nothing of it goes out; it is the new base.
    function reset() {
      shadow = shadowOf(opts.doc());
    }

    function receive(msg) {
      if (!msg || msg.from === me || !Array.isArray(msg.changes)) return;
      var st = msg.at, taken = [];
      if (st[0] > last) last = st[0];
      msg.changes.forEach(function (c) {
        var k = keyOf(c);
        // A design removed here later than the other window changed it stays removed.
        if (!later(st, stamps[k]) || (c.op === "set" && !later(st, stamps[c.id + SEP]))) return;
        stamps[k] = st;
        if (opts.apply(c)) taken.push(c);
      });
      if (!taken.length) return;
      // The other window's change is not ours to tell again.
      shadow = shadowOf(opts.doc());
      opts.received(taken);
    }

    if (chan) {
      chan.onmessage = function (e) {
        receive(e.data);
      };
    }

    return { changed: changed, reset: reset, receive: receive, id: me };
  }

  return { create: create, diff: diff, shadowOf: shadowOf, applyTo: applyTo, find: find, NAME: NAME };
})();

export default Share;
