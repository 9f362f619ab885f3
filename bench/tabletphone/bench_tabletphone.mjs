// The browser phone on a slow school tablet: Debian's Chromium with its CPU
// slowed 4x through the DevTools protocol (Emulation.setCPUThrottlingRate),
// a tablet's viewport and touch, against a throw-away class server.
//
//   node bench/tabletphone/bench_tabletphone.mjs [--runs 5] [--polls 30] [--smoke]
//   (KURIVO_NODE_MODULES: the folder holding playwright-core's node_modules,
//    as tests/teacher installs it; KURIVO_CHROMIUM: the browser)
//
// Each run starts a fresh browser (an empty cache, one tab) and, in turn for
// every variant, measures:
//   first screen   navigation start to the phone's mark 'kurivo-first-screen'
//   poll script    the renderer's script time (Performance.getMetrics
//                  ScriptDuration) over one poll, each poll made by the phone's
//                  own tick and waited for; and the phone's 'kurivo-poll' measures
//   JS heap        JSHeapUsedSize after the polls and a garbage collection
//   tab memory     proportional set size (PSS) of the tab's renderer process
// The variants are interleaved run by run; the medians are printed. With
// --smoke one short run, and the exit status says whether every figure is a
// number (never how large it is).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { startServer, findOnPath } from '../../tests/teacher/harness.mjs';
import { relay } from '../../tests/phone/cross/room.mjs';
import * as phone from '../../tests/phone/cross/phoneops.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? Number(args[i + 1]) : dflt; };
const smoke = args.includes('--smoke');
const runs = smoke ? 1 : opt('--runs', 5);
const polls = smoke ? 3 : opt('--polls', 30);
const THROTTLE = 4;

const variants = [
  { name: 'tall, 1180x820', skin: 'tall', width: 1180, height: 820 },
  { name: 'compact, 820x1180', skin: 'compact', width: 820, height: 1180 },
];

function chromium() {
  const modules = process.env.KURIVO_NODE_MODULES;
  if (!modules) { throw new Error('KURIVO_NODE_MODULES must name the folder that holds node_modules (playwright-core)'); }
  return createRequire(path.join(modules, 'package.json'))('playwright-core').chromium;
}

/** PSS of a process from /proc, in bytes. */
function pss(pid) {
  const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
  return m ? Number(m[1]) * 1024 : NaN;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };

async function measure(server, v, run) {
  const executablePath = process.env.KURIVO_CHROMIUM || findOnPath('chromium');
  // One renderer for the one tab: no spare renderer started beside it.
  const browser = await chromium().launch({
    executablePath, headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--disable-features=SpareRendererForSitePerProcess', '--js-flags=--expose-gc'],
  });
  const through = await relay(server.port, `127.0.0.${10 + run}`);
  try {
    const context = await browser.newContext({
      viewport: { width: v.width, height: v.height }, deviceScaleFactor: 2, hasTouch: true, isMobile: false, locale: 'ja-JP',
    });
    const room = `bench-${run}-${v.skin}`;
    const name = `T${run}${v.skin[0]}`;
    await context.addInitScript(phone.presetName, name);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
    await page.goto(through.base + phone.path(room, v.skin));
    await page.waitForFunction(() => performance.getEntriesByName('kurivo-first-screen').length > 0, null, { timeout: 60000 });
    const firstScreen = await page.evaluate(() => performance.getEntriesByName('kurivo-first-screen')[0].startTime);
    await phone.waitReady(page);

    const metric = async (n) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === n).value;
    const script = [];
    for (let i = 0; i < polls; i++) {
      const before = await metric('ScriptDuration');
      await phone.tick(page);
      script.push((await metric('ScriptDuration')) - before);
    }
    const marks = await page.evaluate(() => performance.getEntriesByName('kurivo-poll').map((e) => e.duration));
    await page.evaluate(() => { if (typeof gc === 'function') { gc(); } });
    const heap = await metric('JSHeapUsedSize');
    const procs = (await (await browser.newBrowserCDPSession()).send('SystemInfo.getProcessInfo')).processInfo;
    const renderers = procs.filter((p) => p.type === 'renderer').map((p) => p.id);
    const tab = renderers.reduce((sum, pid) => sum + pss(pid), 0);
    await context.close();
    return { firstScreen, pollScript: median(script) * 1000, pollMeasure: marks.length ? median(marks) : NaN,
             heap: heap / 2 ** 20, tab: tab / 2 ** 20, renderers: renderers.length };
  } finally {
    await browser.close();
    await through.close();
  }
}

const server = await startServer();
const results = new Map(variants.map((v) => [v.name, []]));
try {
  for (let run = 0; run < runs; run++) {
    // Interleaved: every variant once a run, the order turned each run.
    const order = run % 2 ? [...variants].reverse() : variants;
    for (const v of order) {
      const r = await measure(server, v, run);
      results.get(v.name).push(r);
      if (!smoke) { console.error(`run ${run + 1} ${v.name}: ${JSON.stringify(r)}`); }
    }
  }
} finally {
  await server.stop();
}

console.log(`Browser phone, Chromium ${THROTTLE}x CPU throttling, ${polls} polls a run, medians of ${runs} run(s):`);
console.log('variant | first screen | script per poll | kurivo-poll measure | JS heap after polls | tab (renderer PSS)');
let allNumbers = true;
for (const [name, rs] of results) {
  const m = (k) => median(rs.map((r) => r[k]));
  const row = [m('firstScreen'), m('pollScript'), m('pollMeasure'), m('heap'), m('tab')];
  allNumbers &&= row.every((x) => Number.isFinite(x) && x > 0);
  console.log(`${name} | ${row[0].toFixed(0)} ms | ${row[1].toFixed(2)} ms | ${row[2].toFixed(2)} ms | ${row[3].toFixed(1)} MiB | ${row[4].toFixed(1)} MiB (${rs[0].renderers} renderer)`);
}
if (smoke && !allNumbers) { console.error('a figure is missing'); process.exit(1); }
