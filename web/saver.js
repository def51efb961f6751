// Saver: sends the data document to the host a moment after each change, one
// large request at a time, and as a keepalive request when the window goes. The
// program's other windows hear of each change through Share, not from here.
import Base from "./base.js";
var Saver = (function () {
  "use strict";

  // A request made while the window closes survives only as a keepalive
  // request, and the browser allows those 64 KB in all.
  var KEEPALIVE_MAX = 60000;
  // The host takes bodies up to 40 MiB; the document stays well below that.
  var DOC_MAX = 38 * 1024 * 1024;
  var WAIT_MS = 500;
  var FRAME_MS = 20;
  var SAVE_FAILED = "השמירה לא הצליחה";
  var FAILED = SAVE_FAILED + ": ";
  // The host's own sentence (which begins with the same words, alone or with
  // the cause) as it is, else ours before its text: never the words twice.
  function failure(e) {
    var m = e && e.message ? String(e.message) : "";
    return m.indexOf(SAVE_FAILED) === 0 ? m : FAILED + m;
  }

  // The bytes of a text in UTF-8: a Hebrew letter takes two, so a document of
  // long Hebrew lists is twice as large on the wire as it is long.
  function utf8Length(s) {
    var n = s.length;
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      if (c >= 0x80) n += c < 0x800 ? 1 : c >= 0xd800 && c <= 0xdbff ? 0 : 2;   // a pair: 4 bytes for 2 units
    }
    return n;
  }
  // Whether doc, with `extra` more bytes, stays within what the host takes.
  function fits(doc, extra) {
    var s = JSON.stringify(doc), more = extra || 0;
    if (3 * s.length + more <= DOC_MAX) return true;   // no text of it can be larger
    return utf8Length(s) + more <= DOC_MAX;
  }
  // The bytes of a value as the document's JSON holds it.
  function size(v) {
    return utf8Length(JSON.stringify(v));
  }

  // opts.doc() gives the document as it is now; opts.failed(text, error) shows a
  // failure to the user; opts.mark() is asked, as each save goes out, for what stands for
  // the document sent, and opts.saved(mark) is told of each save that went through.
  function create(opts) {
    var saveT = 0, bigT = 0;
    var inFlight = false, again = false;
    // Nothing is saved before the stored document has arrived: a change made to
    // the sample shown meanwhile must never overwrite the saved work.
    var ready = false;
    // A document too big for a keepalive request is never left waiting: it is
    // sent a frame after it changes, one request at a time, and a change made
    // meanwhile follows when that returns.
    function tooBig() {
      var doc = opts.doc(), logos = 0;
      for (var i = 0; i < doc.designs.length; i++) logos += doc.designs[i].logo.length;
      if (logos > KEEPALIVE_MAX) return true;   // spares a large document's text on every key
      var s = JSON.stringify(doc);
      return s.length * 3 > KEEPALIVE_MAX && (s.length > KEEPALIVE_MAX || new TextEncoder().encode(s).length > KEEPALIVE_MAX);
    }

    function mark() {
      return opts.mark ? opts.mark() : null;
    }
    function post() {
      var doc = opts.doc(), m = mark();
      return Base.api("/api/data", doc).then(function () {
        if (opts.saved) opts.saved(m);
      }, function (e) { opts.failed(failure(e), e); });
    }

    function sendBig() {
      if (inFlight) { again = true; return; }
      inFlight = true;
      post().then(function () {
        inFlight = false;
        if (again) { again = false; send(); }
      });
    }

    function send() {
      saveT = 0;
      if (tooBig()) sendBig(); else post();
    }

    // A change was made: saved after a pause, or at once when `now`.
    function save(now) {
      if (!ready) return;
      if (saveT) { clearTimeout(saveT); saveT = 0; }
      if (now) send();
      else if (tooBig()) {
        // A frame's time first, so the key just typed shows before the document is encoded.
        if (!bigT) bigT = setTimeout(function () { bigT = 0; sendBig(); }, FRAME_MS);
      } else saveT = setTimeout(send, WAIT_MS);
    }

    // The window is being hidden or closed: what waits goes out now, as a
    // keepalive request so that it outlives the page.
    function flush() {
      if (!ready) return;
      if (bigT) {
        clearTimeout(bigT);
        bigT = 0;
        if (!inFlight) { sendBig(); return; }
        again = true;
      }
      // A large document waiting behind a save on its way cannot wait any longer.
      if (again) { again = false; post(); return; }
      if (!saveT) return;
      clearTimeout(saveT);
      saveT = 0;
      var doc = opts.doc(), m = mark();
      // Refused as a keepalive request (or not sent at all): an ordinary one still may arrive.
      Base.api("/api/data", doc, { keepalive: true }).then(function () {
        if (opts.saved) opts.saved(m);
      }, function (e) {
        if (e && e.gone) post();
        else opts.failed(failure(e), e);
      });
    }

    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") flush();
    });

    return {
      // The stored document has arrived: changes are saved from now on.
      start: function () { ready = true; },
      // Nothing is saved until start again (the saved work could not be read); what
      // waits is dropped.
      stop: function () {
        ready = false;
        clearTimeout(saveT);
        clearTimeout(bigT);
        saveT = bigT = 0;
        again = false;
      },
      save: save,
      flush: flush
    };
  }

  return { create: create, fits: fits, size: size, KEEPALIVE_MAX: KEEPALIVE_MAX, DOC_MAX: DOC_MAX };
})();

export default Saver;
