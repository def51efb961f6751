'use strict';
// What the real host turns away leaves its cause in pelmora.log: a wrong Host
// (with the Host it was sent), an API call without the token or with another
// one (never the token sent), an unreadable request; a flood of one cause is
// one line, and the others are still told. Runs against the Linux program.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startHost, rawRequest, configDir, waitUntil } = require('./lib/host');

const ADDRESS = '127.0.0.1:47928';

let host;
test.before(async () => { host = await startHost({ browser: 'none' }); });
test.after(async () => { if (host) await host.stop(); });

const logText = () => {
  try { return fs.readFileSync(configDir(host.home, 'pelmora.log'), 'utf8'); } catch (_) { return ''; }
};
// The events of the log, without their time stamps.
const events = () => logText().split('\n').filter(Boolean).map((l) => l.replace(/^\S+Z /, ''));

const request = (target, headers) =>
  rawRequest(host.port, `GET ${target} HTTP/1.1\r\n` +
    Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('') + '\r\n');

test('each refusal leaves one line with its cause, a flood of one cause one line, and no token', async () => {
  const near = host.token.slice(0, -1) + (host.token.endsWith('0') ? '1' : '0');
  // A page of another site that reaches the port by a name of its own.
  const first = await request('/api/state', { Host: 'rebind.example:47928', 'X-Token': host.token });
  assert.match(first, /^HTTP\/1\.1 403 /);
  await waitUntil(() => events().length === 1);
  assert.deepEqual(events(), [`refused: Host "rebind.example:47928" is not ${ADDRESS} ("GET /api/state")`]);

  // A hundred more within the minute: still that one line.
  for (let i = 0; i < 100; i++) await request('/', { Host: `flood${i}.example` });
  await request('/api/state', { Host: ADDRESS });
  await request('/api/data', { Host: ADDRESS, 'X-Token': near });
  await rawRequest(host.port, 'NOT HTTP AT ALL\r\n\r\n');
  await waitUntil(() => events().length === 4);
  assert.deepEqual(events().slice(0, 3), [
    `refused: Host "rebind.example:47928" is not ${ADDRESS} ("GET /api/state")`,
    'refused: /api/state without the run token',
    'refused: /api/data with another token',
  ]);
  assert.match(events()[3], /^refused: a request that is not HTTP: /);
  const text = logText();
  assert.equal(text.includes(host.token), false, 'the run token');
  assert.equal(text.includes(near), false, 'the token that was sent');
  assert.equal(/flood\d/.test(text), false, 'the flood left no line of its own');
  // The host is still there for its own windows.
  const ok = await request('/api/ping', { Host: ADDRESS, 'X-Token': host.token });
  assert.match(ok, /^HTTP\/1\.1 200 /);
});

test('/prove answers only a challenge of 32 to 128 lowercase hexadecimal digits', async () => {
  const cases = [
    ['a'.repeat(32), 200],
    ['0123456789abcdef'.repeat(8), 200],
    ['a'.repeat(31), 400],
    ['a'.repeat(129), 400],
    ['A'.repeat(32), 400],
    ['g' + 'a'.repeat(31), 400],
    ['', 400],
  ];
  for (const [challenge, status] of cases) {
    const r = await host.request({ path: '/prove?c=' + challenge });
    assert.equal(r.status, status, JSON.stringify(challenge));
    if (status === 200) assert.match(JSON.parse(r.text).proof, /^[0-9a-f]+$/);
    else assert.equal(r.text, 'challenge\n');
  }
});
