// PROVISIONAL stand-in until the generator writes this file from ICU: the
// table is read at start from the browser's own Shift_JIS decoder; no best
// fits. Same exports as the generated module.
const dec = new TextDecoder('shift_jis');
const toBytes = new Map();
function add(bytes) {
  const s = dec.decode(Uint8Array.from(bytes));
  if (s.length === 0 || s.includes('\uFFFD') || [...s].length !== 1) return;
  if (!toBytes.has(s)) toBytes.set(s, bytes);
}
for (let b = 0; b <= 0x80; b++) add([b]);
for (let b = 0xa1; b <= 0xdf; b++) add([b]);
for (let lead = 0x81; lead <= 0xfc; lead++) {
  if (lead >= 0xa0 && lead <= 0xdf) continue;
  for (let trail = 0x40; trail <= 0xfc; trail++) if (trail !== 0x7f) add([lead, trail]);
}
const ignorable = /[\u00AD\u034F\u061C\u115F\u1160\u17B4\u17B5\u180B-\u180F\u200B-\u200F\u202A-\u202E\u2060-\u206F\u3164\uFE00-\uFE0F\uFEFF\uFFA0\uFFF0-\uFFF8]|\uDB40[\uDC00-\uDFFF]/u;

export function encode(str) {
  const out = [];
  for (const ch of str) {
    if (ignorable.test(ch)) continue;
    const b = toBytes.get(ch);
    if (b) out.push(...b); else out.push(0x3f);
  }
  return Uint8Array.from(out);
}
export function decode(bytes) { return dec.decode(bytes); }
export function roundTrip(str) { return decode(encode(str)); }
export function unsendable(str) {
  const lost = [];
  for (const ch of str) {
    if (ch === '?' || ignorable.test(ch)) continue;
    if (!toBytes.has(ch) && !lost.includes(ch)) lost.push(ch);
  }
  return lost;
}
