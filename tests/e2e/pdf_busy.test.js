'use strict';
// A long PDF export keeps an otherwise idle host alive; the host ends once it is done.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startHost, sleep } = require('./lib/host');

// Sleeps a minute, then writes a file of plausible size.
const slowWriter = `
for a in "$@"; do case "$a" in --print-to-pdf=*) out="\${a#--print-to-pdf=}";; esac; done
/usr/bin/sleep 60
printf '%-2000s' '%PDF-1.4' > "$out"
`;


test('the busy counter holds the host through a 60-second export, and only then', { timeout: 150000 }, async () => {
  const host = await startHost({ browser: { script: slowWriter } });
  let ended = false;
  host.exited.then(() => { ended = true; });
  try {
    // A malformed export must not leave the host counted busy.
    const bad = await host.api('/api/pdf', '{"name":');
    assert.equal(bad.status, 400);

    const reply = host.api('/api/pdf', { name: 'slow', data: { design: {} }, parts: [] });
    // No other request from here on: only the export can keep the host running.
    await sleep(55000);
    assert.equal(ended, false, 'the host ended during the export');

    const r = await reply;
    assert.equal(r.status, 200, r.text);
    assert.ok(fs.existsSync(r.json.path));

    // More than 45 s have passed since the last request: the next idle tick ends it.
    await host.exited;
  } finally {
    await host.stop();
  }
});
