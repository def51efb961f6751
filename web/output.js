// The editor's output: printing, the calibration sheet and the PDF.
import Base from "./base.js";
import Core from "./core.js";
import { $, FOLDER_BTN, PRINT_DONE, X, bad, once, pdfDone, printer, store } from "./edit.js";
import { rowCount } from "./panel.js";
import { askOverflow } from "./preview.js";

// ---------- output ----------
function check() {
  var d = X();
  if (!d) return false;
  if (!Core.fits(Core.geom(d))) { bad("המידות גדולות מדף A4."); return false; }
  if (d.useList && !rowCount(d)) { bad("הרשימה ריקה. מוסיפים שורות, או מבטלים את הרשימה."); return false; }
  return true;
}
function folder() { Base.api("/api/folder", {}).then(null, function () {}); }
function printJob(data) {
  return Base.api("/api/print", { data: data, parts: [] }).then(function () {
    Base.toast(PRINT_DONE);
  }, function (e) { bad(e.message); });
}
once($("printBtn"), function () {
  if (!check()) return;
  var d = X();
  return askOverflow(d, function () { return printJob({ design: d, printer: printer }); });
});
// The calibration sheet needs a sheet that fits the page, not a list.
once($("pCalib"), function () {
  var d = X();
  if (!d) return;
  if (!Core.fits(Core.geom(d))) { bad("המידות גדולות מדף A4."); return; }
  return printJob({ design: d, calib: true, printer: printer });
});
once($("pdfBtn"), function () {
  if (!check()) return;
  return askOverflow(X(), pdf);
}, 0);
// The pointer on the PDF button (or the focus): an export is likely, so the host starts its
// browser for PDF files now rather than when it is asked, and lays out the page of the job
// the click would export. Each job is sent once, again only after it was exported or a
// minute later (the host keeps a page laid out ahead that long).
var readyJob = "", readyAsked = 0;
// `pages` tells the host how large the export is, so that it prints a large one in parts
// at once; the pages themselves are still counted where they are laid out.
function pdfJob(d) {
  return { data: { design: d, printer: printer }, parts: [], pages: Core.kitCount({ design: d }).pages };
}
function pdfReady() {
  var d = X(), job = d ? pdfJob(d) : {}, text = JSON.stringify(job);
  if (text === readyJob && Date.now() - readyAsked < 60000) return;
  readyJob = text;
  readyAsked = Date.now();
  Base.api("/api/pdfready", job).then(null, function () {});
}
$("pdfBtn").addEventListener("pointerenter", pdfReady);
// The focus of a click asks nothing more: the pointer came first.
$("pdfBtn").addEventListener("focus", function () {
  if ($("pdfBtn").matches(":focus-visible")) pdfReady();
});
// A large export is printed in parts at once, each by a page that the host's browser for
// PDF files makes ready beforehand, which takes it about a second from its start. A design
// of that size (shown when the window opens, or made so by a list) has the browser started
// and its pages made ready at once, so that its first export does not wait for them: once
// each time the design shown becomes large, a moment after the changes stop.
var LARGE_PAGES = 10, WARM_AFTER = 1500, wasLarge = false, warmTimer = 0;
function warmCheck() {
  var d = X(), pages = d ? Core.kitCount({ design: d }).pages : 0, large = pages >= LARGE_PAGES;
  if (large && !wasLarge) Base.api("/api/pdfready", { pages: pages }).then(null, function () {});
  wasLarge = large;
}
function warmSoon() {
  clearTimeout(warmTimer);
  warmTimer = setTimeout(warmCheck, WARM_AFTER);
}
store.subscribe(warmSoon);
warmSoon();
// Exports of more than this many pages say what they are doing and can be cancelled.
var LONG_PAGES = 3, ASK_EVERY = 400;
var CANCELLED = "שמירת ה-PDF בוטלה.";
function ticket() {
  var b = new Uint8Array(12);
  crypto.getRandomValues(b);
  return Array.prototype.map.call(b, function (x) { return (x < 16 ? "0" : "") + x.toString(16); }).join("");
}
// What the cover says at each stage of a long export, from the host's answer.
function stageText(st, pages) {
  if (st.stage === "writing") {
    var total = st.total || pages;
    return "כותבים את הדפים: " + Math.min(st.done, total) + " מתוך " + total;
  }
  if (st.stage === "waiting") return "מחכים לשמירה הקודמת…";
  return "מסדרים את המדבקות… (" + pages + " דפים)";
}
function pdf() {
  var d = X();
  if (!d) return;
  var job = pdfJob(d), pages = job.pages, long = pages > LONG_PAGES;
  var t = ticket(), asking = null, stopped = false;
  if (long) {
    Base.busy("מסדרים את המדבקות… (" + pages + " דפים)", function () {
      stopped = true;
      Base.busy("מבטלים…", null);
      Base.api("/api/pdfcancel", { ticket: t }).then(null, function () {});
    });
    asking = setInterval(function () {
      Base.api("/api/pdfstate", { ticket: t }).then(function (st) {
        if (asking && !stopped && st && st.stage) Base.busy(stageText(st, pages));
      }, function () {});
    }, ASK_EVERY);
  } else {
    Base.busy("מכינים PDF...");
  }
  var end = function () {
    clearInterval(asking);
    asking = null;
    Base.busy("");
  };
  readyJob = "";
  job.name = d.name;
  job.ticket = t;
  return Base.api("/api/pdf", job).then(function () {
    end();
    Base.toast(pdfDone(d), [{ label: FOLDER_BTN, run: folder }]);
  }, function (e) {
    end();
    if (stopped && e.message === CANCELLED) Base.toast(CANCELLED);
    else bad(e.message);
  });
}

export { check, folder, printJob, pdf };
