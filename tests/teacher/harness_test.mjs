// The browser test's class server (PHP's built-in server with four workers)
// goes away with everything it forked: when the test stops it, and when the
// test process ends without stopping it (a failed test, an exception, a signal).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { pathToFileURL, fileURLToPath } from 'node:url';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, request } from './harness.mjs';

const harness = pathToFileURL(path.join(path.dirname(fileURLToPath(import.meta.url)), 'harness.mjs')).href;

function refused(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port }, () => { s.destroy(); resolve(false); });
    s.on('error', () => resolve(true));
  });
}

/**
 * The running processes of the server at `base`, found by their command line
 * (php -S 127.0.0.1:PORT), whatever group or parent they have now.
 */
function serving(base) {
  const needle = `\0-S\0${new URL(base).host}\0`;
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) { continue; }
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z') { continue; }
      if (('\0' + fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8')).includes(needle)) { found.push(Number(pid)); }
    } catch { /* ended meanwhile */ }
  }
  return found;
}

async function gone(base) {
  // The kernel may take a moment to finish a killed process.
  for (let i = 0; i < 50 && serving(base).length > 0; i++) { await new Promise((r) => setTimeout(r, 20)); }
  return serving(base);
}

test('stop() ends the server and its workers', async () => {
  const server = await startServer();
  try {
    assert.equal((await request(server.base + 'index.php')).status, 200);
    assert.ok(serving(server.base).length > 1, 'the server runs with workers, as in the browser test');
  } finally {
    await server.stop();
  }
  assert.deepEqual(await gone(server.base), []);
  assert.equal(await refused(Number(new URL(server.base).port)), true, 'the port still answers');
});

// How a test process may end without calling stop().
const endings = {
  'an exception nobody catches': { code: 'throw new Error("a failed test");', signal: null },
  'process.exit(1)': { code: 'process.exit(1);', signal: null },
  'SIGTERM (a test runner\'s time-out)': { code: '', signal: 'SIGTERM' },
  'SIGINT (Ctrl+C)': { code: '', signal: 'SIGINT' },
  'SIGHUP (the terminal closed)': { code: '', signal: 'SIGHUP' },
};

for (const [how, { code, signal }] of Object.entries(endings)) {
  test(`a test process that ends by ${how} leaves no server behind`, { timeout: 30000 }, async () => {
    const script = `import { startServer } from ${JSON.stringify(harness)};
const s = await startServer();
console.log(JSON.stringify({ base: s.base }));
// Ends when told to (or by the signal it is sent), once its server has been seen running.
process.stdin.once('data', () => { ${code} });`;
    const child = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    const ended = new Promise((resolve) => child.on('exit', (code, sig) => resolve({ code, sig })));
    const started = await new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => {
        out += d;
        if (out.includes('\n')) { resolve(JSON.parse(out.slice(0, out.indexOf('\n')))); }
      });
      child.on('exit', () => reject(new Error('the child ended before its server started: ' + err)));
    });
    assert.equal((await request(started.base + 'index.php')).status, 200);
    assert.ok(serving(started.base).length > 1, 'the server runs with workers');
    if (signal) { child.kill(signal); } else { child.stdin.write('go\n'); }
    const result = await ended;
    assert.notEqual(result.code, 0, 'the child was meant to fail');
    assert.deepEqual(await gone(started.base), [], 'processes of the server outlived the test process');
    assert.equal(await refused(Number(new URL(started.base).port)), true, 'the port still answers');
  });
}
