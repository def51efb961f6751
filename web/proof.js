// Proof: tells the user's own program from another program that answers on the
// window's address (another account's, once ours has ended), and seals what the
// window keeps while the program is away.
// The main page carries two keys that the program makes from a secret in the
// user's private folder; no other program can know them, and the page carries them
// only as the program served it (never cached). Before the window sends anything
// again, it asks /prove with a challenge of its own, fresh each time; the answer
// holds the run's token and a keyed digest of the challenge and that token, which
// only the user's program can make. What the window keeps in the browser's storage is
// sealed (AES-GCM) under the other key, so that another page on the address reads
// nothing of it and can put nothing in it.
var Proof = (function () {
  "use strict";

  var SEALED = "pelmora-sealed.1.";

  function hexOf(bytes) {
    var s = "";
    for (var i = 0; i < bytes.length; i++) s += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    return s;
  }
  function bytesOf(hex) {
    var out = new Uint8Array(hex.length / 2);
    for (var i = 0; i < out.length; i++) out[i] = parseInt(hex.substr(2 * i, 2), 16);
    return out;
  }
  function base64(bytes) {
    // The browser's own encoder where it has one: some six times as fast as the letters
    // put together here, on the megabytes of a sealed long list.
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    var s = "";
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function unbase64(text) {
    var s = atob(text), out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }
  function failure(text, what) {
    var e = new Error(text);
    e[what] = true;
    return e;
  }

  // keys: the page's "proof.seal" text (64 hexadecimal digits each, and with a third
  // part "1" while plain records of an earlier version may still be taken); opts.fetch,
  // opts.crypto: the browser's own when absent.
  function create(keys, opts) {
    opts = opts || {};
    var crypto = opts.crypto || globalThis.crypto;
    var fetchIt = opts.fetch || function (u, i) { return fetch(u, i); };
    var parts = String(keys || "").split(".");
    var good = parts.length >= 2 && /^[0-9a-f]{64}$/.test(parts[0]) && /^[0-9a-f]{64}$/.test(parts[1]);
    var proofKey = null, sealKey = null;
    function keyFor(which) {
      if (!good) return Promise.reject(failure("no keys", "impostor"));
      if (which === "proof") {
        if (!proofKey) proofKey = crypto.subtle.importKey("raw", bytesOf(parts[0]), { name: "HMAC", hash: "SHA-256" }, false, ["verify"]);
        return proofKey;
      }
      if (!sealKey) sealKey = crypto.subtle.importKey("raw", bytesOf(parts[1]), { name: "AES-GCM" }, false, ["encrypt", "decrypt"]);
      return sealKey;
    }

    // Resolves the run's token once the program that answers has proved it is the
    // user's own; fails with `gone` when nothing answers and with `impostor` when
    // what answers cannot prove it.
    function prove() {
      var challenge = hexOf(crypto.getRandomValues(new Uint8Array(16)));
      var answer;
      return Promise.resolve().then(function () {
        return fetchIt("/prove?c=" + challenge, { cache: "no-store" });
      }).then(function (res) {
        return res.text();
      }, function () {
        throw failure("gone", "gone");
      }).then(function (text) {
        try { answer = JSON.parse(text); } catch (e) { answer = null; }
        if (!answer || typeof answer.token !== "string" || !/^[0-9a-f]{64}$/.test(String(answer.proof))) throw failure("no proof", "impostor");
        return keyFor("proof");
      }).then(function (key) {
        var message = new TextEncoder().encode("pelmora proof\n" + challenge + "\n" + answer.token);
        return crypto.subtle.verify("HMAC", key, bytesOf(answer.proof), message);
      }).then(function (right) {
        if (!right) throw failure("wrong proof", "impostor");
        return answer.token;
      }, function (e) {
        throw e && (e.gone || e.impostor) ? e : failure("no proof", "impostor");
      });
    }

    // The text sealed: resolves "pelmora-sealed.1.<iv>.<sealed bytes>" (base64).
    function seal(text) {
      var iv = crypto.getRandomValues(new Uint8Array(12));
      return keyFor("seal").then(function (key) {
        return crypto.subtle.encrypt({ name: "AES-GCM", iv: iv }, key, new TextEncoder().encode(text));
      }).then(function (sealed) {
        return SEALED + base64(iv) + "." + base64(new Uint8Array(sealed));
      });
    }
    // The text of a sealed record; null for one sealed under another key, changed, or
    // not sealed at all (a plain record of an earlier version is taken only while
    // the page says such records may still be there).
    function unseal(record) {
      var s = String(record);
      if (s.indexOf(SEALED) !== 0) return Promise.resolve(parts[2] === "1" && good ? s : null);
      var rest = s.slice(SEALED.length).split(".");
      if (rest.length !== 2) return Promise.resolve(null);
      return keyFor("seal").then(function (key) {
        return crypto.subtle.decrypt({ name: "AES-GCM", iv: unbase64(rest[0]) }, key, unbase64(rest[1]));
      }).then(function (plain) {
        return new TextDecoder().decode(plain);
      }, function () {
        return null;
      });
    }

    return { prove: prove, seal: seal, unseal: unseal, ready: good };
  }

  return { create: create, SEALED: SEALED };
})();

export default Proof;
