// A class of 40 on the projector at the screen sizes classrooms have: every
// seat in view without scrolling, large type, no tile over another, the bars
// with their counts and shares of the class, and no pupil's name until the
// teacher shows them; the teacher's compact grid of the same class on one
// screen, and its sort and filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startServer, launchBrowser, logIn, poll, request } from './harness.mjs';

// Readable from the back of a classroom: the seat's number, and how far it got.
const MIN_NUMBER_PX = 28, MIN_DONE_PX = 20, MIN_LABEL_PX = 18;

const sizes = [
  { w: 1366, h: 768 },
  { w: 1024, h: 768 },
];

/** A class of 40 (PC01 … PC40) part-way through six lessons; returns each step's ledger of names. */
async function classOfForty(b) {
  const pcs = Array.from({ length: 40 }, (_, i) => ({ n: 'PC' + String(i + 1).padStart(2, '0'), a: '127.0.3.' + (i + 2) }));
  for (const p of pcs) { await poll(b, p.n, p.a); }
  const ledger = { oneclick_bill: [], virus_warning: [], spam_offer: [], phishing_login: [], privacy_posted: [] };
  const visit = async (p, url, key, form) => { await request(b + url, { from: p.a, form }); if (key) { ledger[key].push(p.n); } };
  for (const [i, p] of pcs.entries()) {
    if (i % 3 === 0) { await visit(p, 'lessons/oneclick/bill.php', 'oneclick_bill'); }
    if (i % 4 === 1) { await visit(p, 'lessons/virus/index.php', 'virus_warning'); }
    if (i % 5 === 2) { await visit(p, 'lessons/spam/index.php', 'spam_offer'); }
    if (i % 7 === 3) { await visit(p, 'lessons/phishing/login.php', 'phishing_login'); }
    if (i % 9 === 4) {
      await visit(p, 'lessons/privacy/posted.php', 'privacy_posted', { nick: 'たろ', real: '山田太郎', school: '', town: '', tel: '', msg: 'よろしく' });
    }
  }
  return { pcs, ledger };
}

/** The boxes of the elements a selector finds, and where each one's text overflows its box. */
function boxes(page, selector, parts) {
  return page.locator(selector).evaluateAll((els, parts) => els.map((e) => {
    const r = e.getBoundingClientRect();
    const sub = {};
    for (const p of parts) {
      const s = e.querySelector(p);
      sub[p] = { px: parseFloat(getComputedStyle(s).fontSize), text: s.textContent, clipped: s.scrollWidth > s.clientWidth + 1,
                 inside: (() => { const q = s.getBoundingClientRect(); return q.left >= r.left - 1 && q.right <= r.right + 1 && q.top >= r.top - 1 && q.bottom <= r.bottom + 1; })() };
    }
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, sub };
  }), parts);
}

function assertInViewAndApart(list, w, h, what) {
  for (const [i, t] of list.entries()) {
    assert.ok(t.left >= 0 && t.top >= 0 && t.right <= w + 0.5 && t.bottom <= h + 0.5,
      `${what} ${i + 1} lies outside ${w}×${h}: ${JSON.stringify(t)}`);
    for (const u of list.slice(i + 1)) {
      const apart = t.right <= u.left + 0.5 || u.right <= t.left + 0.5 || t.bottom <= u.top + 0.5 || u.bottom <= t.top + 0.5;
      assert.ok(apart, `${what} ${i + 1} overlaps another at ${w}×${h}`);
    }
  }
}

test('forty seats on the projector: all in view, large type, counts and shares, names only when shown', { timeout: 200000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    const { pcs, ledger } = await classOfForty(b);
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'ja-JP' });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    await logIn(page, b);
    const projector = await context.newPage();
    projector.on('pageerror', (e) => problems.push(String(e)));
    await projector.goto(b + 'teacher/summary.php');
    await projector.waitForFunction(() => document.querySelectorAll('#seats .seat').length === 40 && window.Chart && Chart.getChart('chart'));
    const nameShown = () => projector.evaluate((names) => names.filter((n) => document.body.innerText.includes(n)), pcs.map((p) => p.n));

    for (const { w, h } of sizes) {
      await projector.setViewportSize({ width: w, height: h });
      await page.setViewportSize({ width: w, height: h });

      // The bars: every step of the lessons begun has its label, and its count of the 40 with the share.
      await projector.click('#view-chart');
      await projector.waitForTimeout(300);
      const chart = await projector.evaluate(() => {
        const c = Chart.getChart('chart'), r = c.canvas.getBoundingClientRect();
        return { labels: c.data.labels.length, ticks: c.scales.y.ticks.length, tickPx: c.scales.y.options.ticks.font.size,
                 bottom: r.bottom, right: r.right, scrollH: document.documentElement.scrollHeight, scrollW: document.documentElement.scrollWidth };
      });
      assert.ok(chart.labels >= 10, `${chart.labels} bars`);
      assert.equal(chart.ticks, chart.labels, `at ${w}×${h} the chart leaves out step labels`);
      assert.ok(chart.tickPx >= MIN_LABEL_PX, `labels of ${chart.tickPx} px`);
      assert.ok(chart.bottom <= h && chart.right <= w && chart.scrollH <= h && chart.scrollW <= w,
        `the chart does not fit ${w}×${h}: ${JSON.stringify(chart)}`);
      const rows = Object.fromEntries(await projector.locator('#counts tr').evaluateAll((trs) => trs.map((tr) => [tr.children[0].textContent, tr.children[1].textContent])));
      const state = await (await page.request.get(b + 'teacher/api.php')).json();
      for (const s of state.summary.filter((x) => ledger[x.key])) {
        assert.deepEqual(s.names, ledger[s.key], s.key);
        const label = s.label.includes(s.lesson) ? s.label : s.lesson + '：' + s.label;
        const n = ledger[s.key].length;
        assert.equal(rows[label], `40人中 ${n}人（${Math.round(n * 100 / 40)}%）`, label);
      }
      assert.deepEqual(await nameShown(), [], 'names on the projector before the teacher shows them');

      // The class: forty seats, numbered, each in view and apart, in large type that is not cut.
      await projector.click('#view-class');
      await projector.waitForTimeout(300);
      const seats = await boxes(projector, '#seats .seat', ['.who', '.done']);
      assert.equal(seats.length, 40);
      assertInViewAndApart(seats, w, h, 'seat');
      for (const [i, s] of seats.entries()) {
        assert.equal(s.sub['.who'].text, String(i + 1));
        assert.match(s.sub['.done'].text, /^\d+ \/ \d+$/);
        assert.ok(s.sub['.who'].px >= MIN_NUMBER_PX && s.sub['.done'].px >= MIN_DONE_PX,
          `seat ${i + 1} at ${w}×${h}: ${s.sub['.who'].px} px and ${s.sub['.done'].px} px`);
        for (const p of ['.who', '.done']) { assert.ok(!s.sub[p].clipped && s.sub[p].inside, `seat ${i + 1}'s ${p} is cut at ${w}×${h}`); }
      }
      assert.deepEqual(await nameShown(), [], 'names on the seats before the teacher shows them');
      assert.ok(await projector.evaluate(() => document.documentElement.scrollWidth <= innerWidth), 'the seats scroll sideways');

      // Names shown: each seat carries its pupil's name, still in view and apart.
      await projector.click('#names');
      const named = await boxes(projector, '#seats .seat', ['.who']);
      assertInViewAndApart(named, w, h, 'named seat');
      assert.deepEqual(named.map((s) => s.sub['.who'].text), pcs.map((p) => p.n));
      assert.ok(named.every((s) => !s.sub['.who'].clipped), `a name is cut at ${w}×${h}`);
      await projector.click('#names');

      // The teacher's own screen: the compact grid holds the forty on one screen, names and progress readable.
      await page.click('[data-tab=class]');
      await page.check('#compact');
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.locator('.tile[data-name="PC40"]').waitFor();
      const tiles = await boxes(page, '#tiles .tile', ['.name', '.progress']);
      assert.equal(tiles.length, 40);
      assertInViewAndApart(tiles, w, h, 'compact tile');
      for (const t of tiles) {
        assert.ok(t.sub['.name'].px >= 16 && !t.sub['.name'].clipped && t.sub['.progress'].inside, `${t.sub['.name'].text} at ${w}×${h}`);
      }
      await page.uncheck('#compact');
    }
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});

// How the tiles are sorted and narrowed, each case after the page has drawn it.
const orders = [
  { sort: 'name', filter: '', want: ['PC2', 'PC3', 'PC10', 'PC11', 'あおき'] },
  { sort: 'progress', filter: '', want: ['PC11', 'PC3', 'PC10', 'あおき', 'PC2'] },
  { sort: 'offline', filter: '', want: ['PC2', 'PC3', 'PC11', 'あおき', 'PC10'] },
  { sort: 'name', filter: 'pc1', want: ['PC10', 'PC11'] },
  { sort: 'progress', filter: 'PC', want: ['PC11', 'PC3', 'PC10', 'PC2'] },
  { sort: 'name', filter: 'あお', want: ['あおき'] },
  { sort: 'name', filter: 'zz', want: [] },
];

test('the compact grid sorts by name, progress and offline last, and narrows by name, kept across refreshes', { timeout: 150000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    const pcs = { PC2: '127.0.0.2', PC3: '127.0.0.3', PC10: '127.0.0.10', PC11: '127.0.0.11', あおき: '127.0.0.12' };
    for (const [n, a] of Object.entries(pcs)) { await poll(b, n, a); }
    // Progress: PC11 three steps, PC3 two, PC10 and あおき one (a tie goes by name), PC2 none.
    for (const url of ['lessons/oneclick/bill.php', 'lessons/virus/index.php', 'lessons/spam/index.php']) { await request(b + url, { from: pcs.PC11 }); }
    for (const url of ['lessons/oneclick/bill.php', 'lessons/virus/index.php']) { await request(b + url, { from: pcs.PC3 }); }
    await request(b + 'lessons/virus/index.php', { from: pcs.PC10 });
    await request(b + 'lessons/oneclick/bill.php', { from: pcs['あおき'] });
    // PC10 has stopped polling.
    execFileSync('php', ['-r', `$p = new PDO('sqlite:${server.dir}/class.sqlite'); $p->exec("UPDATE kurivo_phones SET last_seen = last_seen - 300 WHERE name = 'PC10'");`]);

    browser = await launchBrowser();
    const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1366, height: 768 } })).newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    await logIn(page, b);
    await page.locator('.tile[data-name="あおき"]').waitFor();
    await page.locator('.tile.offline[data-name="PC10"]').waitFor();
    await page.check('#compact');
    const shown = () => page.locator('#tiles .tile').evaluateAll((ts) => ts.map((t) => t.dataset.name));
    const tableRows = () => page.locator('#gridbody th').allInnerTexts();
    for (const o of orders) {
      await page.selectOption('#sort', o.sort);
      await page.fill('#filter', o.filter);
      assert.deepEqual(await shown(), o.want, `${o.sort} / "${o.filter}"`);
      assert.deepEqual(await tableRows(), o.want, `the step table, ${o.sort} / "${o.filter}"`);
    }
    // Kept across the refreshes: the choice stays, and a phone that moves on moves up.
    await page.selectOption('#sort', 'progress');
    await page.fill('#filter', '');
    for (const url of ['lessons/oneclick/bill.php', 'lessons/virus/index.php', 'lessons/spam/index.php', 'lessons/spam/member.php']) {
      await request(b + url, { from: pcs.PC2 });
    }
    await page.waitForFunction(() => document.querySelector('#tiles .tile')?.dataset.name === 'PC2', null, { timeout: 10000 });
    assert.deepEqual(await shown(), ['PC2', 'PC11', 'PC3', 'PC10', 'あおき']);
    assert.equal(await page.locator('#sort').inputValue(), 'progress');
    assert.equal(await page.locator('#tiles').getAttribute('class'), 'tiles compact');
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});
