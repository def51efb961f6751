// The editor's output: printing, the calibration sheet and the PDF.
import Base from "./base.js";
import Core from "./core.js";
import { $, FOLDER_BTN, PRINT_DONE, X, bad, once, pdfDone } from "./edit.js";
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
  return askOverflow(d, function () { return printJob({ design: d }); });
});
// The calibration sheet needs a sheet that fits the page, not a list.
once($("pCalib"), function () {
  var d = X();
  if (!d) return;
  if (!Core.fits(Core.geom(d))) { bad("המידות גדולות מדף A4."); return; }
  return printJob({ design: d, calib: true });
});
once($("pdfBtn"), function () {
  if (!check()) return;
  return askOverflow(X(), pdf);
}, 0);
function pdf() {
  var d = X();
  if (!d) return;
  Base.busy("מכינים PDF...");
  return Base.api("/api/pdf", { name: d.name, data: { design: d }, parts: [] }).then(function () {
    Base.busy("");
    Base.toast(pdfDone(), [{ label: FOLDER_BTN, run: folder }]);
  }, function (e) {
    Base.busy("");
    bad(e.message);
  });
}

export { check, folder, printJob, pdf };
