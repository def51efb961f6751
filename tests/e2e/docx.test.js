'use strict';
// The Word export through the real host, read back by independent readers:
// unzip, Python's zipfile and python-docx, and LibreOffice with pdftotext.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawnSync } = require('node:child_process');
const { startHost, tmpDir, outputDir, opened, waitUntil } = require('./lib/host');

const BAD_INPUT = 'המידע שנשלח לא תקין';
const SAVE_FAILED = 'שמירת קובץ ה-Word לא הצליחה';

// --- a real PNG picture, made here ---

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
// A width × height picture in one RGB colour.
function png(width, height, [r, g, b]) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(width).fill([r, g, b]).flat())]);
  const raw = Buffer.concat(Array(height).fill(row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
const RED = png(8, 8, [220, 30, 30]);
const dataUrl = (bytes, type = 'png') => `data:image/${type};base64,` + bytes.toString('base64');

// --- the readers ---

const READER = String.raw`
import json, sys, zipfile, docx
path = sys.argv[1]
out = {}
with zipfile.ZipFile(path) as z:
    out["bad"] = z.testzip()
    out["entries"] = [{"name": i.filename, "method": i.compress_type, "date": list(i.date_time),
                       "size": i.file_size} for i in z.infolist()]
d = docx.Document(path)
out["paragraphs"] = [{"text": p.text, "style": p.style.name} for p in d.paragraphs]
# Cell texts of small tables; only the row count of large ones (reading cells
# through python-docx costs time by the square of the rows).
out["tables"] = [[[c.text for c in r.cells] for r in t.rows] if len(t._tbl.tr_lst) <= 100
                 else len(t._tbl.tr_lst) for t in d.tables]
out["pictures"] = [{"w": s.width, "h": s.height} for s in d.inline_shapes]
cp = d.core_properties
out["title"] = cp.title
out["author"] = cp.author
out["created"] = cp.created.isoformat() if cp.created else None
out["modified"] = cp.modified.isoformat() if cp.modified else None
s = d.sections[0]
out["page"] = [s.page_width, s.page_height]
out["footer"] = [p.text for p in s.footer.paragraphs]
print(json.dumps(out))
`;

function readDocx(file) {
  const r = spawnSync('/usr/bin/python3', ['-c', READER, file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

function unzipTest(file) {
  const r = spawnSync('unzip', ['-t', file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.match(r.stdout, /No errors detected/);
}

// LibreOffice turns the file into a PDF; the text of each page, in reading order.
function pdfPages(file) {
  const dir = tmpDir('pelmora-lo-');
  try {
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless',
      '--convert-to', 'pdf', '--outdir', dir, file], { stdio: 'pipe', timeout: 120000 });
    const pdf = path.join(dir, path.basename(file, '.docx') + '.pdf');
    const text = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' });
    // pdftotext marks the direction of each run with bidi controls; the text
    // between them is in reading order.
    const plain = text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
    return plain.split('\f').filter((page) => page.trim() !== '');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function withHost(opts, fn) {
  const host = await startHost(Object.assign({ browser: 'stub' }, opts));
  try {
    return await fn(host);
  } finally {
    await host.stop();
  }
}

const run = (text, more) => Object.assign({ text }, more);

const SAMPLE = {
  title: 'כרטיסים & תוויות',
  credit: 'נוצר בתוכנת Pelmora\nשורה שנייה',
  blocks: [
    { t: 'h1', runs: [run('כותרת ראשית')] },
    { t: 'heading', runs: [run('נעלם')] },
    { t: 'p', runs: [run('שלום '), run('עולם', { b: true, color: 'C00000', size: 14 })], align: 'center' },
    { t: 'P', runs: [run('גם זה נעלם')] },
    { t: 'p', runs: [{ img: dataUrl(RED), w: 100 }, run('אחרי התמונה')] },
    { t: 'p', runs: [{ img: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=', text: 'כיתוב שנעלם' }] },
    { t: 'h2', runs: [run('טבלה')] },
    {
      t: 'table', head: true, widths: [30], height: 12, keep: true, center: true,
      rows: [
        [{ paras: [[run('שם')]], shade: 'EEEEEE' }, { paras: [[run('כמות')]] }],
        [{ paras: [[run('תפוחים')], [run('ירוקים')]] }, { paras: [[run('3')]] }, { paras: [[run('אחרון')]] }],
        [{ paras: [[run('אגסים')]] }],
      ],
    },
    { t: 'break' },
    { t: 'p', runs: [run('עמוד שני\nשורה נוספת')], space: 10 },
  ],
};

test('a Word file reads back in unzip, zipfile, python-docx and LibreOffice', async () => {
  await withHost({ env: { TZ: 'Pacific/Kiritimati' } }, async (host) => {
    const before = new Date(Math.floor(Date.now() / 1000) * 1000);
    const r = await host.api('/api/docx', { name: 'דוח: 1/2', doc: SAMPLE });
    const after = new Date();
    assert.equal(r.status, 200, r.text);
    const file = path.join(outputDir(host.home), 'דוח 1 2.docx');
    assert.deepEqual(r.json, { path: file });
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    unzipTest(file);

    const d = readDocx(file);
    assert.equal(d.bad, null);
    assert.deepEqual(d.entries.map((e) => e.name), [
      '[Content_Types].xml', '_rels/.rels', 'word/_rels/document.xml.rels', 'word/document.xml',
      'word/styles.xml', 'word/footer1.xml', 'docProps/core.xml', 'word/media/pic1.png']);
    for (const e of d.entries) {
      assert.equal(e.method, 8, e.name);
      assert.deepEqual(e.date, [1980, 0, 0, 0, 0, 0], e.name);
    }
    assert.equal(d.entries[7].size, RED.length);

    assert.deepEqual(d.paragraphs.map((p) => [p.style, p.text]), [
      ['Heading 1', 'כותרת ראשית'],
      ['Normal', 'שלום עולם'],
      ['Normal', 'אחרי התמונה'],
      ['Normal', ''],
      ['Heading 2', 'טבלה'],
      ['Normal', ''],
      ['Normal', '\n'], // python-docx reads the page break as a line break
      ['Normal', 'עמוד שני\nשורה נוספת'],
    ]);
    assert.deepEqual(d.tables, [[
      ['שם', 'כמות', ''],
      ['תפוחים\nירוקים', '3', 'אחרון'],
      ['אגסים', '', ''],
    ]]);
    assert.deepEqual(d.pictures, [{ w: 100 * 12700, h: 100 * 12700 }]);
    assert.equal(d.title, SAMPLE.title);
    assert.equal(d.author, 'Pelmora · Korvid');
    assert.equal(d.created, d.modified);
    const created = new Date(d.created + 'Z');
    assert.ok(created >= before && created <= after, `${d.created} not in UTC now`);
    assert.deepEqual(d.page, [11906 * 635, 16838 * 635]);
    assert.deepEqual(d.footer, ['נוצר בתוכנת Pelmora\nשורה שנייה']);

    const pages = pdfPages(file);
    assert.equal(pages.length, 2, pages.join('\n---\n'));
    for (const page of pages) {
      assert.match(page, /נוצר בתוכנת Pelmora/);
      assert.match(page, /שורה שנייה/);
    }
    // Right to left: the first run of the line is read first.
    assert.match(pages[0], /שלום עולם/);
    assert.match(pages[0], /כותרת ראשית/);
    assert.match(pages[0], /תפוחים/);
    assert.doesNotMatch(pages[0], /נעלם/);
    assert.match(pages[1], /עמוד שני/);
  });
});

test('a document without blocks is a valid file with the credit in its footer', async () => {
  await withHost({}, async (host) => {
    for (const body of [{ name: 'ריק', doc: { credit: 'קרדיט' } }, { name: 'ריק' }]) {
      const r = await host.api('/api/docx', body);
      assert.equal(r.status, 200, r.text);
      unzipTest(r.json.path);
      const d = readDocx(r.json.path);
      assert.deepEqual(d.paragraphs, []);
      assert.deepEqual(d.tables, []);
      assert.deepEqual(d.footer, [body.doc ? 'קרדיט' : '']);
    }
    const pages = pdfPages(path.join(outputDir(host.home), 'ריק.docx'));
    assert.equal(pages.length, 1);
    assert.match(pages[0], /קרדיט/);
  });
});

test('files are named from the request and never overwrite each other', async () => {
  await withHost({}, async (host) => {
    const cases = [
      [{ doc: {} }, 'Pelmora.docx'],
      [{ name: '', doc: {} }, 'Pelmora (2).docx'],
      [{ name: ' <>?* ', doc: {} }, 'Pelmora (3).docx'],
      [{ name: 'name', doc: { blocks: [{ t: 'p', runs: [run('one')] }] } }, 'name.docx'],
      [{ name: 'name', doc: { blocks: [{ t: 'p', runs: [run('two')] }] } }, 'name (2).docx'],
      [{ NAME: 'upper', Doc: {} }, 'upper.docx'],
    ];
    for (const [body, name] of cases) {
      const r = await host.api('/api/docx', body);
      assert.equal(r.status, 200, r.text);
      assert.deepEqual(r.json, { path: path.join(outputDir(host.home), name) });
    }
    assert.deepEqual(readDocx(path.join(outputDir(host.home), 'name.docx')).paragraphs.map((p) => p.text), ['one']);
    assert.deepEqual(readDocx(path.join(outputDir(host.home), 'name (2).docx')).paragraphs.map((p) => p.text), ['two']);
    await waitUntil(() => opened(host).length >= cases.length, { timeout: 5000 }).catch(() => {});
    const shown = opened(host);
    assert.deepEqual(shown.sort(), cases.map(([, n]) => path.join(outputDir(host.home), n)).sort());
  });
});

test('requests of the wrong shape are refused and write nothing', async () => {
  await withHost({}, async (host) => {
    const bodies = [
      '', 'nonsense', '[]', '"doc"', '{"name":5}', '{"doc":[]}', '{"doc":{"blocks":{}}}',
      '{"doc":{"blocks":[{"t":"p","runs":[{"size":"12"}]}]}}',
      '{"doc":{"blocks":[{"t":"p","runs":[{"size":12.5}]}]}}',
      '{"doc":{"blocks":[{"t":"table","rows":[[{"paras":[[{"b":"yes"}]]}]]}]}}',
      '{"doc":{"title":',
    ];
    for (const body of bodies) {
      const r = await host.api('/api/docx', body);
      assert.equal(r.status, 400, body);
      assert.deepEqual(r.json, { error: BAD_INPUT }, body);
    }
    assert.deepEqual((await host.api('/api/docx')).json, { error: BAD_INPUT });
    assert.ok(!fs.existsSync(outputDir(host.home)) || fs.readdirSync(outputDir(host.home)).length === 0);
  });
});

test('hostile bodies give a valid file or the message, and the host keeps serving', async () => {
  await withHost({}, async (host) => {
    const deep = (n) => '['.repeat(n) + ']'.repeat(n);
    const bigTable = {
      t: 'table',
      rows: Array.from({ length: 3000 }, (_, i) => Array.from({ length: 12 }, (_, k) => ({ paras: [[run(`${i}:${k}`)]] }))),
    };
    const controls = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).join('') + '\ufffe\uffff<&>"\'';
    // Raw bytes that are not UTF-8, inside JSON strings.
    const invalidUtf8 = Buffer.concat([
      Buffer.from('{"name":"bytes","doc":{"title":"t'), Buffer.from([0xff, 0xc3]),
      Buffer.from('","blocks":[{"t":"p","runs":[{"text":"a', 'utf8'), Buffer.from([0xed, 0xa0, 0x80, 0x80]),
      Buffer.from('b"}]}]}}', 'utf8'),
    ]);
    const cases = [
      ['deep unknown', JSON.stringify({ name: 'deep', doc: { blocks: [] } }).replace('{"name"', `{"x":${deep(1000000)},"name"`)],
      ['deep known', `{"name":"deepknown","doc":{"blocks":${deep(100000)}}}`],
      ['huge table', JSON.stringify({ name: 'huge', doc: { blocks: [bigTable] } })],
      ['controls', JSON.stringify({ name: 'controls', doc: { title: controls, credit: controls, blocks: [{ t: 'p', runs: [run(controls)] }, { t: 'table', rows: [[{ paras: [[run(controls)]], shade: controls }]] }] } })],
      ['lone surrogate', '{"name":"surrogate","doc":{"blocks":[{"t":"p","runs":[{"text":"x\\ud800y"}]}]}}'],
      ['invalid utf-8', invalidUtf8],
      ['broken base64', JSON.stringify({ name: 'b64', doc: { blocks: [{ t: 'p', runs: [
        { img: 'data:image/png;base64,%%%%' }, { img: 'data:image/png;base64,iVBORw0' },
        { img: 'data:image/jpeg;base64,' + RED.toString('base64').replace(/=+$/, '') },
        { img: 'data:image/png;base64,' + RED.toString('base64').slice(0, 40) + '\n' + RED.toString('base64').slice(40) },
        run('נשאר')] }] } })],
    ];
    // Nesting past what the body reader takes may be refused; everything else
    // must give a file.
    const mayRefuse = new Set(['deep unknown', 'deep known']);
    for (const [what, body] of cases) {
      const r = await host.api('/api/docx', body);
      if (r.status === 400 && mayRefuse.has(what)) {
        assert.deepEqual(r.json, { error: BAD_INPUT }, what);
        continue;
      }
      assert.equal(r.status, 200, `${what}: ${r.text}`);
      unzipTest(r.json.path);
      const d = readDocx(r.json.path);
      assert.equal(d.bad, null, what);
      const texts = d.paragraphs.map((p) => p.text);
      if (what === 'huge table') assert.deepEqual(d.tables, [3000]);
      if (what === 'controls') {
        assert.equal(texts[0], '\ufffd'.repeat(9) + '\t\n\ufffd\ufffd\r' + '\ufffd'.repeat(20) + '<&>"\'');
        assert.equal(d.title, texts[0]);
      }
      if (what === 'lone surrogate') assert.match(texts[0], /^x\ufffd+y$/);
      if (what === 'invalid utf-8') {
        assert.equal(d.title, 't\ufffd\ufffd');
        assert.deepEqual(texts, ['a\ufffd\ufffd\ufffd\ufffdb']);
      }
      if (what === 'broken base64') {
        assert.deepEqual(d.pictures, []);
        assert.deepEqual(texts, ['נשאר']);
      }
    }
    assert.equal((await host.api('/api/ping')).status, 200);
  });
});

test('a file that cannot be written gives the Word message', async () => {
  await withHost({}, async (host) => {
    fs.mkdirSync(path.join(host.home, 'Documents'), { recursive: true });
    fs.writeFileSync(outputDir(host.home), '');
    const r = await host.api('/api/docx', { name: 'x', doc: {} });
    assert.equal(r.status, 400);
    assert.deepEqual(r.json, { error: SAVE_FAILED });
    assert.equal((await host.api('/api/ping')).status, 200);
  });
});

// Every cell's text of a table, read through python-docx without its row
// grid (which costs time by the square of the rows).
const CELLS = String.raw`
import json, sys, docx
from docx.table import _Cell
d = docx.Document(sys.argv[1])
t = d.tables[0]
print(json.dumps({
    "rows": [[_Cell(tc, t).text for tc in tr.tc_lst] for tr in t._tbl.tr_lst],
    "header": [tr.trPr is not None and tr.trPr.find(docx.oxml.ns.qn("w:tblHeader")) is not None
               for tr in t._tbl.tr_lst[:2]],
    "after": [p.text for p in d.paragraphs],
    "pictures": len(d.inline_shapes),
}))
`;

test('a large list table comes back cell for cell, with what follows it', async () => {
  await withHost({}, async (host) => {
    // The editor's shape of a list saved as Word, large enough that its
    // markup passes through the compressor in many pieces.
    const cellOf = (text, b) => ({ paras: [[b ? { text, b } : { text }]] });
    const texts = (i) => [`שם ${i} & <בע"מ>`, `רחוב ${i}\nדירה ${i % 7}`, i % 5 === 0 ? '' : `'${i}'`];
    const rows = [[cellOf('שם', true), cellOf('כתובת', true), cellOf('הערה', true)]];
    for (let i = 0; i < 20000; i++) rows.push(texts(i).map((t) => cellOf(t)));
    const doc = {
      title: 'רשימה', credit: 'קרדיט',
      blocks: [
        { t: 'h1', runs: [run('רשימה')] },
        { t: 'table', head: true, rows },
        { t: 'p', runs: [{ img: dataUrl(RED), w: 40 }, run('אחרי הטבלה')] },
      ],
    };
    const r = await host.api('/api/docx', { name: 'רשימה', doc });
    assert.equal(r.status, 200, r.text);
    unzipTest(r.json.path);
    const out = spawnSync('/usr/bin/python3', ['-c', CELLS, r.json.path], { encoding: 'utf8', maxBuffer: 1 << 28 });
    assert.equal(out.status, 0, out.stderr);
    const got = JSON.parse(out.stdout);
    assert.equal(got.rows.length, 20001);
    assert.deepEqual(got.rows[0], ['שם', 'כתובת', 'הערה']);
    for (let i = 0; i < 20000; i++) assert.deepEqual(got.rows[i + 1], texts(i), `row ${i}`);
    assert.deepEqual(got.header, [true, false]);
    assert.deepEqual(got.after, ['רשימה', '', 'אחרי הטבלה']);
    assert.equal(got.pictures, 1);
  });
});
