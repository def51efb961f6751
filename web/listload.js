// ListLoad: the page's side of reading a merge list file. The readers run only in the list
// worker (web/listworker.js, which the page carries as a script element that does not run,
// #listWorker), so the window never holds a large file's work and carries the readers once.
// One worker per file, ended when the file is read; a worker that cannot run tells the user
// the file was not read, and the list stays as it was.
var ListLoad = (function () {
  "use strict";

  var READ_FAIL = "לא הצלחנו לקרוא את הקובץ.";
  // An error whose message is for the user.
  function mine(text) { var e = new Error(text); e.mine = true; return e; }
  function isWorkbook(name) { return /\.(xlsx|xlsm|ods)$/.test(String(name).toLowerCase()); }

  function startWorker() {
    var el = typeof document !== "undefined" && document.getElementById("listWorker");
    if (!el || typeof Worker === "undefined" || typeof Blob === "undefined") return null;
    try {
      var url = URL.createObjectURL(new Blob([el.textContent], { type: "text/javascript" }));
      var w = new Worker(url);
      URL.revokeObjectURL(url);
      return w;
    } catch (e) {
      return null;
    }
  }

  // Resolves {text, rows, total, partial} of the file; choose(names) picks one of several
  // sheets. Fails with an error whose message is for the user.
  function load(file, choose) {
    var w = startWorker();
    if (!w) return Promise.reject(mine(READ_FAIL));
    return new Promise(function (resolve, reject) {
      w.onmessage = function (e) {
        var m = e.data || {};
        if (m.names) {
          Promise.resolve(choose ? choose(m.names) : 0).then(function (i) {
            w.postMessage({ sheet: i });
          }, function () { w.postMessage({ sheet: -1 }); });
          return;
        }
        w.terminate();
        if (typeof m.error === "string") reject(mine(m.error));
        else resolve({ text: String(m.text || ""), rows: m.rows || 0, total: m.total || 0, partial: !!m.partial });
      };
      w.onerror = function (ev) {
        if (ev && ev.preventDefault) ev.preventDefault();
        w.terminate();
        reject(mine(READ_FAIL));
      };
      w.postMessage({ file: file });
    });
  }

  return { load: load, isWorkbook: isWorkbook, mine: mine, READ_FAIL: READ_FAIL };
})();

export default ListLoad;
