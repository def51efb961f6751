// Base: the window's road to the host, its messages and dialogs, the terms, About, updates and announcements.
/* global TOKEN, WINDOW_KEYS */   // the run's token and the window's keys, from the page's inline configuration
import Beat from "./beat.js";
import Proof from "./proof.js";
var Base = (function () {
  "use strict";

  // The maker's home page; must match the host's build setting PELMORA_SITE_ROOT.
  var SITE = "https://korvid.example/";

  var TXT = {
    gone: "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.",
    impostor: "תוכנה אחרת עונה בכתובת של Pelmora, ולכן החלון לא שולח אליה דבר. מה שכתבתם שמור בחלון הזה, ויישמר כשהתוכנה שלכם תיפתח שוב.",
    failed: "משהו לא הצליח. נסו שוב.",
    wait: "רגע...",
    yes: "כן",
    checking: "בודקים...",
    checkFailed: "לא הצלחנו לבדוק עכשיו.",
    offline: "לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.",
    newer: "יש גרסה חדשה: ",
    current: "יש לכם את הגרסה החדשה ביותר.",
    download: "⬇ להורדת הגרסה החדשה",
    newerToast: ["יש גרסה חדשה של התוכנה (", "). העבודות השמורות יישארו."],
    downloadShort: "⬇ להורדה",
    adIcon: "📣",
    adMore: "לפרטים",
    adClose: "סגירת ההודעה"
  };

  var toastTimer = 0;
  var lastFocus = [];
  var news = null;

  function noop() {}

  function $(id) {
    return document.getElementById(id);
  }

  function make(tag, cls, text) {
    var el = document.createElement(tag);
    if (cls) el.className = cls;
    if (text != null) el.textContent = String(text);
    if (tag === "button") el.type = "button";
    return el;
  }

  // The program proves it is the user's own before each request (see proof.js): a
  // request goes only to an answer that proved it moments before. Requests made while a
  // proof is on its way share it. A page without keys (one the program did not serve,
  // or a test's) sends as it is.
  var proof = Proof.create(typeof WINDOW_KEYS === "string" ? WINDOW_KEYS : "");
  var proving = null, provenAt = -Infinity;
  // A request sent as the window closes cannot wait for a proof: it goes when the last
  // one is this recent, else it is left to what the window keeps.
  var FRESH_MS = 3000;
  function proven() {
    if (!proof.ready) return Promise.resolve();
    if (!proving) {
      proving = proof.prove().then(function (token) {
        proving = null;
        provenAt = Date.now();
        window.TOKEN = token;   // the run's token, which the page's inline configuration set
      }, function (e) {
        proving = null;
        provenAt = -Infinity;
        var err = new Error(e && e.impostor ? TXT.impostor : TXT.gone);
        err.gone = true;
        if (e && e.impostor) err.impostor = true;
        throw err;
      });
    }
    return proving;
  }

  // A request to the host; resolves the reply's JSON object, or fails with its
  // error text. A failure to reach the host at all carries `gone` (and `impostor` as
  // well when another program answered that could not prove it is ours). With
  // opts.keepalive the request outlives the page (bodies up to 64 KB).
  function api(path, body, opts) {
    if (!proof.ready || (opts && opts.keepalive && Date.now() - provenAt < FRESH_MS)) return send(path, body, opts);
    return proven().then(function () { return send(path, body, opts); });
  }
  function send(path, body, opts) {
    var init = {
      method: body === undefined ? "GET" : "POST",
      headers: { "X-Token": TOKEN, "Content-Type": "application/json" }
    };
    if (body !== undefined) init.body = JSON.stringify(body);
    if (opts && opts.keepalive) init.keepalive = true;
    var sent;
    try {
      sent = fetch(path, init);
    } catch (e) {
      sent = Promise.reject(e);
    }
    return sent.then(
      function (res) {
        return res.text().catch(function () { return ""; }).then(function (text) {
          var v = null;
          try { v = JSON.parse(text); } catch (e) { v = null; }
          if (v === null || typeof v !== "object") v = {};
          if (!res.ok) {
            var e = new Error(typeof v.error === "string" && v.error ? v.error : TXT.failed);
            // 403: the run token is not this host's (the program was started again).
            e.status = res.status;
            throw e;
          }
          return v;
        });
      },
      function () {
        var e = new Error(TXT.gone);
        e.gone = true;
        throw e;
      }
    );
  }

  // Messages

  // Each message shown has a number (toast returns it): hideToast(n) takes the message away
  // only while it is still the one shown; without a number, whatever is shown.
  var toastShown = 0;
  function hideToast(n) {
    if (typeof n === "number" && n !== toastShown) return;
    $("toast").hidden = true;
  }

  function toast(text, buttons, bad) {
    var box = $("toastBtns");
    var list = buttons || [];
    $("toastText").textContent = text == null ? "" : String(text);
    box.textContent = "";
    list.forEach(function (b) {
      var btn = make("button", "btn", b.label);
      btn.addEventListener("click", function () {
        hideToast();
        if (typeof b.run === "function") b.run();
      });
      box.appendChild(btn);
    });
    $("toast").classList.toggle("bad", !!bad);
    $("toast").hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, list.length ? 12000 : 5000);
    return ++toastShown;
  }

  // The cover over the window while something runs, with its text; with `stop`, a cancel
  // button that calls it. busy("") takes the cover away.
  // Later texts of the same run keep its stop unless they give one.
  function busy(text, stop) {
    var button = $("busyStop");
    if (text) {
      $("busyText").textContent = String(text);
      $("busy").hidden = false;
      if (stop !== undefined) button.onclick = typeof stop === "function" ? function () { stop(); } : null;
    } else {
      $("busy").hidden = true;
      $("busyText").textContent = TXT.wait;
      button.onclick = null;
    }
    button.hidden = !button.onclick;
  }

  // Dialogs

  function firstTarget(dlg) {
    var all = dlg.querySelectorAll("input, textarea, select, button");
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el.tagName === "INPUT" ? el.type !== "hidden" : el.tagName !== "BUTTON" || !el.classList.contains("x")) {
        return el;
      }
    }
    return dlg.querySelector("button");
  }

  // focusEl, when given, takes the first focus instead of the dialog's first control.
  // A double click on a button that opens a box lands its second click on the box's dim
  // area: clicks there close nothing for this long after the box opened.
  var CLOSE_AFTER_MS = 500;
  var openedAt = {};

  function open(id, focusEl) {
    var dlg = $(id);
    if (!dlg) return;
    // Opening a dialog that is already up only moves the focus; a second entry
    // on the stack would send the focus nowhere when it closes.
    if (dlg.hidden) lastFocus.push(document.activeElement);
    dlg.hidden = false;
    openedAt[id] = Date.now();
    var target = focusEl || firstTarget(dlg);
    if (target) {
      setTimeout(function () { target.focus(); }, 30);
    }
  }

  function close(id) {
    var dlg = $(id);
    if (!dlg || dlg.hidden) return;
    dlg.hidden = true;
    var back = lastFocus.pop();
    if (back && back.isConnected && typeof back.focus === "function") back.focus();
    // Nothing took the focus back: don't leave it inside the hidden box.
    if (dlg.contains(document.activeElement)) document.activeElement.blur();
  }

  var askRun = null, altRun = null;

  // A question with its action; `alt` ({label, run}) offers a second one.
  // `careful`: the action cannot be taken back from the question (a delete, a replacement),
  // so the question starts on "ביטול" and Enter alone does nothing.
  function ask(title, text, yes, run, alt, careful) {
    $("askTitle").textContent = title == null ? "" : String(title);
    $("askText").textContent = text == null ? "" : String(text);
    $("askYes").textContent = yes ? String(yes) : TXT.yes;
    $("askAlt").hidden = !alt;
    $("askAlt").textContent = alt ? String(alt.label) : "";
    askRun = run;
    altRun = alt ? alt.run : null;
    open("askDlg", careful ? $("askNo") : null);
  }

  function answered(which) {
    var run = which === "alt" ? altRun : askRun;
    close("askDlg");
    if (typeof run === "function") run();
  }
  $("askYes").addEventListener("click", function () { answered("yes"); });
  $("askAlt").addEventListener("click", function () { answered("alt"); });

  function termsShown() {
    return !$("about").hidden && !$("firstRun").hidden;
  }

  function openLink(url) {
    return api("/api/link", { url: url }).catch(noop);
  }

  // A press that starts inside a box and ends on the dim area (selecting text,
  // say) is not a click outside.
  var downOn = null;
  document.addEventListener("pointerdown", function (ev) { downOn = ev.target; }, true);

  document.addEventListener("click", function (ev) {
    var t = ev.target;
    var down = downOn;
    downOn = null;
    if (!(t instanceof Element)) return;
    var closer = t.closest("[data-close]");
    if (closer) {
      close(closer.getAttribute("data-close"));
      return;
    }
    if (t.classList.contains("overlay") && t.id) {
      var settled = !(Date.now() - (openedAt[t.id] || 0) < CLOSE_AFTER_MS);
      if (t.id !== "about" && settled && (down === null || down === t)) close(t.id);
      return;
    }
    var a = t.closest("a");
    var href = a && a.getAttribute("href");
    if (href && href.indexOf("https://") === 0) {
      ev.preventDefault();
      openLink(new URL(href, document.baseURI).href);
    }
  });

  // Tab stays inside the dialog on top (it is modal): from its last control to its first,
  // and back with Shift+Tab.
  var FOCUSABLE = "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled])," +
    " textarea:not([disabled]), summary, iframe, [tabindex]:not([tabindex='-1'])";
  document.addEventListener("keydown", function (ev) {
    if (ev.key !== "Tab" || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    var shown = Array.prototype.filter.call(document.querySelectorAll(".overlay"), function (o) { return !o.hidden; });
    var top = shown[shown.length - 1];
    if (!top) return;
    var all = Array.prototype.filter.call(top.querySelectorAll(FOCUSABLE), function (el) {
      return el.getClientRects().length > 0;
    });
    if (!all.length) return;
    var first = all[0], last = all[all.length - 1], at = document.activeElement;
    if (!top.contains(at) || (ev.shiftKey ? at === first : at === last)) {
      (ev.shiftKey ? last : first).focus();
      ev.preventDefault();
    }
  });

  document.addEventListener("keydown", function (ev) {
    if (ev.key !== "Escape") return;
    var shown = Array.prototype.filter.call(document.querySelectorAll(".overlay"), function (o) {
      return o.id && !o.hidden;
    });
    var top = shown[shown.length - 1];
    if (top && !(top.id === "about" && termsShown())) {
      close(top.id);
      ev.preventDefault();
    } else if (!$("toast").hidden) {
      hideToast();
    }
  });

  $("toastX").addEventListener("click", hideToast);

  // About, terms, updates, announcements

  // In the terms mode the first focus is on the box to tick, the one step that leads on.
  function showAbout(first) {
    $("firstRun").hidden = !first;
    $("aboutX").hidden = !!first;
    open("about", first ? $("agree") : null);
  }

  function checkUpdates(quiet) {
    var out = $("updText");
    if (!quiet) {
      out.textContent = TXT.checking;
      out.hidden = false;
    }
    return api("/api/news").then(
      function (n) {
        news = n;
        var latest = n.latest == null ? "" : String(n.latest);
        var download = function () { openLink(n.url); };
        if (!quiet) {
          if (n.error === true) out.textContent = TXT.offline;
          else if (n.newer === true) out.textContent = TXT.newer + latest + (n.notes ? ". " + n.notes : "");
          else out.textContent = TXT.current;
        }
        if (n.newer === true) {
          if (!quiet) {
            var btn = make("button", "btn btn--gold", TXT.download);
            btn.addEventListener("click", download);
            out.appendChild(document.createElement("br"));
            out.appendChild(btn);
          } else {
            toast(TXT.newerToast[0] + latest + TXT.newerToast[1], [{ label: TXT.downloadShort, run: download }]);
          }
        }
        showAd();
        return n;
      },
      function () {
        if (!quiet) out.textContent = TXT.checkFailed;
        return null;
      }
    );
  }

  function showAd() {
    var bar = $("news");
    if (!bar) return;
    var ads = news && Array.isArray(news.ads) ? news.ads : [];
    if (!ads.length) {
      bar.hidden = true;
      return;
    }
    var ad = ads[0] || {};
    bar.textContent = "";
    bar.appendChild(make("span", "", TXT.adIcon));
    var p = make("p");
    if (ad.title) {
      p.appendChild(make("b", "", ad.title));
      p.appendChild(document.createTextNode(" "));
    }
    if (ad.text) p.appendChild(document.createTextNode(String(ad.text)));
    bar.appendChild(p);
    if (ad.link) {
      var go = make("button", "btn btn--gold", ad.label || TXT.adMore);
      go.addEventListener("click", function () { openLink(ad.link); });
      bar.appendChild(go);
    }
    var x = make("button", "x", "×");
    x.setAttribute("aria-label", TXT.adClose);
    x.addEventListener("click", function () {
      api("/api/adseen", { id: ad.id }).catch(noop);
      news.ads.shift();
      showAd();
    });
    bar.appendChild(x);
    bar.hidden = false;
  }

  function start(aboutText, onReady) {
    $("aboutText").textContent = aboutText == null ? "" : String(aboutText);
    Beat.start();
    return api("/api/state").then(function (st) {
      $("startBtn").onclick = function () {
        // Not recorded means the terms come back at the next start: say so.
        api("/api/accept", {}).catch(function (e) {
          toast("לא הצלחנו לשמור את ההסכמה לתנאים: " + (e && e.message ? e.message : ""), null, true);
        });
        close("about");
        if (onReady && typeof onReady.firstRunDone === "function") onReady.firstRunDone();
      };
      if (!st.prefs || st.prefs.accepted !== true) showAbout(true);
      setTimeout(function () { checkUpdates(true); }, 1500);
      return st;
    });
  }

  $("aboutX").addEventListener("click", function () { close("about"); });
  $("agree").addEventListener("change", function () { $("startBtn").disabled = !$("agree").checked; });
  $("siteBtn").addEventListener("click", function () { openLink(SITE); });
  $("updBtn").addEventListener("click", function () { checkUpdates(false); });

  return {
    $: $,
    api: api,
    // Resolves once the program that answers proved it is the user's own (the run's
    // token taken from it); fails as api does when none answers or it cannot prove it.
    prove: proven,
    seal: proof.seal,
    unseal: proof.unseal,
    sealing: proof.ready,
    IMPOSTOR: TXT.impostor,
    toast: toast,
    hideToast: hideToast,
    busy: busy,
    open: open,
    close: close,
    ask: ask,
    showAbout: showAbout,
    start: start
  };
})();

export default Base;
