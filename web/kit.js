// The kit page: a print job's pages, composed from the job the host wrote into the page,
// laid out in their faces and measured, then printed when the window was opened to print.
import Beat from "./beat.js";
import Config from "./config.js";
import Core from "./core.js";
import Fit from "./fit.js";
import { expose } from "./expose.js";

expose({ Core, Fit });
(function () {
  "use strict";
  var data = Config.data, parts = Config.parts, k;
  // Any job data composes: what is not a job with a design prints the default design.
  try {
    k = Core.kitParts(Core.unpack(data), parts);
  } catch (e) {
    k = Core.kitParts(null);
  }
  document.title = k.title;
  document.getElementById("kitcss").textContent = k.css;

  // A large PDF export is printed in parts at once, each part by a page of its own in a
  // process of its own: part=i&of=n keeps the i-th of n runs of consecutive sheets (the
  // last run is never empty; earlier ones are when there are fewer sheets than parts).
  var sheets = k.sheets, part = /[?&]part=(\d+)&of=(\d+)(?:&|$)/.exec(location.search);
  if (part && +part[1] < +part[2]) {
    var n = +part[2], i = +part[1];
    sheets = sheets.slice(Math.floor((i * sheets.length) / n), Math.floor(((i + 1) * sheets.length) / n));
  }
  var body = sheets.join("");

  // The labels' faces come first, every weight they use with its Hebrew and its Latin file,
  // and the pages are put in once they are here (or after 3 seconds without them): a job is
  // then laid out and measured (overflow marks, automatic sizes) once, in its faces, not
  // first in stand-ins and again, which doubled the time of a large one. A face still
  // loading after that measures the labels again.
  var fonts = document.fonts, fitted = null;
  function fit() {
    try {
      Fit.run(document);
    } catch (e) {}
  }
  function compose() {
    document.body.innerHTML = body;
    fit();
    if (fonts && fonts.ready && Fit.loading(document)) return fonts.ready.then(fit);
  }
  if (k.font && fonts && fonts.load) {
    var loads = ["400", "700", "800"].map(function (w) {
      return fonts.load(w + " 16px " + k.font, "\u05d0a").then(null, function () {});
    }).concat((k.codeFaces || []).map(function (f) {
      // the barcodes' faces too, which would otherwise come during the first measure
      return fonts.load("16px " + f, "0").then(null, function () {});
    }));
    fitted = Promise.race([Promise.all(loads), new Promise(function (done) {
      setTimeout(done, 3000);
    })]).then(compose);
  } else {
    fitted = compose() || null;
  }

  // The page laid out in its faces, its pictures decoded: what the PDF export's browser
  // waits for before it prints. Resolves to the number of pages.
  globalThis.kitLaidOut = Promise.resolve(fitted)
    .then(function () {
      return fonts && fonts.ready;
    })
    .then(function () {
      return Promise.all(Array.prototype.map.call(document.images || [], function (img) {
        return img.decode ? img.decode().then(null, function () {}) : null;
      }));
    })
    .then(function () {
      return sheets.length;
    });

  // Keeps the host alive while this page is open.
  Beat.start();

  // The print window prints itself and closes once printing is done.
  if (/[?&]auto=1/.test(location.search)) {
    addEventListener("afterprint", function () {
      setTimeout(function () {
        close();
      }, 200);
    });
    setTimeout(function () {
      if (fitted) fitted.then(function () {
        print();
      });
      else print();
    }, 500);
  }
})();
