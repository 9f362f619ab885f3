// The teacher's page in a real browser: log in, see a phone come online when
// it polls, send the class a mail and find it listed, download the mails as
// CSV, start a new lesson.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { startServer, launchBrowser, logIn, poll } from './harness.mjs';

/** What went wrong on the page: its script errors and every failed answer but the browser's own favicon request. */
function watchProblems(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('response', (r) => {
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) { problems.push(r.status() + ' ' + r.url()); }
  });
  return problems;
}

test('the teacher runs a lesson in Chromium', { timeout: 120000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    browser = await launchBrowser();
    const context = await browser.newContext({ acceptDownloads: true, locale: 'ja-JP', viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const problems = watchProblems(page);
    page.on('console', (m) => {
      if (m.type() === 'error' && !/status of 404/.test(m.text())) { problems.push(m.text()); }
    });

    await logIn(page, server.base);
    assert.equal(await page.locator('#notiles').isVisible(), true, 'no phone yet');

    // A phone polls: its tile turns up online without a reload.
    await poll(server.base, 'PC2', '127.0.0.2');
    const tile = page.locator('.tile[data-name="PC2"]');
    await tile.waitFor({ timeout: 10000 });
    assert.match(await tile.getAttribute('class'), /\bonline\b/);
    assert.match(await tile.innerText(), /オンライン/);

    // A phone that stops polling turns offline on the open page: its last poll is moved two minutes back.
    await poll(server.base, 'PC3', '127.0.0.3');
    const pc3 = page.locator('.tile[data-name="PC3"]');
    await pc3.waitFor({ timeout: 10000 });
    execFileSync('php', ['-r', '$p = new PDO($argv[1]); $p->exec("UPDATE kurivo_phones SET last_seen = last_seen - 120 WHERE name = \'PC3\'");',
                         'sqlite:' + server.dir + '/class.sqlite']);
    await page.locator('.tile.offline[data-name="PC3"]', { hasText: 'オフライン' }).waitFor({ timeout: 10000 });
    assert.match(await tile.getAttribute('class'), /\bonline\b/);

    // A mail to the whole class, from the teacher's chosen name.
    await page.click('[data-tab=write]');
    await page.fill('#w-sender', '先生');
    await page.fill('#w-subject', '授業を始めます');
    await page.fill('#w-body', '教材のページを開いてください。<b>太字</b>');
    await page.click('#write button[type=submit]');
    await page.locator('#message', { hasText: '2台にメールを送りました' }).waitFor();
    await page.click('[data-tab=mails]');
    const rows = page.locator('#mails tr', { hasText: '授業を始めます' });
    const row = rows.filter({ hasText: 'PC2' });
    await row.waitFor();
    assert.deepEqual((await rows.allInnerTexts()).map((t) => t.split('\t').slice(1, 3)), [['先生', 'PC3'], ['先生', 'PC2']]);
    // The body stands as text: the markup a pupil (or teacher) types is not run.
    assert.equal(await row.locator('pre.body').innerText(), '教材のページを開いてください。<b>太字</b>');
    assert.equal(await row.locator('b').count(), 0);

    // The phone takes it: the list says it arrived.
    const got = await poll(server.base, 'PC2', '127.0.0.2');
    assert.match(got.body, /授業を始めます/);
    await poll(server.base, 'PC2', '127.0.0.2');
    await row.locator('td.state', { hasText: '届いた' }).waitFor({ timeout: 10000 });

    // The mails as CSV, UTF-8 with a byte-order mark.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv-mails')]);
    const csv = fs.readFileSync(await download.path());
    assert.deepEqual([...csv.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = csv.toString('utf8').slice(1);
    assert.match(text, /^番号,送信時刻,差出人,宛先,件名,本文,届いた時刻\r\n/);
    assert.match(text, /,先生,PC2,授業を始めます,/);
    assert.match(text, /,先生,PC3,授業を始めます,/);

    // PC2 answers the teacher: the phone is told nothing went wrong, and the list shows the answer, read.
    const answered = await poll(server.base, 'PC2', '127.0.0.2', { to: '先生', subject: 'Re:授業を始めます', body: '開きました' });
    assert.doesNotMatch(answered.body, /届かなかったメール|この授業にありません/);
    const answer = page.locator('#mails tr', { hasText: 'Re:授業を始めます' });
    await answer.waitFor({ timeout: 10000 });
    assert.deepEqual((await answer.innerText()).split('\t').slice(1, 3), ['PC2', '先生']);
    assert.equal(await answer.locator('pre.body').innerText(), '開きました');
    assert.match(await answer.locator('td.state').innerText(), /届いた/);

    // The projector's summary: the chart is drawn, the names stay hidden until asked for.
    const summary = await context.newPage();
    summary.on('pageerror', (e) => problems.push(String(e)));
    await summary.goto(server.base + 'teacher/summary.php');
    await summary.waitForFunction(() => window.Chart && Chart.getChart('chart') && Chart.getChart('chart').data.labels.length > 0);
    assert.equal(await summary.locator('#who').isVisible(), false);
    await poll(server.base, 'PC2', '127.0.0.2', { to: 'spam_Mail', subject: '登録', body: '無料会員登録' });
    await summary.click('#names');
    await summary.locator('#who', { hasText: '登録メールを送った（1人）' }).waitFor({ timeout: 10000 });
    assert.match(await summary.locator('#who').innerText(), /PC2/);
    await summary.close();

    // A new lesson, after the confirmation: no phones, no mails.
    await page.click('[data-tab=run]');
    let asked = '';
    page.once('dialog', (d) => { asked = d.message(); d.accept(); });
    await page.click('#newlesson');
    await page.locator('#message', { hasText: '新しい授業を始めました' }).waitFor();
    assert.match(asked, /新しい授業を始めますか/);
    await page.click('[data-tab=class]');
    await page.locator('#notiles').waitFor({ state: 'visible' });
    assert.equal(await page.locator('.tile').count(), 0);
    await page.click('[data-tab=mails]');
    await page.locator('#nomails').waitFor({ state: 'visible' });

    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});

// Two rooms on one server: the teacher switches between their pages, and
// what is done on one room's page does not show on the other's.
test('the teacher switches between two rooms in Chromium', { timeout: 120000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    // The same PC names in both rooms: only the room tells them apart.
    await poll(b, 'PC2', '127.0.1.2', {}, '2-1');
    await poll(b, 'PC2', '127.0.2.2', {}, '2-2');
    await poll(b, 'PC3', '127.0.2.3', {}, '2-2');
    browser = await launchBrowser();
    const context = await browser.newContext({ acceptDownloads: true, locale: 'ja-JP', viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const problems = watchProblems(page);
    // Every call the page's script makes names the room the page is on.
    const apiCalls = [];
    page.on('request', (r) => { if (r.url().includes('/teacher/api.php')) { apiCalls.push([new URL(page.url()).search, new URL(r.url()).search]); } });
    const tiles = async () => (await page.locator('#tiles .tile').evaluateAll((ts) => ts.map((t) => t.getAttribute('data-name'))));

    await logIn(page, b, '2-1');
    assert.equal(await page.locator('#room').innerText(), '教室 2-1');
    await page.locator('.tile[data-name="PC2"]').waitFor({ timeout: 10000 });
    assert.deepEqual(await tiles(), ['PC2']);
    assert.deepEqual(await page.locator('#rooms a').allInnerTexts(), ['既定の教室', '2-1', '2-2']);
    assert.equal(await page.locator('#rooms a.on').innerText(), '2-1');

    // To room 2-2 by its link: its two phones.
    await Promise.all([page.waitForURL(b + 'teacher/index.php?room=2-2'), page.click('#rooms a[data-room="2-2"]')]);
    assert.equal(await page.locator('#room').innerText(), '教室 2-2');
    await page.locator('.tile[data-name="PC3"]').waitFor({ timeout: 10000 });
    assert.deepEqual(await tiles(), ['PC2', 'PC3']);

    // In 2-2: a mail to the class, and the pause.
    await page.click('[data-tab=write]');
    await page.fill('#w-subject', '2-2への連絡');
    await page.click('#write button[type=submit]');
    await page.locator('#message', { hasText: '2台にメールを送りました' }).waitFor();
    await page.click('[data-tab=run]');
    await page.click('#pause');
    await page.locator('#message', { hasText: '教室「2-2」のメールを一時停止しました' }).waitFor();
    await page.locator('#paused').waitFor({ state: 'visible' });

    // A room name that is not one is not even sent.
    await page.fill('#roomfield', '../2-1');
    await page.press('#roomfield', 'Enter');
    await page.waitForTimeout(300);
    assert.equal(page.url(), b + 'teacher/index.php?room=2-2');
    assert.equal(await page.locator('#roomfield').evaluate((f) => f.validity.patternMismatch), true);

    // To room 2-1 by typing its name: nothing of 2-2's mail or pause.
    await page.fill('#roomfield', '2-1');
    await Promise.all([page.waitForURL(b + 'teacher/index.php?room=2-1'), page.press('#roomfield', 'Enter')]);
    assert.equal(await page.locator('#room').innerText(), '教室 2-1');
    await page.locator('.tile[data-name="PC2"]').waitFor({ timeout: 10000 });
    await page.click('[data-tab=mails]');
    await page.locator('#nomails').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#paused').isHidden(), true);
    await page.click('[data-tab=run]');
    assert.equal(await page.locator('#pause').innerText(), 'この教室のメールを一時停止する');
    // 2-1's phone gets a mail from its own room while 2-2 is paused.
    await poll(b, 'PC3', '127.0.1.3', { to: 'PC2', subject: '2-1の中のメール' }, '2-1');
    const got = await poll(b, 'PC2', '127.0.1.2', {}, '2-1');
    assert.match(got.body, /2-1の中のメール/);
    assert.doesNotMatch(got.body, /2-2への連絡/);
    const held = await poll(b, 'PC2', '127.0.2.2', {}, '2-2');
    assert.doesNotMatch(held.body, /2-2への連絡/, 'room 2-2 is paused');

    // 2-1's CSV holds 2-1's mail only, under a name that says the room.
    await page.click('[data-tab=mails]');
    await page.locator('#mails tr', { hasText: '2-1の中のメール' }).waitFor({ timeout: 10000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv-mails')]);
    assert.match(download.suggestedFilename(), /2-1/);
    const csv = fs.readFileSync(await download.path(), 'utf8');
    assert.match(csv, /2-1の中のメール/);
    assert.doesNotMatch(csv, /2-2への連絡/);

    // A room that starts while the page is open turns up among the rooms without a reload.
    await poll(b, 'PC5', '127.0.3.5', {}, '3-1');
    await page.locator('#rooms a[data-room="3-1"]').waitFor({ timeout: 10000 });

    // The summary opened from 2-1's page is 2-1's.
    const [summary] = await Promise.all([context.waitForEvent('page'), page.click('a[href^="summary.php"]')]);
    await summary.waitForLoadState();
    assert.equal(new URL(summary.url()).search, '?room=2-1');
    assert.equal(await summary.locator('#room').innerText(), '教室 2-1');
    await summary.close();

    // An address with a malformed room is refused.
    const bad = await context.newPage();
    const answer = await bad.goto(b + 'teacher/index.php?room=..%2F2-1');
    assert.equal(answer.status(), 400);
    assert.match(await bad.locator('body').innerText(), /教室の名前が正しくありません/);
    await bad.close();

    assert.ok(apiCalls.length > 0);
    assert.deepEqual(apiCalls.filter(([pageRoom, asked]) => pageRoom !== asked), [], 'an API call without the page\'s room');
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});
