// What the mixed-room and WebKit tests share: each phone on a loopback
// address of its own, as on a PC or tablet of its own, and the desktop phone
// driven from node.
import { spawn } from 'node:child_process';
import { findOnPath } from '../../teacher/harness.mjs';
import net from 'node:net';
import readline from 'node:readline';

/**
 * A TCP relay on 127.0.0.1 (a port of its own) to the class server's port,
 * connecting from `from`: the server sees the phone behind it at that address,
 * as the phone's own PC or tablet, so names and steps stay apart.
 * Returns the class server's base address as seen through the relay.
 */
export function relay(port, from) {
  const sockets = new Set();
  const server = net.createServer((client) => {
    const upstream = net.connect({ host: '127.0.0.1', port, localAddress: from });
    // A server that is down resets the phone's connection at once, as it would without the relay.
    for (const [s, other] of [[client, upstream], [upstream, client]]) {
      sockets.add(s);
      s.on('close', () => { sockets.delete(s); other.destroy(); });
      s.on('error', () => other.destroy());
    }
    client.pipe(upstream);
    upstream.pipe(client);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({
      base: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((r) => { for (const s of sockets) { s.destroy(); } server.close(() => r()); }),
    }));
  });
}

/**
 * The desktop phone of tests/phone/cross/deskphone.cpp: cmd({cmd: ...})
 * sends one command and resolves with its answer (rejected when "ok" is false).
 */
export function startDeskPhone(binary, env = {}) {
  const proc = spawn(binary, [], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu', ...env },
  });
  const stderr = [];
  proc.stderr.on('data', (d) => { stderr.push(String(d)); if (stderr.length > 200) { stderr.shift(); } });
  const waiting = [];
  let ended = null;
  readline.createInterface({ input: proc.stdout }).on('line', (line) => {
    const w = waiting.shift();
    if (w) { w.resolve(JSON.parse(line)); }
  });
  proc.on('exit', (code, signal) => {
    ended = `the desktop phone ended (${code ?? signal}): ${stderr.join('').slice(-2000)}`;
    for (const w of waiting.splice(0)) { w.reject(new Error(ended)); }
  });
  process.on('exit', () => { try { proc.kill('SIGKILL'); } catch { /* gone */ } });
  const raw = (command) => new Promise((resolve, reject) => {
    if (ended) { reject(new Error(ended)); return; }
    waiting.push({ resolve, reject });
    proc.stdin.write(JSON.stringify(command) + '\n');
  });
  return {
    raw,
    async cmd(command) {
      const answer = await raw(command);
      if (!answer.ok) { throw new Error(`desktop phone, ${command.cmd}: ${answer.error} ${JSON.stringify(answer.state)}`); }
      return answer;
    },
    async stop() {
      if (ended) { return; }
      const gone = new Promise((r) => proc.once('exit', r));
      proc.stdin.write('{"cmd":"quit"}\n');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(timer);
    },
  };
}

/**
 * An X server of this test's own for the browsers' and the desktop phone's
 * windows, out of the way of the tests that click and type on a shared one:
 * Xvfb picks a free display itself (-displayfd, no race with other tests
 * starting theirs) and DISPLAY names it for everything started afterwards.
 * Without Xvfb the display the test was given is used; false when there is none.
 */
export async function ownDisplay() {
  const xvfb = findOnPath('Xvfb');
  if (!xvfb) { return Boolean(process.env.DISPLAY); }
  const proc = spawn(xvfb, ['-displayfd', '3', '-screen', '0', '1280x1280x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  process.on('exit', () => { try { proc.kill('SIGKILL'); } catch { /* gone */ } });
  const display = await new Promise((resolve, reject) => {
    let got = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start in 20 s')), 20000);
    proc.stdio[3].on('data', (d) => {
      got += d;
      if (got.includes('\n')) { clearTimeout(timer); resolve(got.trim()); }
    });
    proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended (${code})`)); });
  });
  // The server lives as long as the test: it keeps nothing of the test's waiting, and goes with it.
  proc.stdio[3].destroy();
  proc.unref();
  process.env.DISPLAY = ':' + display;
  return true;
}
