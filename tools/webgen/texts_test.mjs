// The phone's texts have one source, keitai/texts.json: the desktop phone
// uses every id of it (through the generated text::<id>() functions), and
// every id the browser phone asks for (t('<id>')) is in it or among its own few.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const texts = JSON.parse(readFileSync(path.join(root, 'keitai/texts.json'), 'utf8'));
const ids = new Set(Object.keys(texts));

function files(dir, pattern, skip = []) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (skip.includes(entry.name)) continue;
    if (entry.isDirectory()) out.push(...files(p, pattern, skip));
    else if (pattern.test(entry.name)) out.push(p);
  }
  return out;
}

function uses(paths, pattern) {
  const found = new Map(); // id -> first file
  for (const p of paths) {
    for (const m of readFileSync(p, 'utf8').matchAll(pattern)) if (!found.has(m[1])) found.set(m[1], path.relative(root, p));
  }
  return found;
}

test('the desktop phone uses every text of texts.json', () => {
  const sources = [...files(path.join(root, 'keitai'), /\.(cpp|h)$/), ...files(path.join(root, 'app'), /\.(cpp|h)$/)];
  const used = uses(sources, /\btext::([A-Za-z0-9]+)\(\)/g);
  assert.deepEqual([...ids].filter((id) => !used.has(id)), [], 'ids no desktop source uses');
  assert.deepEqual([...used.keys()].filter((id) => !ids.has(id)), [], 'ids the desktop uses that texts.json lacks');
});

test('every text the browser phone asks for is the desktop phone\'s or one of its own few', () => {
  // The browser phone looks its texts up as t('<id>') (or text('<id>')): the
  // desktop's from gen/texts.json, the few only it shows from its own
  // phone/texts.json, which must not repeat a desktop text.
  const phone = path.join(root, 'server/public/phone');
  let own = {};
  try { own = JSON.parse(readFileSync(path.join(phone, 'texts.json'), 'utf8')); } catch { /* none yet */ }
  const sources = files(phone, /\.(m?js|html|php)$/, ['gen']);
  const used = uses(sources, /\b(?:t|text)\(\s*['"]([^'"]+)['"]/g);
  const missing = [...used].filter(([id]) => !ids.has(id) && !(id in own)).map(([id, file]) => `${id} (${file})`);
  assert.deepEqual(missing, []);
  const values = new Map(Object.entries(texts).map(([id, v]) => [v, id]));
  const repeated = Object.entries(own).filter(([id, v]) => ids.has(id) || values.has(v))
    .map(([id, v]) => `${id}: ${JSON.stringify(v)} (desktop ${values.get(v) ?? id})`);
  assert.deepEqual(repeated, [], 'the browser phone\'s own texts repeat the desktop\'s');
});
