// The window's proof that the program answering is the user's own, and the seal on
// what it keeps: against answers made as the program makes them (Node's own HMAC over
// the keys made from a secret, as the host makes them), and against answers that are not.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const nodeCrypto = require("node:crypto");
const path = require("node:path");

const Proof = require(path.join(__dirname, "..", "..", "web", "proof.js")).default;

const hmac = (key, text) => nodeCrypto.createHmac("sha256", key).update(text).digest();
// The page's keys as the program writes them from its secret.
function keysOf(secret, plainToo) {
  const proof = hmac(secret, "pelmora window proof"), seal = hmac(secret, "pelmora stash seal");
  return { proof, text: proof.toString("hex") + "." + seal.toString("hex") + (plainToo ? ".1" : "") };
}
const SECRET = "5edfd49e03a3641ca341db8ad43a6d9852d997ab00c75e0e3e8cf23a7680eba6";
const OTHER = "0".repeat(64);

// A program on the address: answer(challenge) gives the reply's text.
function fetchFrom(answer) {
  const asked = [];
  const f = async (url) => {
    asked.push(url);
    const c = /^\/prove\?c=([0-9a-f]{32})$/.exec(url);
    assert.ok(c, url);
    return { text: async () => answer(c[1]) };
  };
  f.asked = asked;
  return f;
}
const genuine = (secret, token) => (c) => JSON.stringify({ token, proof: hmac(keysOf(secret).proof, `pelmora proof\n${c}\n${token}`).toString("hex") });

test("the program that holds the secret proves itself; any other answer, or none, gets nothing", async () => {
  const token = "ab".repeat(24);
  let seen = null;
  const cases = [
    ["the user's own program", genuine(SECRET, token), token],
    ["a program with another secret", genuine(OTHER, token), "impostor"],
    ["a proof of another challenge, played back", (() => { const old = genuine(SECRET, token)("1".repeat(32)); return () => old; })(), "impostor"],
    ["the right proof with another token", (c) => JSON.stringify({ token: "cd".repeat(24), proof: JSON.parse(genuine(SECRET, token)(c)).proof }), "impostor"],
    ["a page instead of an answer", () => "<html>var TOKEN = \"" + token + "\"</html>", "impostor"],
    ["an answer without a proof", () => JSON.stringify({ token }), "impostor"],
    ["nothing answers", null, "gone"],
  ];
  for (const [what, answer, want] of cases) {
    const fetch = answer ? fetchFrom((c) => { seen = c; return answer(c); }) : async () => { throw new TypeError("Failed to fetch"); };
    const proof = Proof.create(keysOf(SECRET).text, { fetch });
    const got = await proof.prove().then((t) => t, (e) => (e.gone ? "gone" : e.impostor ? "impostor" : e.message));
    assert.equal(got, want, what);
  }
  // Each proof asks a challenge of its own.
  const fetch = fetchFrom(genuine(SECRET, token));
  const proof = Proof.create(keysOf(SECRET).text, { fetch });
  await proof.prove();
  await proof.prove();
  assert.notEqual(fetch.asked[0], fetch.asked[1]);
  assert.ok(seen);
  // A page without keys (not served by the program) trusts nothing.
  const bare = Proof.create("__WINDOWKEYS__", { fetch: fetchFrom(genuine(SECRET, token)) });
  assert.equal(bare.ready, false);
  await assert.rejects(bare.prove(), (e) => e.impostor === true);
});

test("what is sealed opens only under the same key, unchanged; plain records only while the page allows them", async () => {
  const text = JSON.stringify({ v: 1, changes: [{ op: "set", id: "a", k: "title", v: "שלום" }] });
  const mine = Proof.create(keysOf(SECRET).text);
  const sealed = await mine.seal(text);
  assert.ok(sealed.startsWith(Proof.SEALED), sealed);
  assert.ok(!sealed.includes("שלום") && !sealed.includes("title"));
  assert.notEqual(await mine.seal(text), sealed, "a fresh nonce for each seal");
  assert.equal(await mine.unseal(sealed), text);

  const flip = (s, at) => s.slice(0, at) + (s[at] === "A" ? "B" : "A") + s.slice(at + 1);
  const cases = [
    ["sealed under another key", await Proof.create(keysOf(OTHER).text).seal(text), null],
    ["one byte changed", flip(sealed, sealed.length - 10), null],
    ["the nonce changed", flip(sealed, Proof.SEALED.length + 2), null],
    ["cut short", sealed.slice(0, -8), null],
    ["a plain record", text, null],
  ];
  for (const [what, record, want] of cases) assert.equal(await mine.unseal(record), want, what);
  // The first run that made the secret still takes what an earlier version kept unsealed.
  assert.equal(await Proof.create(keysOf(SECRET, true).text).unseal(text), text);
});
