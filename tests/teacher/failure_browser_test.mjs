// The teacher's page in Chromium when things go wrong: a PC that squats a
// classmate's name, and a database that fails under the open page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launchBrowser, logIn, poll } from './harness.mjs';

// Screenshots for a look by hand: KURIVO_SHOTS names a folder.
async function shot(page, name) {
  if (process.env.KURIVO_SHOTS) {
    fs.mkdirSync(process.env.KURIVO_SHOTS, { recursive: true });
    await page.screenshot({ path: path.join(process.env.KURIVO_SHOTS, name + '.png'), fullPage: true });
  }
}

test('the teacher gives a squatted name to the right PC and bars the squatter', { timeout: 120000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    browser = await launchBrowser();
    const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1280, height: 900 } })).newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('dialog', (d) => d.accept());
    await logIn(page, server.base);
    await poll(server.base, 'PC05', '127.0.0.66');
    await poll(server.base, 'PC05', '127.0.0.5');

    // On the class view, under the cards.
    await page.click('[data-tab=class]');
    const row = page.locator('#refused tr', { hasText: '127.0.0.5' });
    await row.waitFor({ timeout: 10000 });
    assert.match(await row.innerText(), /PC05[\s\S]*127\.0\.0\.5[\s\S]*127\.0\.0\.66/);
    await shot(page, 'refused');
    await row.locator('button', { hasText: 'いま使っているパソコンを止める' }).click();
    await page.locator('#message', { hasText: 'パソコン 127.0.0.66 をこの授業のあいだ止めました' }).waitFor();
    await page.locator('#barred tr', { hasText: '127.0.0.66' }).waitFor({ timeout: 10000 });
    await row.locator('button', { hasText: 'この名前をこのパソコンに渡す' }).click();
    await page.locator('#message', { hasText: '「PC05」をパソコン 127.0.0.5 に渡しました' }).waitFor();
    await page.locator('#norefused').waitFor({ state: 'visible', timeout: 10000 });
    await page.click('[data-tab=run]');
    await page.locator('#ops tr', { hasText: '127.0.0.5' }).waitFor();
    await shot(page, 'given');
    // The squatter's requests change nothing now.
    const r = await poll(server.base, 'PC05', '127.0.0.66');
    assert.match(r.body, /先生がこの授業で止めています/);
    assert.deepEqual(errors, []);
  } finally {
    await browser?.close();
    await server.stop();
  }
});

test('with the database gone the page says so in Japanese, and works again without a new log-in', { timeout: 120000 }, async () => {
  const server = await startServer();
  let browser = null;
  const settings = path.join(server.dir, 'settings.ini');
  const good = fs.readFileSync(settings, 'utf8');
  try {
    browser = await launchBrowser();
    const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1280, height: 900 } })).newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await logIn(page, server.base);
    await poll(server.base, 'PC2', '127.0.0.2');
    await page.locator('.tile[data-name="PC2"]').waitFor({ timeout: 10000 });

    fs.writeFileSync(settings, good.replace(/^dsn = .*$/m, 'dsn = "sqlite:/proc/kurivo-no-such-folder/class.sqlite"'));
    // The open page: its refresh says what failed, the last state stays.
    await page.locator('#conn.bad', { hasText: 'データベースにつながりません' }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.tile[data-name="PC2"]').count(), 1);
    // Reloaded: a page of its own, in Japanese.
    const answer = await page.reload();
    assert.equal(answer.status(), 503);
    assert.equal(await page.locator('#failure').innerText(), 'データベースにつながりません。');
    assert.match(await page.locator('main').innerText(), /dsn/);
    assert.match(await page.locator('main').innerText(), /ログインし直す必要はありません/);
    await shot(page, 'database-gone');

    fs.writeFileSync(settings, good);
    await page.click('text=読みこみ直す');
    await page.waitForSelector('#tabs');
    assert.equal(await page.locator('#password').count(), 0, 'no new log-in');
    await page.locator('.tile[data-name="PC2"]').waitFor({ timeout: 10000 });
    await page.locator('#conn:not(.bad)', { hasText: '更新' }).waitFor({ timeout: 10000 });
    assert.deepEqual(errors, []);
  } finally {
    fs.writeFileSync(settings, good);
    await browser?.close();
    await server.stop();
  }
});
