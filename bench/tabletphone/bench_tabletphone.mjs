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
//   first screen   navigation start to the first frame drawn with the phone
//                  started (#phone[data-ready=true]) and its skin picture
//                  loaded; the phone's own mark 'kurivo-first-screen' when it sets one
//   poll script    the renderer's script time (Performance.getMetrics
//                  ScriptDuration) over one poll: what the phone's 20 s timer
//                  does, made now, until its answer has been read and drawn
//                  (awaited inside the page, no polling from here); beside it
//                  the phone's own 'kurivo-poll' measures when it sets them
//                  The polls alternate: a quiet one, then one that brings a
//                  mail a classmate sent just before (after which the new
//                  mail's shake is let end); each kind's median is printed,
//                  with the main thread's whole work (TaskDuration) and the
//                  wall time of the phone's answer handler (reading the
//                  answer and drawing it) beside it
//   JS heap        JSHeapUsedSize after the polls and a garbage collection
//   tab memory     proportional set size (PSS) and private pages of the tab's
//                  renderer process (the one renderer the browser has but its
//                  own user interface's)
// The variants are interleaved run by run; the medians are printed. With
// --smoke one short run, and the exit status says whether every figure is a
// number (never how large it is).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { startServer, findOnPath, poll as serverPoll } from '../../tests/teacher/harness.mjs';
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
  return createRequire(path.resolve(modules, 'package.json'))('playwright-core').chromium;
}

/** A process's proportional set (PSS) and its private pages (USS), from /proc, in bytes. */
function memory(pid) {
  const t = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (field) => { const m = t.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm')); return m ? Number(m[1]) * 1024 : NaN; };
  return { pss: kb('Pss'), uss: kb('Private_Clean') + kb('Private_Dirty') };
}

// In the page before its scripts: the first frame with the phone started and its picture shown.
function watchFirstScreen() {
  const look = () => {
    const p = document.getElementById('phone'), img = document.getElementById('Image1');
    if (p && p.dataset.ready === 'true' && img && img.complete && img.naturalWidth > 0) {
      window.kurivoBenchFirstScreen = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// In the page: what the phone's poll timer does, resolved once the answer has been read, with the
// wall time the phone took to read and draw it (its answer handler, run once).
function tick() {
  const p = window.kurivoPhone;
  return new Promise((resolve) => {
    const read = p.link.onAnswer;
    p.link.onAnswer = (page) => {
      p.link.onAnswer = read;
      const t0 = performance.now();
      const r = read(page);
      resolve(performance.now() - t0);
      return r;
    };
    // From a task of the page's own, as the timer runs it: the renderer counts a script the
    // DevTools protocol runs (this one) as no script time.
    setTimeout(() => p.pollWebMail(), 0);
  });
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
  const through = await relay(server.port, `127.0.0.${10 + run % 200}`);
  try {
    const context = await browser.newContext({
      viewport: { width: v.width, height: v.height }, deviceScaleFactor: 2, hasTouch: true, isMobile: false, locale: 'ja-JP',
    });
    const room = `bench-${run}-${v.skin}`;
    const name = `T${run}${v.skin[0]}`;
    await context.addInitScript(phone.presetName, { name, room });
    await context.addInitScript(watchFirstScreen);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
    await page.goto(through.base + phone.path(room, v.skin));
    await page.waitForFunction(() => window.kurivoBenchFirstScreen !== undefined, null, { timeout: 60000, polling: 200 });
    const firstScreen = await page.evaluate(() => {
      const mark = performance.getEntriesByName('kurivo-first-screen')[0];
      return mark ? mark.startTime : window.kurivoBenchFirstScreen;
    });
    await phone.waitReady(phone.chromiumUI(page));

    const metric = async (n) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === n).value;
    // Quiet polls and, in turn, polls that bring a mail a classmate (a phone of another PC) sent just before.
    const classmate = { name: `M${run}${v.skin[0]}`, from: `127.0.0.${210 + run % 40}` };
    await serverPoll(server.base, classmate.name, classmate.from, {}, room);
    const quiet = { script: [], task: [], read: [] }, mail = { script: [], task: [], read: [] };
    for (let i = 0; i < 2 * polls; i++) {
      const bringsMail = i % 2 === 1;
      if (bringsMail) {
        await serverPoll(server.base, classmate.name, classmate.from, { to: name, subject: `おしらせ${i}`, body: 'あしたは９時に集合です。\n持ち物：筆記用具' }, room);
      }
      const [s0, t0] = [await metric('ScriptDuration'), await metric('TaskDuration')];
      const readMs = await page.evaluate(tick);
      const into = bringsMail ? mail : quiet;
      into.read.push(readMs);
      into.script.push((await metric('ScriptDuration')) - s0);
      into.task.push((await metric('TaskDuration')) - t0);
      // The new mail's shake and banner end before the next poll, as they would in 20 s.
      if (bringsMail) { await page.waitForFunction(() => document.getElementById('lblMailSend').hidden, null, { polling: 100 }); }
    }
    const received = await page.evaluate(() => window.kurivoPhone.recv.count);
    if (received !== polls) { throw new Error(`the phone holds ${received} mails, not ${polls}`); }
    const marks = await page.evaluate(() => performance.getEntriesByName('kurivo-poll').map((e) => e.duration));
    await page.evaluate(() => { if (typeof gc === 'function') { gc(); } });
    const heap = await metric('JSHeapUsedSize');
    const procs = (await (await browser.newBrowserCDPSession()).send('SystemInfo.getProcessInfo')).processInfo;
    // The tab's renderer: not the one headless Chromium keeps for its own user interface.
    const renderers = procs.filter((p) => p.type === 'renderer' &&
      !/(^|[\s\0])--top-chrome-webui([\s\0]|$)/.test(fs.readFileSync(`/proc/${p.id}/cmdline`, 'utf8'))).map((p) => p.id);
    const tab = renderers.map(memory).reduce((a, m) => ({ pss: a.pss + m.pss, uss: a.uss + m.uss }), { pss: 0, uss: 0 });
    await context.close();
    return { firstScreen, pollScript: median(quiet.script) * 1000, pollTask: median(quiet.task) * 1000,
             mailScript: median(mail.script) * 1000, mailTask: median(mail.task) * 1000,
             pollRead: median(quiet.read), mailRead: median(mail.read),
             pollMeasure: marks.length ? median(marks) : NaN,
             heap: heap / 2 ** 20, pss: tab.pss / 2 ** 20, uss: tab.uss / 2 ** 20, renderers: renderers.length };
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

console.log(`Browser phone, Chromium ${THROTTLE}x CPU throttling, ${polls} quiet polls and ${polls} polls bringing a mail a run, ` +
            `medians of ${runs} run(s) (each run's median poll):`);
console.log('variant | first screen | quiet poll: script / main thread / answer read | ' +
            'poll with a mail: script / main thread / answer read | kurivo-poll measure | JS heap after polls | ' +
            'tab: renderer PSS | tab: renderer private');
let allNumbers = true;
for (const [name, rs] of results) {
  const m = (k) => median(rs.map((r) => r[k]));
  const row = [m('firstScreen'), m('pollScript'), m('pollTask'), m('pollRead'), m('mailScript'), m('mailTask'), m('mailRead'),
               m('heap'), m('pss'), m('uss')];
  allNumbers &&= row.every((x) => Number.isFinite(x) && x >= 0) && row[0] > 0 && row[8] > 0 && rs.every((r) => r.renderers === 1);
  // The phone's own measure is there only when the page sets it.
  const measured = Number.isFinite(m('pollMeasure')) ? `${m('pollMeasure').toFixed(2)} ms` : '(not set)';
  const ms = (...x) => x.map((v) => v.toFixed(2)).join(' / ') + ' ms', mib = (x) => `${x.toFixed(1)} MiB`;
  console.log([name, `${row[0].toFixed(0)} ms`, ms(row[1], row[2], row[3]), ms(row[4], row[5], row[6]), measured,
               mib(row[7]), mib(row[8]), mib(row[9])].join(' | '));
}
if (smoke && !allNumbers) { console.error('a figure is missing'); process.exit(1); }
