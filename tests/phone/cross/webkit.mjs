// WebKitGTK (Debian's webkit2gtk-driver: WebKitWebDriver and its MiniBrowser)
// driven over the W3C WebDriver protocol by selenium-webdriver, as Safari on a
// tablet stands in for it here. Needs an X server (the tests run in Xvfb).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
import { findOnPath } from '../../teacher/harness.mjs';

function requireSelenium(what) {
  // Installed by the test command into the build folder (npm ci of this folder's lock file).
  const modules = process.env.KURIVO_WEBDRIVER_MODULES;
  if (!modules) { throw new Error('KURIVO_WEBDRIVER_MODULES must name the folder that holds node_modules'); }
  return createRequire(path.resolve(modules, 'package.json'))(what);
}
const selenium = () => requireSelenium('selenium-webdriver');

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** WebKitWebDriver on a free loopback port; stop() ends it and the browsers it started. */
export async function startWebKitDriver() {
  const binary = process.env.KURIVO_WEBKITDRIVER || findOnPath('WebKitWebDriver');
  if (!binary) { throw new Error('WebKitWebDriver not found (Debian package webkit2gtk-driver)'); }
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const log = [];
  // Its own process group: the MiniBrowsers and their web processes go with it.
  const proc = spawn(binary, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  let ended = false;
  proc.on('exit', () => { ended = true; });
  const kill = (sig) => { try { process.kill(-proc.pid, sig); } catch { /* gone */ } };
  process.on('exit', () => kill('SIGKILL'));
  for (let i = 0; ; i++) {
    try { if ((await fetch(url + '/status')).ok) { break; } } catch { /* not yet */ }
    if (ended || i >= 100) { kill('SIGKILL'); throw new Error('WebKitWebDriver did not start: ' + log.join('')); }
    await sleep(50);
  }
  return {
    url, log,
    async stop() {
      kill('SIGTERM');
      for (let i = 0; i < 100 && !ended; i++) { await sleep(20); }
      kill('SIGKILL');
    },
  };
}

/**
 * A new browser window (a session of its own, so its own storage) whose
 * page area is width x height CSS pixels.
 */
export async function openWebKit(driverUrl, { width, height }) {
  const { WebDriver, Capabilities } = selenium();
  const { Executor, HttpClient } = requireSelenium('selenium-webdriver/http');
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { args: ['--automation'] });
  // A plain W3C session: the driver's browser is whatever it starts (MiniBrowser).
  const driver = await WebDriver.createSession(new Executor(new HttpClient(driverUrl)), caps);
  await setViewport(driver, width, height);
  return driver;
}

/** Sizes the window so that the page gets width x height (the window's own bars are measured, not guessed). */
export async function setViewport(driver, width, height) {
  const win = driver.manage().window();
  for (let i = 0; i < 3; i++) {
    const rect = await win.getRect();
    const [w, h] = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
    if (w === width && h === height) { return; }
    await win.setRect({ x: 0, y: 0, width: rect.width + width - w, height: rect.height + height - h });
  }
  const got = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
  throw new Error(`the page area stays ${got.join(' x ')}, not ${width} x ${height}`);
}

/** A finger's tap on the element's centre: W3C pointer actions of pointer type "touch". */
export async function tap(driver, element) {
  const input = requireSelenium('selenium-webdriver/lib/input');
  const finger = new input.Pointer('finger', input.Pointer.Type.TOUCH);
  await driver.actions({ async: true })
    .insert(finger, finger.move({ origin: element, duration: 0 }), finger.press(), finger.release())
    .perform();
}

export { selenium };
