// DocStore: the editor window's data document and the one way it changes. The document
// ({v, designs, cur}) lives here; every part of the window reads it through doc() and
// current(), and changes it only by one of the operations below, never by assigning to it
// or splicing its lists. Each operation tells, in this order, the undo history, the other
// windows (Share), the unsaved-changes stash (Stash), the saver (Saver), and then every
// subscriber (the view), so that no caller chooses which of them hear of a change.
//
//   var store = create({ doc, design, empty, typed, history });
//   store.attach({ share, stash, saver });   // made after the store: they read store.doc
//   store.subscribe(function (e) { ... });   // e.op names the operation (below)
//
// Reading (the records are the live ones: read them, never change them):
//   doc()            the document
//   current()        the design the window shows (the one `cur` names, else the first), or null
//   canUndo(), canRedo(), depth()   as the history says
//
// Changes, with what each one tells (history / Share / Stash / Saver):
//   set(k, v, burst)   member k of the current design, normalised with the design's rules:
//                      a step (a burst of typing in one member, or in `burst`, is one step) /
//                      changed / changed / saved after a pause. False when there is no design.
//   setAll(members)    several members of the current design at once ({k: v}): one step, as set.
//   add(d, at)         design d (a record as design() makes it) at index `at` (else last),
//                      and shown: a step / changed / changed / saved at once.
//   remove(id)         the design taken out (the empty design put in if none is left), the
//                      first one shown: as add. Returns the index it had, or -1.
//   list(designs, cur) the list of designs made to hold these (each design changed in place,
//                      as another window's change would be), `cur` shown when given: as add.
//   restore(doc)       a backup: the whole document replaced: as add.
//   select(id)         another design shown: no step, not shared (each window shows its own)
//                      / - / - / saved after a pause.
//   undo(), redo()     the document of the step before or after (a design it brings back is
//                      shown): moved / changed / changed / saved after a pause. False when
//                      there is no such step.
//   load(doc)          the document the window starts with (or starts anew with): the
//                      history's first step, the other windows' base; nothing is saved.
//   merge(doc)         designs kept elsewhere (the stashes of closed windows) brought in
//                      beneath this window's own steps: rebased / its new base / - / -.
//   save(now)          nothing changed, the document is to be saved (start-up, the program
//                      found again): saved after a pause, or at once when `now`.
//   seal()             ends a burst of typing: the next change is a step of its own.
// From the other windows (Share's options `apply` and `received`):
//   take(c)            puts one change of another window into the document; true when it
//                      changed it.
//   received(changes)  the changes taken: beneath the history's steps / - / not ours to keep
//                      / saved after a pause.
// Subscribers hear {op} after each of these ("set" with k, the member; "received" with
// changes), seal() and save() aside.
import Share from "./share.js";

// opts.doc: the document to begin with; opts.design(x): a design record from a value (the
// design's rules); opts.empty(): the design a document holds when it would hold none;
// opts.typed: the members typed into a field ({title: 1, ...}); opts.history: the undo
// history (History.make()).
function create(opts) {
  var D = opts.doc;
  var design = opts.design, history = opts.history, typed = opts.typed || {};
  var share = null, stash = null, saver = null;
  var views = [];

  function current() {
    var i = D.designs.length ? Share.find(D.designs, D.cur) : -1;
    return i >= 0 ? D.designs[i] : D.designs[0] || null;
  }
  // The document names a design it holds (after a change that may have taken it out).
  function keepCur() {
    if (Share.find(D.designs, D.cur) < 0) D.cur = D.designs.length ? D.designs[0].id : "";
  }

  // The current design's record brought within the design's rules in place (the views
  // hold it).
  function bound(d) {
    var n = design(d);
    for (var key in n) if (Object.prototype.hasOwnProperty.call(n, key)) d[key] = n[key];
  }
  function tell(e) {
    for (var i = 0; i < views.length; i++) views[i](e);
  }
  function save(now) {
    if (saver) saver.save(now);
  }
  // A change made in this window: a step, shared, stashed, saved.
  function changed(e, burst, now) {
    history.change(D, burst || null);
    if (share) share.changed();
    if (stash) stash.changed();
    save(now);
    tell(e);
  }
  // The document of another step in place of this one: a design it brings back (an undone
  // delete, a redone copy) is the one shown; shared and stashed like a change.
  function moved(doc, e) {
    var had = {};
    D.designs.forEach(function (d) {
      had[d.id] = true;
    });
    D = doc;
    var back = D.designs.filter(function (d) {
      return !had[d.id];
    })[0];
    if (back) D.cur = back.id;
    keepCur();
    if (share) share.changed();
    if (stash) stash.changed();
    save();
    tell(e);
    return true;
  }
  // Makes the document hold these designs by the changes that lead there (set in the
  // records themselves, added by the design's rules); gives the changes.
  function become(designs) {
    var cs = Share.diff(Share.shadowOf(D), { designs: designs });
    cs.forEach(function (c) {
      Share.applyTo(D.designs, c, design);
    });
    return cs;
  }

  return {
    doc: function () {
      return D;
    },
    current: current,
    canUndo: function () {
      return history.canUndo();
    },
    canRedo: function () {
      return history.canRedo();
    },
    depth: function () {
      return history.depth();
    },

    attach: function (parts) {
      if (parts.share) share = parts.share;
      if (parts.stash) stash = parts.stash;
      if (parts.saver) saver = parts.saver;
    },
    // f(e) after every change; returns what stops it.
    subscribe: function (f) {
      views.push(f);
      return function () {
        var i = views.indexOf(f);
        if (i >= 0) views.splice(i, 1);
      };
    },

    set: function (k, v, burst) {
      var d = current();
      if (!d) return false;
      d[k] = v;
      bound(d);
      changed({ op: "set", k: k }, burst || (typed[k] ? k : null));
      return true;
    },
    setAll: function (members) {
      var d = current();
      if (!d) return false;
      Object.keys(members).forEach(function (k) {
        d[k] = members[k];
      });
      bound(d);
      changed({ op: "set", k: Object.keys(members)[0], ks: Object.keys(members) }, null);
      return true;
    },
    add: function (d, at) {
      if (typeof at === "number") D.designs.splice(Math.max(0, Math.min(at, D.designs.length)), 0, d);
      else D.designs.push(d);
      D.cur = d.id;
      changed({ op: "add" }, null, true);
    },
    remove: function (id) {
      var i = Share.find(D.designs, id);
      if (i >= 0) D.designs.splice(i, 1);
      if (!D.designs.length) D.designs.push(opts.empty());
      D.cur = D.designs[0].id;
      changed({ op: "remove" }, null, true);
      return i;
    },
    list: function (designs, cur) {
      become(designs);
      if (typeof cur === "string") D.cur = cur;
      changed({ op: "list" }, null, true);
    },
    restore: function (doc) {
      D = doc;
      changed({ op: "restore" }, null, true);
    },
    select: function (id) {
      D.cur = id;
      save();
      tell({ op: "select" });
    },
    undo: function () {
      var doc = history.undo();
      return doc ? moved(doc, { op: "undo" }) : false;
    },
    redo: function () {
      var doc = history.redo();
      return doc ? moved(doc, { op: "redo" }) : false;
    },
    load: function (doc) {
      D = doc;
      if (!D.designs.length) {
        var s = opts.empty();
        D.designs.push(s);
        D.cur = s.id;
      }
      history.reset(D);
      if (share) share.reset();
      tell({ op: "load" });
    },
    merge: function (doc) {
      var come = become(doc.designs);
      keepCur();
      history.rebase(come, design);
      if (share) share.reset();
      tell({ op: "merge" });
    },
    save: save,
    seal: function () {
      history.seal();
    },

    take: function (c) {
      return Share.applyTo(D.designs, c, design);
    },
    received: function (changes) {
      history.rebase(changes, design);
      if (stash) stash.received(changes);
      save();
      tell({ op: "received", changes: changes });
    },
  };
}

export { create };
