// The browser phone's code page module against the desktop phone's conversion
// (cp932probe, linking its ansistring) and the class server's round trip
// (CodePage::roundTrip): every code point alone and after a kana, runs of
// surrogates, random mixed texts, and every one- and two-byte sequence read
// back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const cp932 = await import(path.join(root, 'server/public/phone/gen/cp932.js'));
const probe = process.env.KURIVO_CP932_PROBE;
const php = process.env.KURIVO_PHP || 'php';

const unitsHex = (s) => {
  if (s === '') return '-';
  let h = '';
  for (let i = 0; i < s.length; ++i) h += s.charCodeAt(i).toString(16).padStart(4, '0');
  return h;
};
const bytesHex = (b) => (b.length === 0 ? '-' : Buffer.from(b).toString('hex'));
const show = (s) => [...s].map((c) => 'U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')).join(' ') || '(empty)';

function run(cmd, args, lines) {
  const r = spawnSync(cmd, args, { input: lines.join('\n') + '\n', maxBuffer: 1 << 30, encoding: 'utf8' });
  assert.equal(r.status, 0, `${cmd} failed: ${r.stderr}`);
  const out = r.stdout.split('\n');
  out.pop();
  assert.equal(out.length, lines.length, `${cmd} answered ${out.length} of ${lines.length} lines`);
  return out;
}

// A fixed-seed generator, so a failure can be repeated.
function random(seed) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 0x100000000;
  };
}

function texts() {
  const out = [];
  for (let u = 0; u <= 0xffff; ++u) {
    out.push(String.fromCharCode(u));
    out.push('\u3042' + String.fromCharCode(u)); // within a text that is not ASCII alone
  }
  for (let c = 0x10000; c <= 0x10ffff; ++c) out.push(String.fromCodePoint(c));
  const hi = '\ud83d', lo = '\ude00';
  out.push(hi, lo, hi + hi + lo, lo + hi, hi + 'a', 'a' + hi, '\u3042' + hi, hi + '\u3042', lo + lo, hi + lo + lo,
    hi + '\u200b' + lo, '\udb40\udc01x', '');
  // mixed texts from the characters where conversions go wrong
  const pool = ['a', '~', '\\', '\x1a', '\x1c', '\x7f', '\u3042', '\uff71', '\uff9f', '\u301c', '\uff5e', '\u2016',
    '\u2212', '\u2014', '\u00a5', '\u203e', '\u00a2', '\u00ac', '\u200b', '\u00ad', '\ufe0f', '\ufeff', '\u2252',
    '\u2170', '\u2160', '\u3231', '\u9ad9', '\ufa11', '\uffe2', '\u00e9', '\u4e02', '\ue000', '\uf8f0', '\ufffd',
    hi, lo, '\ud840\udc0b', '\udb40\udc20', '\u{1d173}'];
  const next = random(932);
  for (let n = 0; n < 20000; ++n) {
    let s = '';
    const len = 1 + Math.floor(next() * 12);
    for (let i = 0; i < len; ++i) s += pool[Math.floor(next() * pool.length)];
    out.push(s);
  }
  return out;
}

function byteStrings() {
  const out = [];
  for (let b = 0; b < 256; ++b) out.push([b]);
  for (let b = 0; b < 0x10000; ++b) out.push([b >> 8, b & 0xff]);
  const next = random(31);
  const pool = [0x00, 0x1a, 0x1c, 0x40, 0x5c, 0x7e, 0x7f, 0x80, 0x81, 0x82, 0x87, 0x9f, 0xa0, 0xa1, 0xdf, 0xe0, 0xea,
    0xed, 0xee, 0xef, 0xf0, 0xf9, 0xfa, 0xfc, 0xfd, 0xff];
  for (let n = 0; n < 30000; ++n) {
    const len = 1 + Math.floor(next() * 8);
    const bytes = [];
    for (let i = 0; i < len; ++i) bytes.push(next() < 0.7 ? pool[Math.floor(next() * pool.length)] : Math.floor(next() * 256));
    out.push(bytes);
  }
  return out;
}

const wellFormed = (s) => !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(s);

function firstFaults(faults) {
  return `${faults.length} disagreements, the first:\n` + faults.slice(0, 12).join('\n');
}

test('the module writes the bytes the desktop phone writes and reads back what it reads back', { skip: !probe && 'KURIVO_CP932_PROBE not set' }, () => {
  const cases = texts();
  const desktop = run(probe, [], cases.map((s) => 'E ' + unitsHex(s)));
  const faults = [];
  cases.forEach((s, i) => {
    const [bytes, back] = desktop[i].split(' ');
    const jsBytes = bytesHex(cp932.encode(s));
    const jsBack = unitsHex(cp932.roundTrip(s));
    if (jsBytes !== bytes || jsBack !== back)
      faults.push(`${show(s)}: module ${jsBytes} / ${jsBack}, desktop ${bytes} / ${back}`);
  });
  assert.deepEqual(faults, [], firstFaults(faults));
  assert.ok(cases.length > 1_100_000);
});

test('unsendable names the characters the desktop composer lists as lost', { skip: !probe && 'KURIVO_CP932_PROBE not set' }, () => {
  // The composer lists a character whose round trip, on its own, is neither
  // itself nor a look-alike: only "?" or nothing.
  const cases = [];
  for (let u = 0; u <= 0xffff; ++u) if (u < 0xd800 || u > 0xdfff) cases.push(String.fromCharCode(u));
  cases.push('\u{1f600}', '\u{e0001}', '\u{20b9f}');
  const desktop = run(probe, [], cases.map((s) => 'E ' + unitsHex(s)));
  const faults = [];
  let lost = 0;
  cases.forEach((s, i) => {
    const back = desktop[i].split(' ')[1];
    const isLost = back !== unitsHex(s) && (back === '-' || /^(003f)+$/.test(back));
    lost += isLost;
    const named = cp932.unsendable('a' + s + 'b' + s);
    const expected = isLost ? [s] : [];
    if (JSON.stringify(named) !== JSON.stringify(expected)) faults.push(`${show(s)}: module names ${named.map(show)}, desktop loses it: ${isLost}`);
  });
  assert.deepEqual(faults, [], firstFaults(faults));
  assert.ok(lost > 40000, `${lost} characters lost`);
  assert.deepEqual(cp932.unsendable('〜あ😀\u200bあ〜é'), ['😀', '\u200b', 'é']);
});

test('the module reads bytes as the desktop phone reads them', { skip: !probe && 'KURIVO_CP932_PROBE not set' }, () => {
  const cases = byteStrings();
  const desktop = run(probe, [], cases.map((b) => 'D ' + bytesHex(b)));
  const faults = [];
  cases.forEach((b, i) => {
    const js = unitsHex(cp932.decode(Uint8Array.from(b)));
    if (js !== desktop[i]) faults.push(`${bytesHex(b)}: module ${js}, desktop ${desktop[i]}`);
  });
  assert.deepEqual(faults, [], firstFaults(faults));
});

test('the class server keeps of a text what the module keeps', () => {
  // the server receives UTF-8, which cannot carry a lone surrogate
  const cases = texts().filter(wellFormed);
  const server = run(php, [path.join(here, 'roundtrip.php')], cases.map((s) => (s === '' ? '-' : Buffer.from(s, 'utf8').toString('hex'))));
  const faults = [];
  cases.forEach((s, i) => {
    const back = server[i] === '-' ? '' : Buffer.from(server[i], 'hex').toString('utf8');
    const js = cp932.roundTrip(s);
    if (js !== back) faults.push(`${show(s)}: module ${show(js)}, server ${show(back)}`);
  });
  assert.deepEqual(faults, [], firstFaults(faults));
});
