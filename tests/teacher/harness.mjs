// What the browser test and the screenshot script share: a throw-away class
// server (PHP's built-in server with its own settings and database), phones
// that poll it from their own loopback addresses, and Debian's Chromium
// driven by playwright-core.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const serverDir = path.resolve(here, '../../server');

function requireFromModules() {
  // playwright-core is installed by the test command into the build folder (npm ci).
  const modules = process.env.KURIVO_NODE_MODULES;
  if (!modules) { throw new Error('KURIVO_NODE_MODULES must name the folder that holds node_modules'); }
  return createRequire(path.join(modules, 'package.json'));
}

export function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, name);
    try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* next */ }
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

export const PASSWORD = 'kyoshitsu-2026';

// Each server runs in a process group of its own (PHP's built-in server forks
// its workers, and a signal to the first process alone leaves them serving).
// The groups not yet stopped are killed when this process ends in any way:
// a failed test, an exception outside the test, or a signal.
const groups = new Map(); // process group => the server's scratch folder

/** The processes of a group that have not ended (a zombie has ended). */
function members(pgid) {
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) { continue; }
    let stat;
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { continue; }
    // pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(pgrp) === pgid && state !== 'Z') { found.push(Number(pid)); }
  }
  return found;
}

function signalGroup(pgid, signal) {
  try { process.kill(-pgid, signal); } catch { /* the group is gone */ }
}

function killAll() {
  for (const [g, dir] of groups) {
    signalGroup(g, 'SIGKILL');
    try { fs.rmSync(dir, { recursive: true, force: true }); } catch { /* left behind */ }
  }
  groups.clear();
}
process.on('exit', killAll);
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(sig, () => { killAll(); process.exit(128 + os.constants.signals[sig]); });
}

/** Stops a process group: TERM, then KILL for what is left after 2 s; returns once every member has ended. */
export async function stopGroup(pgid) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  signalGroup(pgid, 'SIGTERM');
  for (let i = 0; i < 100 && members(pgid).length > 0; i++) { await sleep(20); }
  if (members(pgid).length > 0) {
    signalGroup(pgid, 'SIGKILL');
    for (let i = 0; i < 100 && members(pgid).length > 0; i++) { await sleep(20); }
  }
  groups.delete(pgid);
  const left = members(pgid);
  if (left.length > 0) { throw new Error(`server processes ${left.join(', ')} did not stop`); }
}

/** `extraSettings`: lines added to the server's settings.ini. */
export async function startServer({ extraSettings = '' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kurivo-teacher-'));
  const php = findOnPath('php');
  const hash = execFileSync(php, ['-r', 'echo password_hash($argv[1], PASSWORD_DEFAULT);', PASSWORD]).toString();
  const settings = path.join(dir, 'settings.ini');
  fs.writeFileSync(settings, `dsn = "sqlite:${dir}/class.sqlite"\nteacher_password_hash = "${hash}"\n${extraSettings}`);
  const port = await freePort();
  const base = `http://127.0.0.1:${port}/`;
  let pgid = null;
  const launch = async () => {
    const log = fs.openSync(path.join(dir, 'server.log'), 'a');
    const proc = spawn(php, ['-S', `127.0.0.1:${port}`, '-t', path.join(serverDir, 'public'), path.join(serverDir, 'router.php')],
      { cwd: serverDir, env: { ...process.env, KURIVO_SETTINGS: settings, PHP_CLI_SERVER_WORKERS: '4' }, stdio: ['ignore', log, log],
        detached: true });
    fs.closeSync(log);
    groups.set(proc.pid, dir);
    pgid = proc.pid;
    for (let i = 0; ; i++) {
      try { await request(base + 'index.php'); break; } catch (e) {
        if (i >= 100) { throw new Error('php -S did not start: ' + fs.readFileSync(path.join(dir, 'server.log'), 'utf8')); }
        await new Promise((r) => setTimeout(r, 50));
      }
    }
  };
  const stop = async () => {
    try { if (pgid !== null) { await stopGroup(pgid); } } finally {
      pgid = null;
      try { fs.rmSync(dir, { recursive: true, force: true }); } catch { /* left behind */ }
    }
  };
  try { await launch(); } catch (e) { await stop(); throw e; }
  // The server goes down under an open page and comes back on the same port with the same class.
  const halt = async () => { if (pgid !== null) { const g = pgid; pgid = null; await stopGroup(g); } };
  const resume = async () => { if (pgid === null) { await launch(); } };
  return { base, port, dir, get pgid() { return pgid; }, stop, halt, resume };
}

/** One HTTP request from a chosen loopback address, as a phone on its own PC. */
export function request(url, { form = null, from = '127.0.0.1', host = null } = {}) {
  return new Promise((resolve, reject) => {
    const body = form ? new URLSearchParams(form).toString() : null;
    // host: the name the phones' url.txt gives the server, where the teacher's browser uses 127.0.0.1.
    const headers = form ? { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) } : {};
    if (host) { headers.Host = host; }
    const req = http.request(url, {
      method: form ? 'POST' : 'GET', localAddress: from, timeout: 10000, headers,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', reject);
    if (body) { req.write(body); }
    req.end();
  });
}

/**
 * A phone's poll of the webmail page; with `to`, it sends a mail too. `room`
 * is the room its address names ('' for the default room). The
 * acknowledgement is kept per room and phone.
 */
const acks = new Map();
export async function poll(base, name, from, mail = {}, room = '', host = null) {
  const key = room + '/' + name;
  const form = { from: name, to: mail.to || '', subject: mail.subject || '', body: mail.body || '', ack: acks.get(key) || '' };
  const r = await request(base + 'webmail/webmail.php' + (room ? '?room=' + room : ''), { form, from, host });
  const m = r.body.match(/name="ack" value="([^"]*)"/);
  acks.set(key, m ? m[1] : '');
  return r;
}

export async function launchBrowser() {
  const { chromium } = requireFromModules()('playwright-core');
  const executablePath = process.env.KURIVO_CHROMIUM || findOnPath('chromium');
  if (!executablePath) { throw new Error('chromium not found on PATH (Debian package chromium)'); }
  return chromium.launch({
    executablePath, headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

/** Logs in on the teacher's page of a room ('' for the default room), which it is back on afterwards. */
export async function logIn(page, base, room = '') {
  const url = base + 'teacher/' + (room ? '?room=' + room : '');
  await page.goto(url);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL(url), page.click('button[type=submit]')]);
  await page.waitForSelector('#tabs');
}
