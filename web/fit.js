// Fit: measures labels as the browser lays them out. It marks every label whose text
// leaves its box (class "ov"), and gives each label with the automatic size (class "fit")
// the largest text size, up to the design's own, at which its text stays inside.
// The preview, the kit page and the PDF run it on the same markup, so they agree.
import Core from "./core.js";
var Fit = (function () {
  "use strict";

  var MM = 96 / 25.4;
  // Text may reach this far past its box before it counts as overflowing (mm).
  var SLACK = 0.25;
  // Circular labels: text keeps this far inside the circle (mm).
  var ROUND_MARGIN = 0.5;
  // The automatic size tries the design's size times k / 100 for whole k down to MIN_K:
  // text is never made smaller than half the design's size, and what does not fit then is
  // marked instead.
  var MIN_K = 50;
  // A label that also grows (class "grow", with room to spare: an A4 sign) tries sizes up
  // to MAX_K: at most twice the design's size.
  var MAX_K = 200;
  var TEXTS = "b,i,p,u";

  // What one label needs for measuring: its text elements with their own sizes in pt,
  // and the insets of its box (the inner spacing the style sheet gives it).
  function prepare(lb, pads) {
    var tx = lb.querySelector(".tx");
    var els = tx ? tx.querySelectorAll(TEXTS) : [];
    var texts = [];
    for (var i = 0; i < els.length; i++) {
      if (els[i].parentNode !== tx) continue;
      // The size the markup gave, kept aside so that measuring again starts from it.
      var pt = parseFloat(els[i].getAttribute("data-pt") || els[i].style.fontSize);
      if (!(pt > 0)) continue;
      if (!els[i].hasAttribute("data-pt")) els[i].setAttribute("data-pt", String(pt));
      texts.push({ el: els[i], pt: pt });
    }
    var key = lb.className;
    var pad = pads[key];
    if (!pad) {
      var cs = getComputedStyle(lb);
      // Computed lengths are the box's own, before any zoom or scale around it.
      pad = pads[key] = [parseFloat(cs.paddingTop) || 0, parseFloat(cs.paddingRight) || 0,
        parseFloat(cs.paddingBottom) || 0, parseFloat(cs.paddingLeft) || 0, parseFloat(cs.width) || 0];
    }
    return { lb: lb, texts: texts, pad: pad, round: lb.classList.contains("rd"),
      auto: lb.classList.contains("fit"), grow: lb.classList.contains("grow"), k: 100, over: false };
  }

  function setSize(info, k) {
    info.k = k;
    for (var i = 0; i < info.texts.length; i++) {
      var t = info.texts[i];
      t.el.style.fontSize = Core.textPt((t.pt * k) / 100);
    }
  }

  function inEllipse(x, y, cx, cy, a, b) {
    var u = (x - cx) / a, v = (y - cy) / b;
    return u * u + v * v <= 1;
  }

  // True when some text of the label lies outside its box: above, below or beside the
  // inner spacing, or, on a circular label, outside the circle.
  function overflows(info, range) {
    var lb = info.lb, r = lb.getBoundingClientRect(), p = info.pad;
    if (!p[4] || !r.width) return false;
    // From the label's own lengths to where it is drawn (the page's zoom, a preview's scale).
    var z = r.width / p[4], slack = SLACK * MM * z;
    var top = r.top + p[0] * z - slack, right = r.right - p[1] * z + slack;
    var bottom = r.bottom - p[2] * z + slack, left = r.left + p[3] * z - slack;
    var cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    var ra = r.width / 2 - ROUND_MARGIN * MM * z, rb = r.height / 2 - ROUND_MARGIN * MM * z;
    for (var i = 0; i < info.texts.length; i++) {
      var el = info.texts[i].el, box = el.getBoundingClientRect();
      if (box.top < top || box.bottom > bottom) return true;
      range.selectNodeContents(el);
      var rects = range.getClientRects();
      for (var j = 0; j < rects.length; j++) {
        var q = rects[j];
        if (q.width <= 0) continue;
        if (q.left < left || q.right > right) return true;
        if (info.round) {
          var y0 = Math.max(q.top, box.top), y1 = Math.min(q.bottom, box.bottom);
          if (!inEllipse(q.left, y0, cx, cy, ra, rb) || !inEllipse(q.right, y0, cx, cy, ra, rb) ||
            !inEllipse(q.left, y1, cx, cy, ra, rb) || !inEllipse(q.right, y1, cx, cy, ra, rb)) return true;
        }
      }
    }
    return false;
  }

  // Measures and sizes every label under root (a document or an element). All labels
  // searching for their size move together, so each step costs one layout of the page.
  // Returns one {over, k} per label, in document order: over when its text still leaves
  // its box, k the percentage of the design's size it was given.
  function run(root) {
    var doc = root.ownerDocument || root, range = doc.createRange(), pads = {};
    var all = root.querySelectorAll(".lb"), infos = [], i;
    for (i = 0; i < all.length; i++) infos.push(prepare(all[i], pads));
    // A label measured again starts from the design's size.
    for (i = 0; i < infos.length; i++) if (infos[i].auto) setSize(infos[i], 100);
    var search = [];
    for (i = 0; i < infos.length; i++) {
      var info = infos[i];
      info.over = overflows(info, range);
      if (info.over && info.auto && info.texts.length) {
        info.lo = MIN_K - 1; // k known to fit (or below the smallest tried)
        info.hi = 100; // k known not to fit
        search.push(info);
      } else if (!info.over && info.grow && info.texts.length) {
        info.lo = 100; // fits
        info.hi = MAX_K + 1; // taken not to fit
        search.push(info);
      }
    }
    while (search.length) {
      var next = [];
      for (i = 0; i < search.length; i++) setSize(search[i], (search[i].lo + search[i].hi) >> 1);
      for (i = 0; i < search.length; i++) {
        var s = search[i];
        if (overflows(s, range)) s.hi = s.k;
        else s.lo = s.k;
        if (s.hi - s.lo > 1) next.push(s);
      }
      search = next;
    }
    var out = [];
    for (i = 0; i < infos.length; i++) {
      var f = infos[i];
      if (f.auto && f.over) {
        setSize(f, Math.max(f.lo, MIN_K));
        f.over = f.lo < MIN_K;
      } else if (f.grow && f.lo >= 100) setSize(f, f.lo);
      f.lb.classList.toggle("ov", f.over);
      out.push({ over: f.over, k: f.k });
    }
    return out;
  }

  // Which labels of a whole print job of design d leave their box, laid out from the
  // job's own markup in a hidden frame of this window, as the kit page lays them out:
  // {count: labels that do, own: whether the design's own texts do, rows: the list lines
  // whose labels do, each once, in order}. The last answer is kept for the same markup.
  // A job whose markup is larger than this is not laid out after every change: a hidden
  // layout of tens of thousands of labels (or of rows with thousands of cells) holds the
  // window for seconds. The preview's page and enlarged label are still measured and marked.
  var REPORT_MAX = 3000000;
  var frame = null, lastDoc = "", lastReport = null;
  function report(d) {
    // The first page tells about how long the whole job's markup is; a job far past the
    // limit is not even composed (20,000 labels take a tenth of a second to compose).
    var first = Core.kitParts({ design: d, page: 0 });
    if (first.body.length * first.total > 2 * REPORT_MAX) return { count: 0, own: false, rows: [], measured: false };
    var k = Core.kitParts({ design: d });
    if (k.body.length > REPORT_MAX) return { count: 0, own: false, rows: [], measured: false };
    var doc = '<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>' + k.css +
      "</style></head><body>" + k.body + "</body></html>";
    if (doc === lastDoc && lastReport) return lastReport;
    if (!frame || !frame.isConnected) {
      frame = document.createElement("iframe");
      frame.setAttribute("aria-hidden", "true");
      frame.tabIndex = -1;
      frame.style.cssText = "position:fixed;top:0;left:-10000px;width:800px;height:1123px;border:0;visibility:hidden";
      document.body.appendChild(frame);
    }
    var fd = frame.contentDocument;
    fd.open();
    fd.write(doc);
    fd.close();
    var res = run(fd), lines = Core.itemLines(d), out = { count: 0, own: false, rows: [] }, seen = {};
    for (var i = 0; i < res.length; i++) {
      if (!res[i].over) continue;
      out.count++;
      var line = lines[i] || 0;
      if (!line) out.own = true;
      else if (!seen[line]) {
        seen[line] = true;
        out.rows.push(line);
      }
    }
    // Measured while this window still loads the faces: asked again, it measures again.
    if (!loading(document)) {
      lastDoc = doc;
      lastReport = out;
    }
    return out;
  }

  // Whether a face of the document is still coming. (The set's own status can read
  // "loading" for a while after any change of the page, with every face already in.)
  function loading(doc) {
    var fonts = doc.fonts, any = false;
    if (fonts && fonts.forEach) fonts.forEach(function (f) { if (f.status === "loading") any = true; });
    return any;
  }

  return { run: run, report: report, loading: loading, MIN_K: MIN_K };
})();

export default Fit;
