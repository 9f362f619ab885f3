// The teacher's views in Chromium, with the teacher on the server PC
// (127.0.0.1) and the phones on PCs of their own that know the server by
// another name: the links work from the phones' side, the counts are the
// class's own, the page holds still under the teacher's hands and says when
// it knows nothing, and axe-core finds nothing in any view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { startServer, launchBrowser, logIn, poll, request } from './harness.mjs';

const axeSource = createRequire(path.join(process.env.KURIVO_NODE_MODULES || '.', 'package.json')).resolve('axe-core/axe.min.js');

function watchProblems(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  return problems;
}

/** Resolves once the page has had `n` more answers to its state request. */
function refreshes(page) {
  let count = 0;
  page.on('response', (r) => { if (r.url().includes('/teacher/api.php') && r.request().method() === 'GET') { count++; } });
  return async (n) => {
    const want = count + n;
    for (let i = 0; i < 200 && count < want; i++) { await page.waitForTimeout(100); }
    assert.ok(count >= want, `only ${count} of ${want} refreshes`);
  };
}

test('the class view holds still, greys out while the server is away, and comes back', { timeout: 150000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    for (const [n, a] of [['PC2', '127.0.0.2'], ['PC3', '127.0.0.3'], ['PC4', '127.0.0.4']]) { await poll(b, n, a); }
    browser = await launchBrowser();
    const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1024, height: 500 } })).newPage();
    const problems = watchProblems(page);
    page.on('dialog', (d) => d.accept());
    const waitRefreshes = refreshes(page);
    await logIn(page, b);
    await page.locator('.tile[data-name="PC4"]').waitFor();

    // Two mails not yet on their phone; the long one's body is folded, and the teacher opens it.
    await page.click('[data-tab=write]');
    await page.uncheck('#w-all');
    await page.check('#w-to input[value="PC2"]');
    await page.fill('#w-subject', '長いお知らせ');
    await page.fill('#w-body', 'あ'.repeat(300));
    await page.click('#write button[type=submit]');
    await page.locator('#message', { hasText: '1台にメールを送りました' }).waitFor();
    await page.fill('#w-subject', '短いお知らせ');
    await page.fill('#w-body', 'すぐ読めます');
    await page.click('#write button[type=submit]');
    await page.locator('#mails tr', { hasText: '短いお知らせ' }).waitFor({ state: 'attached' });
    await page.click('[data-tab=mails]');
    const long = page.locator('#mails tr', { hasText: '長いお知らせ' });
    assert.equal(await long.locator('details').evaluate((d) => d.open), false);
    await long.locator('summary').click();
    // The keyboard reaches 取り消す; it is marked to tell it from a new button of the same text.
    const cancel = page.locator('#mails tr', { hasText: '短いお知らせ' }).getByRole('button', { name: /取り消す/ });
    await cancel.focus();
    await page.evaluate(() => { document.activeElement.dataset.mark = 'kept'; });
    await page.evaluate(() => window.scrollTo(0, 120));
    const scrolled = await page.evaluate(() => window.scrollY);
    assert.ok(scrolled > 0, 'the page can scroll at this size');

    // The class changes under it, refresh after refresh: new mail, a new phone, counts.
    for (let i = 0; i < 3; i++) {
      await poll(b, 'PC3', '127.0.0.3', { to: 'PC4', subject: `その${i}` });
      await poll(b, 'PC' + (5 + i), '127.0.0.' + (5 + i));
      await waitRefreshes(1);
    }
    await page.locator('#mails tr', { hasText: 'その2' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.mark), 'kept', 'the focus left 取り消す');
    assert.equal(await long.locator('details').evaluate((d) => d.open), true, 'the opened mail folded again');
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the page scrolled by itself');
    // Enter on the focused button withdraws the mail, without a mouse.
    await page.keyboard.press('Enter');
    await page.locator('#message', { hasText: 'メールを取り消しました' }).waitFor();

    // On the class: the focus stays on a tile whose counts change.
    await page.click('[data-tab=class]');
    const tile = page.locator('.tile[data-name="PC3"]');
    await tile.focus();
    await page.evaluate(() => { document.activeElement.dataset.mark = 'tile'; });
    for (let i = 0; i < 3; i++) {
      await poll(b, 'PC3', '127.0.0.3', { to: 'PC2', subject: `タイル${i}` });
      await waitRefreshes(1);
    }
    await page.locator('.tile[data-name="PC3"] .counts', { hasText: '送信 6通' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.mark), 'tile', 'the focus left the tile');

    // The server goes away under the open page: every tile grey 「不明」, a banner says since when.
    await server.halt();
    const down = page.locator('#down');
    await down.waitFor({ state: 'visible', timeout: 15000 });
    assert.match(await down.innerText(), /サーバーにつながりません（\d\d:\d\d:\d\d から）/);
    await page.waitForFunction(() => [...document.querySelectorAll('.tile')].every((t) => t.classList.contains('unknown')));
    const statuses = await page.locator('.tile .status').allInnerTexts();
    assert.ok(statuses.length >= 6 && statuses.every((t) => /不明/.test(t) && !/オンライン/.test(t)), statuses.join('|'));

    // It comes back by itself.
    await server.resume();
    await down.waitFor({ state: 'hidden', timeout: 15000 });
    await page.locator('.tile.online[data-name="PC3"]').waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.tile.unknown').count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});

test('the links of the teacher\'s mails open from the phones\' side, and the counts are the class\'s own', { timeout: 150000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    const host = `kurivo-class.test:${server.port}`;          // the phones' url.txt names the server so
    const pcs = ['PC2', 'PC3', 'PC4', 'PC5', 'PC6'].map((n, i) => ({ n, a: '127.0.0.' + (i + 2) }));
    for (const p of pcs) { await poll(b, p.n, p.a, {}, '', host); }
    browser = await launchBrowser();
    const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1366, height: 768 } })).newPage();
    const problems = watchProblems(page);
    page.on('dialog', (d) => d.accept());
    await logIn(page, b);                                      // the teacher's browser: 127.0.0.1
    await page.locator('.tile[data-name="PC6"]').waitFor();

    // Every scenario mail to everyone, and the spam replies started from the page for PC3.
    await page.click('[data-tab=write]');
    for (const id of await page.locator('#s-id option').evaluateAll((os) => os.map((o) => o.value))) {
      await page.selectOption('#s-id', id);
      await page.click('#scenario button[type=submit]');
      await page.locator('#message', { hasText: '台に送りました' }).waitFor();
      await page.evaluate(() => { document.getElementById('message').hidden = true; });
    }
    await page.click('[data-tab=run]');
    await page.getByRole('button', { name: '迷惑メールを始める：PC3' }).click();
    await page.locator('#message', { hasText: '迷惑メールの返信を始めました' }).waitFor();

    // The class's own ledger: what each pupil did.
    const ledger = { oneclick_bill: ['PC2', 'PC4'], spam_offer: ['PC5'], chain_received: ['PC2', 'PC3', 'PC4', 'PC5', 'PC6'] };
    for (const n of ledger.oneclick_bill) { await request(b + 'lessons/oneclick/bill.php', { from: pcs.find((p) => p.n === n).a, host }); }
    await request(b + 'lessons/spam/index.php', { from: '127.0.0.5', host });

    const links = [];
    for (let round = 0; round < 8; round++) {
      for (const p of pcs) {
        const r = await poll(b, p.n, p.a, {}, '', host);
        links.push(...(r.body.split('<form')[0].match(/https?:\/\/[^\s<#]+/g) || []).map((l) => l.replace(/&amp;/g, '&')));
      }
    }
    assert.ok(links.length >= 3 * pcs.length + 1, links.join('\n'));
    for (const l of links) {
      const u = new URL(l);
      assert.equal(u.host, host, `a link the pupil's PC cannot open: ${l}`);
      // Opened as the phone opens it: to the server under the phones' name for it.
      const r = await request(b + u.pathname.slice(1) + u.search, { from: '127.0.0.2', host });
      assert.equal(r.status, 200, l);
    }

    // 「画面を見て」 from the class view: the next poll of every phone carries it, and the release.
    await page.click('[data-tab=class]');
    await page.fill('#holdtext', '前を見てください');
    await page.click('#hold');
    await page.locator('#message', { hasText: '前を見てください' }).waitFor();
    for (const p of pcs) {
      assert.match((await poll(b, p.n, p.a, {}, '', host)).body, /<div id="kurivo-hold" hidden>前を見てください<\/div>/, p.n);
    }
    await page.locator('.tile.held').nth(pcs.length - 1).waitFor({ timeout: 10000 });
    await page.locator('#holdflag').waitFor({ state: 'visible' });
    await page.click('#release');
    await page.locator('#message', { hasText: '解除しました' }).waitFor();
    for (const p of pcs) { assert.doesNotMatch((await poll(b, p.n, p.a, {}, '', host)).body, /kurivo-hold/, p.n); }
    await page.locator('#holdflag').waitFor({ state: 'hidden', timeout: 10000 });

    const summary = await page.context().newPage();
    await summary.goto(b + 'teacher/summary.php');
    await summary.waitForFunction(() => document.querySelectorAll('#counts tr').length > 0);
    const rows = Object.fromEntries((await summary.locator('#counts tr').evaluateAll((trs) => trs.map((tr) => [tr.children[0].textContent, tr.children[1].textContent]))));
    const state = await (await page.request.get(b + 'teacher/api.php')).json();
    for (const s of state.summary) {
      const who = ledger[s.key] || [];
      if (ledger[s.key]) { assert.deepEqual(s.names, who, s.key); }
      const label = s.label.includes(s.lesson) ? s.label : s.lesson + '：' + s.label;
      // The projector shows the lessons the class has begun, each with all its steps.
      const begun = state.summary.some((t) => t.lesson === s.lesson && t.count > 0);
      assert.equal(rows[label], begun ? `5人中 ${s.count}人（${Math.round(s.count * 100 / 5)}%）` : undefined, label);
    }
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});

test('axe-core finds no violation in any view, and the tabs are ARIA tabs for the keyboard', { timeout: 150000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1366, height: 768 } });
    // Put in before the page's own script, beside its policy (which allows no script of another origin).
    await context.addInitScript({ path: axeSource });
    const page = await context.newPage();
    const problems = watchProblems(page);
    page.on('dialog', (d) => d.accept());
    const found = [];
    const check = async (view) => {
      const v = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
        .map((x) => x.id + ': ' + x.nodes.map((n) => n.target.join(' ')).join(', ')));
      found.push(...v.map((x) => view + ' — ' + x));
    };

    await page.goto(b + 'teacher/');
    await check('log-in');
    await logIn(page, b);
    // A class with something in every view: phones, mail, a chain mail passed on, steps, a PC refused a name.
    for (const [n, a] of [['PC2', '127.0.0.2'], ['PC3', '127.0.0.3'], ['PC4', '127.0.0.4']]) { await poll(b, n, a); }
    await poll(b, 'PC2', '127.0.0.9');
    await request(b + 'lessons/oneclick/bill.php', { from: '127.0.0.2' });
    await page.locator('.tile[data-name="PC4"]').waitFor();
    await page.click('[data-tab=write]');
    await page.selectOption('#s-id', 'chain');
    await page.click('#scenario button[type=submit]');
    await page.locator('#message', { hasText: '台に送りました' }).waitFor();
    for (const [n, a] of [['PC2', '127.0.0.2'], ['PC3', '127.0.0.3']]) { await poll(b, n, a); await poll(b, n, a); }
    await poll(b, 'PC2', '127.0.0.2', { to: 'PC4', subject: 'Fw:【拡散希望】幸せのチェーンメール', body: '5人に回さないと' });
    await page.click('[data-tab=class]');
    await page.locator('#refusedbox').waitFor({ state: 'visible', timeout: 10000 });
    const refusedRow = page.locator('#refused tr');
    assert.deepEqual((await refusedRow.locator('td').allInnerTexts()).slice(0, 3), ['PC2', '127.0.0.9', '127.0.0.2']);
    await check('tab class, a PC refused');
    // Its action by keyboard alone: give the name to this PC (or, on a server without that, free the name).
    const action = refusedRow.locator('button:visible').first();
    await action.focus();
    await page.keyboard.press('Enter');
    await page.locator('#message:not(.bad)', { hasText: /PC2|127\.0\.0\.9/ }).waitFor();

    // The tabs by keyboard alone: arrow keys move the selection and show the tab's panel.
    await page.locator('#tabbtn-class').focus();
    for (const tab of ['table', 'timeline', 'mails', 'write', 'chain', 'run']) {
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'tabbtn-' + tab);
      assert.equal(await page.locator('#tabbtn-' + tab).getAttribute('aria-selected'), 'true');
      assert.equal(await page.locator('#tab-' + tab).isVisible(), true);
      await page.waitForTimeout(300);
      await check('tab ' + tab);
    }
    await page.keyboard.press('Home');
    await check('tab class');
    await page.check('#compact');
    await check('tab class, compact');

    // An earlier lesson, read only.
    await page.click('[data-tab=run]');
    await page.click('#newlesson');
    await page.locator('#message', { hasText: '新しい授業を始めました' }).waitFor();
    await poll(b, 'PC2', '127.0.0.2');
    await page.locator('#lessons tr').nth(1).waitFor();
    await Promise.all([page.waitForURL(/lesson=\d+/), page.locator('#lessons tr').nth(1).getByRole('link', { name: /読むだけで開く/ }).click()]);
    await page.locator('.tile[data-name="PC4"]').waitFor();
    assert.equal(await page.locator('#earlier').isVisible(), true);
    assert.equal(await page.locator('#hold').isVisible(), false, 'an earlier lesson is read only');
    await check('earlier lesson');
    // Its CSV is its own: the chain mail of that lesson, which the lesson now does not have.
    const csvHref = await page.locator('#csv-mails').getAttribute('href');
    assert.match(csvHref, /lesson=\d+/);
    const csv = await (await page.request.get(new URL(csvHref, page.url()).href)).text();
    assert.match(csv, /幸せのチェーンメール/);
    const nowCsv = await (await page.request.get(b + 'teacher/export.php?what=mails')).text();
    assert.doesNotMatch(nowCsv, /幸せのチェーンメール/);
    await page.click('[data-tab=table]');
    await check('earlier lesson, table');

    await page.goto(b + 'teacher/summary.php');
    await page.waitForFunction(() => window.Chart && Chart.getChart('chart'));
    await check('summary, bars');
    await page.click('#names');
    await check('summary, bars with names');
    await page.click('#view-class');
    await check('summary, the class');

    assert.deepEqual(found, []);
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});
