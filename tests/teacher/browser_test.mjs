// The teacher's page in a real browser: log in, see a phone come online when
// it polls, send the class a mail and find it listed, download the mails as
// CSV, start a new lesson.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { startServer, launchBrowser, logIn, poll } from './harness.mjs';

test('the teacher runs a lesson in Chromium', { timeout: 120000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    browser = await launchBrowser();
    const context = await browser.newContext({ acceptDownloads: true, locale: 'ja-JP', viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    // Every answer but the browser's own favicon request must succeed.
    page.on('response', (r) => {
      if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) { problems.push(r.status() + ' ' + r.url()); }
    });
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
