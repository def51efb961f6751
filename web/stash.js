// Stash: keeps a window's unsaved changes in the browser's own stores (its plain storage
// and its database), so that typing done while the program is closed (a restart, a sleep)
// outlives the window, and merges such changes into the saved document once a program
// answers again.
// A window's changes are told member by member against the document it last knew to be
// saved (its base), each with a fingerprint of the base's value. A change goes into a
// document only where that document still holds the base's value: work saved later by
// another window, or a backup restored since, is never overwritten; such a change is a
// conflict, for the user to decide.
// Both stores are the page origin's (one per port of the program): a run on another port
// (the usual one held by another program) sees these changes again once the program runs
// on this port again.
import Core from "./core.js";
import Share from "./share.js";
var Stash = (function () {
  "use strict";

  var PREFIX = "pelmora-stash-";
  var WAIT_MS = 150;
  // The browser keeps some 5 million characters for a page's address; a record past this
  // is not tried (a merge list of megabytes changed whole).
  var ROOM = 4500000;
  var LARGE = 1000000, LARGE_WAIT_MS = 1500;
  // A record up to this long is sealed at every change (well under a millisecond); a
  // longer one (a long merge list typed in) only as it is written, so that its seals do
  // not hold up the typing. The change that makes a record long (a list pasted or loaded)
  // is sealed at once all the same, but only after the frame that shows it: its seal
  // (some 40 ms for 20,000 addresses) would hold the filled pane and its preview back.
  var EAGER = 100000;
  var copy = Core.copy, same = Core.same;

  var find = Share.find;

  // A fingerprint of a value: 53 bits of its JSON text, enough to tell the base's value
  // from another without keeping it.
  function hash(v) {
    var s = v === undefined ? "" : JSON.stringify(v), h1 = 0xdeadbeef, h2 = 0x41c6ce57;
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
    }
    h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
    return (h2 >>> 0).toString(36) + "." + (h1 >>> 0).toString(36);
  }

  // Fingerprints of base designs, by record and member ("" for the whole design); the
  // base's records are replaced, never changed, so a fingerprint holds while its record does.
  var prints = new WeakMap();
  function printOf(o, k) {
    var m = prints.get(o);
    if (!m) prints.set(o, (m = {}));
    var key = k === null ? "" : "." + k;
    if (!Object.prototype.hasOwnProperty.call(m, key)) m[key] = hash(k === null ? o : o[k]);
    return m[key];
  }

  // What changed from the base (designs as Share shadows them) to the document, each
  // change with the fingerprint of what it replaces and the name of its design (to ask by).
  function changes(base, doc) {
    return Share.diff(base, doc).map(function (c) {
      var o = c.op === "add" ? null : base[find(base, c.id)];
      if (c.op === "set") {
        c.b = printOf(o, c.k);
        c.n = doc.designs[find(doc.designs, c.id)].name;
      } else if (c.op === "del") {
        c.b = printOf(o, null);
        c.n = o.name;
      }
      return c;
    });
  }

  // A change into a list of designs, replacing the records it changes (the base's, and
  // another document's, are never changed in place).
  function put(list, c, make) {
    return Share.applyTo(list, c, make, true);
  }

  // Merges changes, in order, into a document: each where the document still holds what
  // the change replaced (or holds it already). Returns {doc (a new one), applied, conflicts}.
  function merge(doc, list, make) {
    var designs = doc.designs.slice(), applied = 0, conflicts = [];
    list.forEach(function (c) {
      var i = c.op === "add" ? find(designs, c.d.id) : find(designs, c.id);
      var fits;
      if (c.op === "set") {
        if (i >= 0 && same(designs[i][c.k], c.v)) return;
        fits = i >= 0 && hash(designs[i][c.k]) === c.b;
      } else if (c.op === "del") {
        if (i < 0) return;
        fits = hash(designs[i]) === c.b;
      } else {
        if (i >= 0 && same(designs[i], c.d)) return;
        fits = i < 0;
      }
      if (!fits) {
        conflicts.push(c);
        return;
      }
      if (put(designs, c, make)) applied++;
    });
    return { doc: { v: 1, designs: designs, cur: doc.cur }, applied: applied, conflicts: conflicts };
  }

  // Conflicts the user chose to keep after all: their values go in whatever the document
  // holds now; a design removed since comes back with the members typed into it.
  function force(doc, list, make) {
    var designs = doc.designs.slice();
    list.forEach(function (c) {
      var i = c.op === "add" ? find(designs, c.d.id) : find(designs, c.id);
      if (c.op === "add") {
        if (i >= 0) designs[i] = make(c.d);
        else put(designs, c, make);
      } else if (c.op === "del") {
        if (i >= 0) designs.splice(i, 1);
      } else if (i >= 0) put(designs, c, make);
      else {
        var back = {};
        back.id = c.id;
        back[c.k] = copy(c.v);
        // Members of the same design that follow are set on it.
        designs.push(make(back));
      }
    });
    return { v: 1, designs: designs, cur: doc.cur };
  }

  // f in a turn of its own after the page's next frame (at once when no frame comes: a
  // hidden page, or no page at all).
  function afterFrame(f) {
    var hidden = safe(function () { return typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden"; });
    if (hidden !== false) return setTimeout(f, 0);
    requestAnimationFrame(function () { setTimeout(f, 0); });
  }

  function safe(f) {
    try {
      return f();
    } catch (e) {
      return null;
    }
  }

  // The browser's database of the page's address, as a store of texts by key. A record in
  // it is on disk once its transaction completes; the plain storage holds its writes back
  // for a few seconds, and a browser that crashes (or a computer that loses its power)
  // meanwhile loses them. Every call resolves, null when the database could not be used.
  function database(name) {
    var opened = null;
    function db() {
      if (!opened) {
        opened = new Promise(function (resolve) {
          var r = safe(function () { return indexedDB.open(name, 1); });
          if (!r) return resolve(null);
          r.onupgradeneeded = function () { r.result.createObjectStore("texts"); };
          r.onsuccess = function () { resolve(r.result); };
          r.onerror = r.onblocked = function () { resolve(null); };
        });
      }
      return opened;
    }
    // f(store, out) asks; the call resolves out.value (true when none) once it is done.
    function run(mode, f) {
      return db().then(function (d) {
        return new Promise(function (resolve) {
          var tx = d && safe(function () { return d.transaction("texts", mode); }), out = { value: true };
          if (!tx) return resolve(null);
          tx.oncomplete = function () { resolve(out.value); };
          tx.onerror = tx.onabort = function () { resolve(null); };
          if (safe(function () { f(tx.objectStore("texts"), out); return true; }) === null) resolve(null);
        });
      });
    }
    return {
      put: function (k, text) { return run("readwrite", function (st) { st.put(text, k); }); },
      del: function (k) { return run("readwrite", function (st) { st.delete(k); }); },
      // All records: [[key, text], ...].
      all: function () {
        return run("readonly", function (st, out) {
          var ks = st.getAllKeys(), vs = st.getAll();
          vs.onsuccess = function () {
            out.value = ks.result.map(function (k, i) { return [k, vs.result[i]]; });
          };
        });
      },
    };
  }

  // The window's stash. opts.doc(): its document now; opts.id: the window's id;
  // opts.storage: a Storage (the page's localStorage when absent) and opts.db: a store of
  // texts as `database` makes (the page's database when absent; none in Node): each record
  // is written to both, the storage at once (it outlives a closing page), the database
  // lasting sooner; opts.now(): the clock; opts.failed(): a write of the stash went
  // through to neither (storage full or refused).
  // opts.seal(text) and opts.unseal(text) (promises, as Proof makes them): records are
  // kept sealed, and only records that unseal are read back. Sealing takes a moment the
  // closing page does not have, so each change is sealed as soon as it is made (one seal
  // at a time, the latest change next; a long record only as it is written), and the
  // write made as the window goes puts down bytes sealed already, then seals the rest
  // for as long as the page is still there.
  function create(opts) {
    // A browser that refuses a page its storage throws on the very name.
    var storage = opts.storage || safe(function () { return typeof localStorage === "object" ? localStorage : null; });
    var store = opts.db || (safe(function () { return typeof indexedDB === "object"; }) ? database("pelmora-stash") : null);
    var now = opts.now || Date.now;
    var seal = opts.seal || null, unseal = opts.unseal || null;
    var key = PREFIX + opts.id;
    var base = null, pending = [], written = "", t = 0, plain = true, lasting = true, large = false;
    // ready: the latest record sealed ({text, sealed, size}); turn counts the times the
    // window's record went (all saved): a seal begun before is of no use after.
    var ready = null, turn = 0, sealing = false, again = false, wanted = false, soon = 0, eager = true;

    // The record of this window, or null when nothing is unsaved.
    function record() {
      if (!base) return null;
      var doc = opts.doc(), list = pending.concat(changes(base, doc));
      if (!list.length) return null;
      return { v: 1, at: now(), cur: doc.cur, changes: list };
    }
    // About how long the record's text will be, without writing it.
    function rough(list) {
      var n = 0;
      list.forEach(function (c) {
        var vs = c.op === "set" ? [c.v] : c.op === "add" ? Object.keys(c.d).map(function (k) { return c.d[k]; }) : [];
        vs.forEach(function (v) { n += typeof v === "string" ? v.length : 64; });
      });
      return n;
    }
    // Whether two records' texts hold the same changes (only the time would differ).
    function alike(a, b) {
      return !!a && !!b && a.slice(a.indexOf(',"cur"')) === b.slice(b.indexOf(',"cur"'));
    }
    function remove(k) {
      if (storage) safe(function () { storage.removeItem(k); });
      if (store) store.del(k);
    }
    // The record's text (`kept` as it goes into the stores: sealed, or the same text).
    function keep(text, kept, size) {
      plain = !!storage && size <= ROOM && !!safe(function () {
        storage.setItem(key, kept);
        return true;
      });
      if (!plain && storage) safe(function () { storage.removeItem(key); });   // never an older record left there
      lasting = !!store;
      // A record that went nowhere is written again at the next chance.
      written = plain || store ? text : "";
      if (store) {
        store.put(key, kept).then(function (done) {
          if (written !== text) return;
          lasting = !!done;
          if (done || plain) return;
          written = "";
          if (opts.failed) opts.failed();
        });
      } else if (!plain && opts.failed) opts.failed();
    }
    // Seals the record now (or, while a seal is on its way, once it is done), and
    // writes it then when a write waits for it; a long one that no write waits for after
    // the next frame (framed: that frame is past).
    function prepare(framed) {
      soon = 0;
      if (sealing) {
        again = true;
        return;
      }
      var r = record();
      if (!r) return;
      var size = rough(r.changes), mine = turn;
      large = size > LARGE;
      eager = size <= EAGER;
      if (!eager && !wanted && framed !== true) {
        afterFrame(function () { prepare(true); });
        return;
      }
      var text = JSON.stringify(r);
      if (ready && alike(text, ready.text)) {
        if (wanted) {
          wanted = false;
          if (!alike(ready.text, written)) keep(ready.text, ready.sealed, ready.size);
        }
        return;
      }
      sealing = true;
      seal(text).then(function (sealed) {
        if (mine === turn) ready = { text: text, sealed: sealed, size: size };
      }, function () {
        // Never kept unsealed: told as a write that went nowhere.
        if (mine === turn && wanted && opts.failed) opts.failed();
      }).then(function () {
        sealing = false;
        if (again) {
          again = false;
          prepare();
        } else if (mine === turn && wanted && ready && ready.text === text) {
          wanted = false;
          if (!alike(text, written)) keep(text, ready.sealed, size);
        }
      });
    }
    // going: the window is closing, and only what is written at once is kept.
    function write(going) {
      if (t) {
        clearTimeout(t);
        t = 0;
      }
      if (!storage && !store) return;
      var r = record();
      if (!r) {
        turn++;
        ready = null;
        wanted = again = false;
        eager = true;
        if (written) remove(key);
        written = "";
        plain = lasting = true;
        return;
      }
      var size = rough(r.changes);
      large = size > LARGE;
      eager = size <= EAGER;
      var text = JSON.stringify(r);
      if (alike(text, written)) return;
      if (!seal) return keep(text, text, size);
      if (ready && alike(text, ready.text)) return keep(ready.text, ready.sealed, ready.size);
      // The latest change is not sealed yet: what is sealed goes down now if the window
      // is going, and the rest once it is sealed (if the page is still there).
      if (going && ready && !alike(ready.text, written)) keep(ready.text, ready.sealed, ready.size);
      wanted = true;
      prepare();
    }

    return {
      key: key,
      // Whether all that is unsaved is kept (the last write went through to a store).
      ok: function () {
        return plain || lasting;
      },
      // The document now known to be saved (start-up, a save that went through).
      base: function (designs) {
        base = designs;
        write();
      },
      // The designs known to be saved.
      known: function () {
        return base ? base.slice() : [];
      },
      // The document's designs as the base keeps them, for a save on its way.
      mark: function () {
        return Share.shadowOf(opts.doc());
      },
      // Another window changed these members (it saves them): they are not ours to keep.
      received: function (list) {
        if (!base) return;
        base = base.slice();
        list.forEach(function (c) {
          put(base, c, function (d) { return Share.shadowOf({ designs: [d] })[0]; });
        });
      },
      // The document changed: written a moment later (a longer one while the record is
      // megabytes long, so that typing in a long list is not held up by its writes).
      changed: function () {
        if (!storage && !store) return;
        if (!t) t = setTimeout(write, large ? LARGE_WAIT_MS : WAIT_MS);
        // Sealed at once (after the change's own work), so that a window closing in a
        // moment finds it ready; a long record only as it is written.
        if (seal && eager && !soon) soon = setTimeout(prepare, 0);
      },
      // The window is going: written now.
      flush: function () { write(true); },
      // Conflicts waiting for the user's answer stay stashed until it comes.
      hold: function (list) {
        pending = list.slice();
        write();
      },
      // The other windows' stashes, oldest first: resolves [{key, at, cur, changes}]. Of a
      // window's record in both stores, the later one.
      others: function () {
        var found = [];
        if (storage) {
          safe(function () {
            for (var i = 0; i < storage.length; i++) {
              var k = storage.key(i);
              if (k && k.indexOf(PREFIX) === 0) found.push([k, storage.getItem(k)]);
            }
          });
        }
        return (store ? store.all() : Promise.resolve(null)).then(function (more) {
          var all = found.concat(more || []).filter(function (p) {
            return p[0] !== key && String(p[0]).indexOf(PREFIX) === 0;
          });
          // A record that does not unseal (sealed under another key, changed, or plain
          // where plain ones are no longer taken) is not read, and left where it is.
          return Promise.all(all.map(function (p) {
            return unseal ? unseal(p[1]).then(null, function () { return null; }) : p[1];
          })).then(function (texts) {
            return all.map(function (p, i) { return [p[0], texts[i]]; });
          });
        }).then(function (all) {
          var by = {};
          all.forEach(function (p) {
            if (typeof p[1] !== "string") return;
            var r = safe(function () { return JSON.parse(p[1]); });
            if (!r || !Array.isArray(r.changes)) return;
            var rec = { key: p[0], at: Number(r.at) || 0, cur: r.cur, changes: r.changes };
            if (!by[rec.key] || by[rec.key].at < rec.at) by[rec.key] = rec;
          });
          return Object.keys(by).map(function (k) { return by[k]; }).sort(function (a, b) { return a.at - b.at; });
        });
      },
      // Stashes whose changes this window has taken over (and stashed as its own).
      drop: function (list) {
        write();
        list.forEach(function (r) { remove(r.key); });
      },
      // The changes this window has not saved, oldest first.
      own: function () {
        var r = record();
        return r ? r.changes : [];
      },
    };
  }

  return { create: create, database: database, changes: changes, merge: merge, force: force, hash: hash, PREFIX: PREFIX };
})();

export default Stash;
