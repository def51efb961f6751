// History: the undo and redo steps of the editor's data document. Each step is a
// snapshot of the whole document; a snapshot shares every design, and every text, that
// did not change since the step before it, so a step costs about what it changed.
// Plain values in and out, no page element, no timer: the editor says when a change
// happened and whether it continues a burst of typing.
import Core from "./core.js";
import Share from "./share.js";
var History = (function () {
  "use strict";

  var STEPS = 200; // undo steps kept besides the present
  var BURST_GAP = 1500; // ms of quiet that ends a burst of typing
  var CHUNKED = 65536; // texts longer than this are kept in shared pieces
  var PIECE = 2048; // at least this long; a piece ends after a line break

  // Designs are records of texts, numbers and flags, with a few small records and arrays
  // inside (the custom sheet, the list's column mapping): Core copies and compares them.
  var copyValue = Core.copy, sameValue = Core.same;

  // A long text as pieces cut after line breaks chosen by the line before them (a hash of
  // its end), so that an edit changes only the piece it falls in and the pieces after it
  // stay the same strings; equal pieces of all steps are one string.
  function Pieces(s, pool) {
    this.parts = [];
    var at = 0, n = s.length;
    while (at < n) {
      var end = at, cut = -1;
      while (cut < 0) {
        var nl = s.indexOf("\n", end);
        if (nl < 0) {
          cut = n;
          break;
        }
        var h = 0;
        for (var i = Math.max(end, nl - 16); i < nl; i++) h = (h * 31 + s.charCodeAt(i)) | 0;
        if ((nl + 1 - at >= PIECE && (h & 7) === 0) || nl + 1 - at >= 8 * PIECE) cut = nl + 1;
        end = nl + 1;
      }
      if (cut - at > 8 * PIECE) cut = at + 8 * PIECE; // a text without line breaks
      var p = s.slice(at, cut), kept = pool.get(p);
      // A new piece is copied out (and kept under its copy), so that it does not keep the
      // whole text it came from.
      if (kept === undefined) {
        kept = (" " + p).slice(1);
        pool.set(kept, kept);
      }
      this.parts.push(kept);
      at = cut;
    }
  }
  Pieces.prototype.text = function () {
    return this.parts.join("");
  };

  // A design of a step: its members as they were, the long texts in pieces once the step
  // is in the past.
  function snapDesign(d) {
    var o = {};
    for (var k in d) if (Object.prototype.hasOwnProperty.call(d, k)) o[k] = copyValue(d[k]);
    return o;
  }
  // Only long texts of lines are edited in place (a merge list); a picture is replaced
  // whole and stays one shared string.
  function packDesign(o, pool) {
    var packed = null;
    for (var k in o) {
      if (typeof o[k] === "string" && o[k].length > CHUNKED && o[k].indexOf("\n") >= 0) {
        if (!packed) packed = Object.assign({}, o);
        packed[k] = new Pieces(o[k], pool);
      }
    }
    return packed || o;
  }
  function unpackDesign(o) {
    var d = {};
    for (var k in o) {
      var v = o[k];
      d[k] = v instanceof Pieces ? v.text() : copyValue(v);
    }
    return d;
  }
  // Whether design d still equals the step's design o (whose long texts may be pieces).
  function unchanged(d, o) {
    if (!o) return false;
    var kd = Object.keys(d), ko = Object.keys(o);
    if (kd.length !== ko.length) return false;
    for (var i = 0; i < kd.length; i++) {
      var k = kd[i], v = o[k];
      if (k !== ko[i]) return false;
      if (v instanceof Pieces) {
        if (typeof d[k] !== "string" || d[k] !== v.text()) return false;
      } else if (!sameValue(d[k], v)) return false;
    }
    return true;
  }

  function make() {
    var steps = [], at = -1, burst = null, lastAt = 0, pool = new Map();
    // A design shared by several steps is packed once.
    var packedOf = new WeakMap();
    function pack(o) {
      var p = packedOf.get(o);
      if (p === undefined) {
        p = packDesign(o, pool);
        packedOf.set(o, p);
        packedOf.set(p, p);
      }
      return p;
    }

    function snapshot(doc) {
      var prev = at >= 0 ? steps[at].designs : [];
      var designs = doc.designs.map(function (d, i) {
        // A design at the same place that did not change is shared with the step before;
        // so is one that only moved (a delete before it).
        var p = prev[i];
        if (p && p.id === d.id && unchanged(d, p)) return p;
        for (var j = 0; j < prev.length; j++) if (prev[j].id === d.id && unchanged(d, prev[j])) return prev[j];
        return snapDesign(d);
      });
      return { cur: doc.cur, designs: designs };
    }

    function push(s) {
      if (at >= 0) {
        var old = steps[at];
        old.designs = old.designs.map(pack);
      }
      steps.length = at + 1; // a new change drops the steps that could be redone
      steps.push(s);
      if (steps.length > STEPS + 1) {
        steps.splice(0, steps.length - STEPS - 1);
        if (pool.size > 4096) repool();
      }
      at = steps.length - 1;
    }

    // Pieces no step holds any more are forgotten.
    function repool() {
      var next = new Map();
      steps.forEach(function (s) {
        s.designs.forEach(function (o) {
          for (var k in o) if (o[k] instanceof Pieces) o[k].parts.forEach(function (p) { next.set(p, p); });
        });
      });
      pool = next;
    }

    // Two steps hold the same designs (the window's current design aside). Pieces of one
    // pool are the same strings, so long texts compare piece by piece.
    function sameMember(a, b) {
      if (a === b) return true;
      var pa = a instanceof Pieces, pb = b instanceof Pieces;
      if (pa && pb) {
        if (a.parts.length !== b.parts.length) return false;
        for (var i = 0; i < a.parts.length; i++) if (a.parts[i] !== b.parts[i]) return false;
        return true;
      }
      return sameValue(pa ? a.text() : a, pb ? b.text() : b);
    }
    function sameStep(a, b) {
      if (a.designs.length !== b.designs.length) return false;
      for (var i = 0; i < a.designs.length; i++) {
        var x = a.designs[i], y = b.designs[i];
        if (x === y) continue;
        var kx = Object.keys(x), ky = Object.keys(y);
        if (kx.length !== ky.length) return false;
        for (var j = 0; j < kx.length; j++) if (!(kx[j] in y) || !sameMember(x[kx[j]], y[kx[j]])) return false;
      }
      return true;
    }

    // Changes another window made (Share's changes: del, add, set) go beneath every step,
    // so that undo and redo move through this window's own changes only and never take
    // back another window's. A step of ours that changed only what the other window then
    // changed again has nothing left to undo, and goes.
    function rebase(changes, make) {
      var last = steps.length - 1;
      changes.forEach(function (c) {
        var made = new Map(), added = null;
        steps.forEach(function (s, n) {
          var list = s.designs.slice();
          if (c.op === "set") {
            var i = Share.find(list, c.id);
            if (i < 0) return;
            var o = list[i], r = made.get(o);
            if (r === undefined) {
              // Its other members stay as the step keeps them (long texts in pieces).
              r = Object.assign({}, o);
              r[c.k] = copyValue(c.v);
              if (n !== last) r = pack(r);
              made.set(o, r);
            }
            list[i] = r;
          } else {
            if (c.op === "add" && !added) added = snapDesign(make(c.d));
            Share.applyTo(list, c, function () { return added; });
          }
          s.designs = list;
        });
      });
      var kept = [steps[0]], top = 0;
      for (var n = 1; n < steps.length; n++) {
        if (!sameStep(steps[n], kept[kept.length - 1])) kept.push(steps[n]);
        if (n === at) top = kept.length - 1;
      }
      if (kept.length !== steps.length) burst = null;
      steps = kept;
      at = top;
    }

    function docOf(s) {
      return { v: 1, designs: s.designs.map(unpackDesign), cur: s.cur };
    }

    return {
      // The document as it is when the window starts, or after something that may not be
      // undone; the steps before it are dropped.
      reset: function (doc) {
        steps = [];
        at = -1;
        burst = null;
        pool = new Map();
        push(snapshot(doc));
      },
      // After every change of doc. Changes with the same burst key (a typing field) within
      // BURST_GAP ms of each other make one step; any other change starts a step.
      change: function (doc, key, now) {
        if (at < 0) return this.reset(doc);
        var s = snapshot(doc);
        var t = typeof now === "number" ? now : Date.now();
        if (key && key === burst && t - lastAt < BURST_GAP && at === steps.length - 1 && at > 0) steps[at] = s;
        else push(s);
        burst = key || null;
        lastAt = t;
      },
      // Another window changed these members; make(value) builds an added design.
      rebase: function (changes, make) {
        if (at >= 0 && changes.length) rebase(changes, make);
      },
      // Ends a burst: the next change starts a step even in the same field.
      seal: function () {
        burst = null;
      },
      // The document one step back or forward (a new document of its own), or null.
      undo: function () {
        if (at <= 0) return null;
        burst = null;
        at--;
        return docOf(steps[at]);
      },
      redo: function () {
        if (at >= steps.length - 1) return null;
        burst = null;
        at++;
        return docOf(steps[at]);
      },
      canUndo: function () {
        return at > 0;
      },
      canRedo: function () {
        return at < steps.length - 1;
      },
      // How many steps back and forward are kept.
      depth: function () {
        return { back: Math.max(0, at), forward: Math.max(0, steps.length - 1 - at) };
      },
    };
  }

  return { make: make, STEPS: STEPS, BURST_GAP: BURST_GAP };
})();

export default History;
