// Beat: tells the host every few seconds that a window of ours is still open.
var Beat = (function () {
  "use strict";

  var EVERY_MS = 5000;
  var started = false, onPage = false;

  // The beat itself, the same in a worker and on the page.
  function beatSource(url) {
    return "(function () { var a = " + JSON.stringify(url) + "; setInterval(function () { " +
      "try { fetch(a, { cache: \"no-store\" }).catch(function () {}); } catch (e) {} }, " + EVERY_MS + "); })();";
  }

  function fromPage(url) {
    if (onPage) return;
    onPage = true;
    setInterval(function () {
      try {
        fetch(url, { cache: "no-store" }).catch(function () {});
      } catch (e) { /* the next beat tries again */ }
    }, EVERY_MS);
  }

  // A hidden or minimised window gets its timers cut to one wake-up a minute
  // after some minutes, longer than the host waits before it ends; a worker's
  // timers keep their pace, so the beat runs there. The page's own timer takes
  // over only when no worker can be made or the worker fails.
  function start() {
    if (started) return;
    started = true;
    // A worker made from a blob has no base address of its own: give it a full one.
    var url = location.protocol + "//" + location.host + "/alive";
    var worker = null;
    try {
      worker = new Worker(URL.createObjectURL(new Blob([beatSource(url)], { type: "text/javascript" })));
    } catch (e) {
      worker = null;
    }
    if (!worker) {
      fromPage(url);
      return;
    }
    worker.addEventListener("error", function (ev) {
      ev.preventDefault();
      worker.terminate();
      fromPage(url);
    });
  }

  return { start: start, EVERY_MS: EVERY_MS };
})();

export default Beat;
