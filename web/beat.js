// Beat: tells the host every few seconds that a window of ours is still open.
var Beat = (function () {
  "use strict";

  var EVERY_MS = 5000;
  var started = false;

  // The beat itself, the same on the page and in a worker.
  function beatSource(url) {
    return "(function () { var a = " + JSON.stringify(url) + "; setInterval(function () { " +
      "try { fetch(a, { cache: \"no-store\" }).catch(function () {}); } catch (e) {} }, " + EVERY_MS + "); })();";
  }

  // A hidden or minimised window gets its timers cut to one wake-up a minute
  // after some minutes, longer than the host waits before it ends; a worker's
  // timers keep their pace, so the beat runs in a worker too. The page's own
  // timer always runs as well: it covers a window where no worker can be made,
  // or where the worker fails.
  function start() {
    if (started) return;
    started = true;
    // A worker made from a blob has no base address of its own: give it a full one.
    var url = location.protocol + "//" + location.host + "/alive";
    setInterval(function () {
      try {
        fetch(url, { cache: "no-store" }).catch(function () {});
      } catch (e) { /* the next beat tries again */ }
    }, EVERY_MS);
    try {
      new Worker(URL.createObjectURL(new Blob([beatSource(url)], { type: "text/javascript" })));
    } catch (e) { /* the page's timer beats alone */ }
  }

  return { start: start, EVERY_MS: EVERY_MS };
})();
