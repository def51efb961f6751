'use strict';
// The version information of the built Windows files, read back from the files
// themselves (wrestool extracts the resource, the reader below walks it).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT } = require('../e2e/lib/host');

// One node of a VS_VERSIONINFO tree: length, value length, type, key (UTF-16,
// zero-ended), then the value and the children, each on a 4-byte boundary.
function readNode(buf, at) {
  const length = buf.readUInt16LE(at);
  const valueLength = buf.readUInt16LE(at + 2);
  const isText = buf.readUInt16LE(at + 4) === 1;
  let end = at + 6;
  while (buf.readUInt16LE(end) !== 0) end += 2;
  const key = buf.toString('utf16le', at + 6, end);
  let pos = (end + 2 + 3) & ~3;
  let value = buf.subarray(pos, pos + (isText ? valueLength * 2 : valueLength));
  if (isText) value = value.toString('utf16le').replace(/\0+$/, '');
  pos = (pos + (isText ? valueLength * 2 : valueLength) + 3) & ~3;
  const children = [];
  while (pos < at + length) {
    const child = readNode(buf, pos);
    children.push(child);
    pos = (pos + child.length + 3) & ~3;
  }
  return { length, key, value, children };
}

function versionInfo(file) {
  const raw = execFileSync('wrestool', ['-x', '--raw', '--type=16', file]);
  const root = readNode(raw, 0);
  assert.equal(root.key, 'VS_VERSION_INFO');
  const fixed = root.value;
  assert.equal(fixed.readUInt32LE(0), 0xfeef04bd, 'the fixed part carries its signature');
  const number = (hi, lo) => [fixed.readUInt32LE(hi) >>> 16, fixed.readUInt32LE(hi) & 0xffff,
    fixed.readUInt32LE(lo) >>> 16, fixed.readUInt32LE(lo) & 0xffff].join('.');
  const strings = {};
  for (const table of root.children.find((c) => c.key === 'StringFileInfo').children) {
    for (const entry of table.children) strings[entry.key] = entry.value;
  }
  const translation = root.children.find((c) => c.key === 'VarFileInfo').children[0].value;
  return { fileVersion: number(8, 12), productVersion: number(16, 20), strings,
    language: translation.readUInt16LE(0), codePage: translation.readUInt16LE(2) };
}

// The one version of the build.
const version = /project\(Pelmora VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8'))[1];

test('Pelmora.exe and PelmoraSetup.exe carry the product, the maker and the build\'s version', () => {
  const cases = [
    ['Pelmora.exe', { ProductName: 'Pelmora', CompanyName: 'Korvid', FileDescription: 'Pelmora: כרטיסי ביקור ותוויות',
      OriginalFilename: 'Pelmora.exe' }],
    ['PelmoraSetup.exe', { ProductName: 'Pelmora', CompanyName: 'Korvid', FileDescription: 'התקנת Pelmora' }],
  ];
  for (const [name, expected] of cases) {
    const info = versionInfo(path.join(ROOT, 'build/windows', name));
    assert.equal(info.fileVersion, `${version}.0`, name);
    assert.equal(info.productVersion, `${version}.0`, name);
    assert.equal(info.strings.FileVersion, version, name);
    assert.equal(info.strings.ProductVersion, version, name);
    for (const [key, value] of Object.entries(expected)) assert.equal(info.strings[key], value, `${name} ${key}`);
    assert.equal(info.codePage, 1200, `${name}: the strings are Unicode`);
  }
});

test('the program\'s version resource is Hebrew (Israel), the language of its interface', () => {
  assert.equal(versionInfo(path.join(ROOT, 'build/windows/Pelmora.exe')).language, 0x040d);
});
