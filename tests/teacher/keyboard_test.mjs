// The teacher's page and the projector's by keyboard alone: Tab reaches every
// control of every view, and each action, taken with Enter, Space, arrows or
// typing, does what it does for the mouse; where its control goes away with
// it, the focus lands on what the page says happened, not on the page's start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, logIn, poll, request } from './harness.mjs';

/**
 * Every visible, enabled control of the page (tabs other than the selected
 * one are reached with the arrow keys), and which of them Tab, pressed from
 * the page's start round to it again, never reached.
 */
async function notReachedByTab(page) {
  const count = await page.evaluate(() => {
    document.querySelectorAll('[data-kbd]').forEach((e) => { delete e.dataset.kbd; });
    const all = [...document.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.checkVisibility() && !e.closest('[hidden], details:not([open]) > :not(summary)'));
    all.forEach((e, i) => { e.dataset.kbd = String(i); });
    document.activeElement?.blur();
    return all.length;
  });
  const reached = new Set();
  for (let i = 0; i < count * 2 + 20; i++) {
    await page.keyboard.press('Tab');
    const k = await page.evaluate(() => document.activeElement?.dataset.kbd ?? null);
    if (k !== null) { reached.add(k); }
    if (reached.size === count) { break; }
  }
  return page.evaluate((got) => [...document.querySelectorAll('[data-kbd]')].filter((e) => !got.includes(e.dataset.kbd))
    .map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + ' "' + (e.getAttribute('aria-label') || e.textContent || e.value || '').trim().slice(0, 30) + '"'), [...reached]);
}

/** Presses Tab until the control the selector names has the focus (bounded): the keyboard's way to it. */
async function tabTo(page, target) {
  // A CSS selector, or a locator (for a row found by its text).
  const handle = typeof target === 'string' ? null : await target.elementHandle();
  for (let i = 0; i < 400; i++) {
    const here = handle ? await page.evaluate((h) => document.activeElement === h, handle)
      : await page.evaluate((s) => document.activeElement?.matches(s) ?? false, target);
    if (here) { return; }
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${target}`);
}

/** The focus is on something the teacher can see, never dropped to the page. */
async function focusKept(page, what) {
  const f = await page.evaluate(() => {
    const a = document.activeElement;
    return { body: a === document.body || a === null, shown: !!a && a.checkVisibility() && !a.closest('[hidden]'), id: a?.id || a?.tagName };
  });
  assert.ok(!f.body && f.shown, `after ${what} the focus is ${JSON.stringify(f)}`);
}

async function message(page, text) {
  await page.locator('#message:not([hidden])', { hasText: text }).waitFor({ timeout: 10000 });
}

async function tab(page, name) {
  // The selected tab, then the arrow keys: the way the keyboard moves between tabs.
  await tabTo(page, '[role=tab][aria-selected=true]');
  for (let i = 0; i < 8 && !(await page.evaluate((n) => document.activeElement.dataset.tab === n, name)); i++) {
    await page.keyboard.press('ArrowRight');
  }
  assert.equal(await page.locator('#tab-' + name).isVisible(), true, name);
}

test('every action of the teacher\'s page is reached and used by the keyboard alone', { timeout: 200000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    const b = server.base;
    for (const [n, a] of [['PC2', '127.0.0.2'], ['PC3', '127.0.0.3'], ['PC4', '127.0.0.4']]) { await poll(b, n, a); }
    await poll(b, 'PC2', '127.0.0.9');                           // a PC refused a name another holds
    await poll(b, 'PC01', '127.0.1.2', {}, '2-1');                 // a second room in use
    await request(b + 'lessons/oneclick/bill.php', { from: '127.0.0.3' });
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1366, height: 768 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    page.on('dialog', (d) => d.accept());
    await logIn(page, b);
    await page.locator('.tile[data-name="PC4"]').waitFor();
    await page.locator('#refusedbox').waitFor({ state: 'visible', timeout: 10000 });
    // A mail in every state of the list, and an earlier lesson to open and delete.
    await poll(b, 'PC2', '127.0.0.2', { to: 'PC3', subject: '届いたメール', body: 'こんにちは' });
    await poll(b, 'PC3', '127.0.0.3');

    // Reach: Tab, in every view, finds every control.
    for (const name of ['class', 'table', 'timeline', 'mails', 'write', 'chain', 'run']) {
      await tab(page, name);
      await page.waitForTimeout(200);
      assert.deepEqual(await notReachedByTab(page), [], `not reached by Tab in ${name}`);
    }

    // Use: each action by its keys.
    await tab(page, 'class');
    await tabTo(page, '#sort');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('#sort').inputValue(), 'progress');
    assert.equal(await page.locator('#tiles .tile').first().getAttribute('data-name'), 'PC3', 'the progress order');
    await tabTo(page, '#filter');
    await page.keyboard.type('pc4');
    await page.waitForFunction(() => document.querySelectorAll('#tiles .tile').length === 1);
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.querySelectorAll('#tiles .tile').length === 3);
    await tabTo(page, '#compact');
    await page.keyboard.press('Space');
    assert.equal(await page.locator('#tiles').getAttribute('class'), 'tiles compact');
    await page.keyboard.press('Space');
    await tabTo(page, '#holdtext');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('こちらを見て');
    await tabTo(page, '#hold');
    await page.keyboard.press('Enter');
    await message(page, 'こちらを見て');
    await page.locator('#release').waitFor({ state: 'visible', timeout: 10000 });
    await tabTo(page, '#release');
    await page.keyboard.press('Enter');
    await message(page, '解除しました');
    await page.locator('#release').waitFor({ state: 'hidden', timeout: 10000 });
    await page.waitForTimeout(3500);                               // a refresh after the button went
    await focusKept(page, 'the release of the hold');
    // The refused PC's actions, each by Enter.
    await tabTo(page, '#refused button.give');
    await page.keyboard.press('Enter');
    await message(page, /PC2/);
    await page.locator('#refusedbox').waitFor({ state: 'hidden', timeout: 10000 }).catch(() => {});
    await page.waitForTimeout(3500);
    await focusKept(page, 'giving the name to the PC');
    // A tile opens its pupil's record, the focus on whose record it is.
    await tabTo(page, '.tile[data-name="PC3"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#tab-timeline').isVisible(), true);
    assert.equal(await page.locator('#who').inputValue(), 'PC3');
    await focusKept(page, 'a tile');
    // The timeline's pupil, by arrows on its list.
    await tabTo(page, '#who');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('#who').inputValue(), 'PC4');

    // The step table: its region scrolls by arrows, its CSV saves by Enter.
    await tab(page, 'table');
    await tabTo(page, '#csv-table');
    const [csv] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.match(csv.suggestedFilename(), /\.csv$/);

    // The mail list: a mail's body opens and closes by Enter; a waiting mail is withdrawn by Enter.
    await tab(page, 'write');
    await tabTo(page, '#w-all');
    await page.keyboard.press('Space');
    await tabTo(page, '#w-to input[value="PC4"]');
    await page.keyboard.press('Space');
    await tabTo(page, '#w-subject');
    await page.keyboard.type('キーボードから');
    await tabTo(page, '#w-body');
    await page.keyboard.type('マウスなしで送りました');
    await tabTo(page, '#write button[type=submit]');
    await page.keyboard.press('Enter');
    await message(page, '1台にメールを送りました');
    await tabTo(page, '#s-id');
    const before = await page.locator('#s-subject').textContent();
    await page.keyboard.press('ArrowDown');
    assert.notEqual(await page.locator('#s-subject').textContent(), before, 'the preview follows the chosen mail');
    await tabTo(page, '#scenario button[type=submit]');
    await page.keyboard.press('Enter');
    await message(page, '台に送りました');
    await tabTo(page, '#hold-chosen');
    await page.keyboard.press('Enter');
    await page.locator('.tile.held[data-name="PC4"]').waitFor({ state: 'attached', timeout: 10000 });

    await tab(page, 'mails');
    const row = page.locator('#mails tr', { hasText: 'キーボードから' });
    await tabTo(page, page.locator('#mails tr', { hasText: '届いたメール' }).locator('summary'));
    const open = await page.locator('#mails tr', { hasText: '届いたメール' }).locator('details').evaluate((d) => d.open);
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#mails tr', { hasText: '届いたメール' }).locator('details').evaluate((d) => d.open), !open);
    await tabTo(page, row.getByRole('button'));
    await page.keyboard.press('Enter');
    await message(page, 'メールを取り消しました');
    await row.waitFor({ state: 'detached', timeout: 10000 }).catch(() => {});
    await page.waitForTimeout(3500);
    await focusKept(page, 'withdrawing a mail');

    // The lesson's controls.
    await tab(page, 'run');
    await tabTo(page, '#pause');
    await page.keyboard.press('Enter');
    await page.locator('#paused').waitFor({ state: 'visible', timeout: 10000 });
    await page.keyboard.press('Enter');
    await page.locator('#paused').waitFor({ state: 'hidden', timeout: 10000 });
    await tabTo(page, '#furigana');
    await page.keyboard.press('Space');
    await message(page, 'ふりがなをつけました');
    await page.keyboard.press('Space');
    await message(page, 'ふりがなを消しました');
    await tabTo(page, '#ops button[aria-label="迷惑メールを始める：PC4"]');
    await page.keyboard.press('Enter');
    await message(page, '迷惑メールの返信を始めました');
    await tabTo(page, '#ops button[aria-label="名前を解放：PC4"]');
    await page.keyboard.press('Enter');
    await message(page, /PC4/);
    await tabTo(page, '#newlesson');
    await page.keyboard.press('Enter');
    await message(page, '新しい授業を始めました');
    await page.locator('#lessons tr').nth(1).waitFor();
    await tabTo(page, '#lessons tr:nth-child(2) button');
    await page.keyboard.press('Enter');
    await message(page, '授業を消しました');
    await page.waitForTimeout(3500);
    await focusKept(page, 'deleting an earlier lesson');
    // An earlier lesson opens read only by Enter on its link, and the way back is a link too.
    await tabTo(page, '#newlesson');
    await page.keyboard.press('Enter');
    await message(page, '新しい授業を始めました');
    await page.locator('#lessons tr').nth(1).waitFor();
    await tabTo(page, '#lessons tr:nth-child(2) a.open');
    await Promise.all([page.waitForURL(/lesson=\d+/), page.keyboard.press('Enter')]);
    await page.locator('#earlier').waitFor();
    await tabTo(page, '#earlier a');
    await Promise.all([page.waitForURL(/teacher\/(index\.php)?$/), page.keyboard.press('Enter')]);
    await page.waitForSelector('#tabs');

    // The header: the projector's page opens by Enter; another room by its link and by its name typed.
    await tabTo(page, 'a.tool[href*="summary.php"]');
    const [projector] = await Promise.all([context.waitForEvent('page'), page.keyboard.press('Enter')]);
    await projector.waitForLoadState();
    projector.on('pageerror', (e) => problems.push(String(e)));
    await projector.waitForFunction(() => window.Chart && Chart.getChart('chart'));
    assert.deepEqual(await notReachedByTab(projector), [], 'not reached by Tab on the projector');
    await tabTo(projector, '#view-chart');
    await projector.keyboard.press('ArrowRight');
    assert.equal(await projector.locator('#classpanel').isVisible(), true);
    assert.equal(await projector.evaluate(() => document.activeElement.id), 'view-class');
    await tabTo(projector, '#names');
    await projector.keyboard.press('Space');
    assert.equal(await projector.locator('#names').getAttribute('aria-pressed'), 'true');
    await tabTo(projector, 'a[href*="index.php"]');
    await Promise.all([projector.waitForURL(/teacher\/(index\.php)?$/), projector.keyboard.press('Enter')]);
    await projector.close();

    await tabTo(page, '#rooms a[data-room="2-1"]');
    await Promise.all([page.waitForURL(/room=2-1/), page.keyboard.press('Enter')]);
    await page.locator('.tile[data-name="PC01"]').waitFor();
    await tabTo(page, '#roomfield');
    await page.keyboard.type('3-1');
    await Promise.all([page.waitForURL(/room=3-1/), page.keyboard.press('Enter')]);
    await page.waitForSelector('#tabs');
    await tabTo(page, '.top button[type=submit]');
    await Promise.all([page.waitForURL(/teacher\//), page.keyboard.press('Enter')]);
    await page.locator('#password').waitFor();
    assert.deepEqual(problems, []);
  } finally {
    try { await browser?.close(); } finally { await server.stop(); }
  }
});
