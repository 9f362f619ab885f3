// The browser phone in Debian's Chromium at a tablet's size with touch:
// two phones of one room mail each other, the spam trap, a lesson page's
// dialog, a name refused and chosen again, and 圏外 while the server is down.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { startServer, launchBrowser, logIn, request } from '../teacher/harness.mjs';

const ROOM = 'p1';
const axeSource = createRequire(path.join(process.env.KURIVO_NODE_MODULES || '.', 'package.json')).resolve('axe-core/axe.min.js');
const TABLET = { viewport: { width: 1180, height: 820 }, hasTouch: true, isMobile: false, deviceScaleFactor: 2 };

let srv, browser;
test.before(async () => {
  // Several phones on one machine: the names are not bound to its address.
  // The other site of the framing case is on loopback, which the server does not ask by default.
  srv = await startServer({ extraSettings: 'bind_sender = Off\nframe_check_loopback = On\n' });
  browser = await launchBrowser();
});
test.after(async () => {
  await browser?.close();
  await srv?.stop();
});

async function phone(name, { room = ROOM, skin = 'tall' } = {}) {
  const ctx = await browser.newContext(TABLET);
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${srv.base}phone/?room=${room}&skin=${skin}`);
  if (name !== null) await chooseName(page, name);
  return { ctx, page, errors };
}

async function chooseName(page, name) {
  await page.locator('#txtName').fill(name);
  await page.locator('#btnName').tap();
}

const mode = (page) => page.locator('#phone').getAttribute('data-mode');
const key = (page, k) => page.locator(`button.key[data-key="${k}"]`).tap();

/** From the web screen or a mail screen, on to the web screen, then the Mail key: a poll. */
async function pollByKeys(page) {
  for (let i = 0; i < 3 && (await mode(page)) !== 'W'; i++) await key(page, 'net');
  await key(page, 'mail');
  assert.equal(await mode(page), 'M');
}

async function compose(page, to, subject, body) {
  await pollByKeys(page);
  await page.locator('#ListBox1 li[data-index="2"]').tap();
  assert.equal(await mode(page), 'NM');
  await page.locator('#txtAddress').fill(to);
  await page.locator('#txtNewSubject').fill(subject);
  await page.locator('#txtNewBody').fill(body);
  await page.locator('#lblButtonLeft').tap();
  assert.equal(await mode(page), 'M');
}

async function inboxSubjects(page) {
  await pollByKeys(page);
  await page.locator('#ListBox1 li[data-index="0"]').tap();
  assert.equal(await mode(page), 'RM');
  return page.locator('#ListBox1 li[data-index]').allTextContents();
}

async function waitReceived(page, n) {
  await page.waitForFunction((n) => Number(document.querySelector('#phone').dataset.received || 0) >= n, n, { timeout: 15000 });
}

test('two browser phones mail each other both ways, each mail once', async () => {
  const a = await phone('PC01');
  const b = await phone('PC02', { skin: 'compact' });
  try {
    for (const p of [a, b]) await p.page.waitForSelector('#phone[data-ready="true"]');
    // B's first answer lists both names: A polls after B has claimed its name.
    await pollByKeys(a.page);
    await a.page.locator('#ListBox1 li[data-index="2"]').tap();
    await a.page.locator('#btnAddressList').tap();
    await a.page.waitForSelector('#addressList li[data-address="PC02"]');
    await a.page.locator('#addressList li[data-address="PC02"]').tap();
    assert.equal(await a.page.locator('#txtAddress').inputValue(), 'PC02');
    await a.page.locator('#txtNewSubject').fill('こんにちは～');
    await a.page.locator('#txtNewBody').fill('一行目\n二行目 http://example.test/x?y=1&z');
    await a.page.locator('#lblButtonLeft').tap();
    await a.page.waitForFunction(() => document.querySelector('#lblMailSend').textContent === '送信しました', null, { timeout: 10000 });

    await pollByKeys(b.page);
    await waitReceived(b.page, 1);
    assert.deepEqual(await inboxSubjects(b.page), ['こんにちは～']);
    assert.match(await b.page.locator('#lblMailAddress').textContent(), /^差出人 PC01$/);
    assert.equal(await b.page.locator('#txtNewBody').inputValue(), '一行目\n二行目 http://example.test/x?y=1&z');
    assert.equal(await b.page.locator('#lblButtonCenter').isVisible(), true, 'a mail with a link offers 表示');
    // Reply: "Re:" and the sender as recipient.
    await b.page.locator('#lblButtonLeft').tap();
    assert.equal(await mode(b.page), 'NM');
    assert.equal(await b.page.locator('#txtNewSubject').inputValue(), 'Re:こんにちは～');
    assert.equal(await b.page.locator('#txtAddress').inputValue(), 'PC01');
    await b.page.locator('#txtNewBody').fill('へんじ');
    await b.page.locator('#lblButtonLeft').tap();

    await pollByKeys(a.page);
    await waitReceived(a.page, 1);
    // More polls bring nothing again.
    for (let i = 0; i < 3; i++) { await pollByKeys(a.page); await pollByKeys(b.page); }
    await a.page.waitForTimeout(1500);
    assert.deepEqual(await inboxSubjects(a.page), ['Re:こんにちは～']);
    assert.deepEqual(await inboxSubjects(b.page), ['こんにちは～']);
    // A's outbox holds the sent mail, no longer waiting.
    await key(a.page, 'net');
    await a.page.locator('#ListBox1 li[data-index="1"]').tap();
    assert.deepEqual(await a.page.locator('#ListBox1 li[data-index]').allTextContents(), ['こんにちは～']);
    assert.equal(await a.page.locator('#lblUnsent').isVisible(), false);
    assert.deepEqual([...a.errors, ...b.errors], []);
  } finally {
    await a.ctx.close();
    await b.ctx.close();
  }
});

test('the spam trap and a lesson page\'s dialog', async () => {
  const p = await phone('PC11');
  try {
    await p.page.waitForSelector('#phone[data-ready="true"]');
    const frame = p.page.frame({ name: 'WebBrowser1' });
    await frame.waitForLoadState();
    // alert, confirm and prompt of the page ask on the phone's screen.
    await frame.evaluate(() => { window.alert('お知らせです'); });
    const dialog = p.page.locator('.dialog[data-kind="page"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('h2').textContent(), 'ページからのお知らせ');
    assert.equal(await dialog.locator('p.message').textContent(), 'お知らせです');
    await dialog.locator('button[data-answer="accept"]').tap();
    assert.equal(await dialog.count(), 0);
    assert.equal(await frame.evaluate(() => window.confirm('いいですか')), false);
    assert.equal(await dialog.locator('h2').textContent(), 'ページからの確認');
    await dialog.locator('button[data-answer="reject"]').tap();
    // A page that asks while it is still being read is asked on the phone too, never in the browser's own box.
    const natives = [];
    p.page.on('dialog', (d) => { natives.push(d.message()); d.dismiss(); });
    await frame.evaluate(() => {
      location.href = URL.createObjectURL(new Blob(['<html><head><script>alert("まだ読んでいます")</script></head><body>x</body></html>'],
        { type: 'text/html' }));
    });
    await dialog.waitFor();
    assert.equal(await dialog.locator('p.message').textContent(), 'まだ読んでいます');
    await dialog.locator('button[data-answer="accept"]').tap();
    assert.deepEqual(natives, []);
    // A mailto: link of a page opens the composer; a page's new window opens inside the phone.
    await frame.evaluate(() => {
      const a = document.createElement('a');
      a.id = 'kurivo-test-mailto';
      a.href = 'mailto:PC12?subject=%E4%BB%B6%E5%90%8D&body=hello';
      a.textContent = 'mail';
      document.body.prepend(a);
    });
    await frame.locator('#kurivo-test-mailto').tap();
    assert.equal(await mode(p.page), 'NM');
    assert.deepEqual(await Promise.all(['#txtAddress', '#txtNewSubject', '#txtNewBody'].map((q) => p.page.locator(q).inputValue())),
      ['PC12', '件名', 'hello']);
    await key(p.page, 'net');
    await key(p.page, 'net');
    assert.equal(await mode(p.page), 'W');
    await frame.evaluate((u) => { window.open(u, '_blank'); }, `${srv.base}lessons/spam/index.php?room=${ROOM}`);
    await p.page.waitForFunction(() => /lessons\/spam\/index\.php/.test(document.querySelector('#WebBrowser1').contentWindow.location.href));
    assert.equal(p.ctx.pages().length, 1, 'no second window');

    // The URL panel takes web addresses only.
    await key(p.page, 'net');
    assert.equal(await mode(p.page), 'WM');
    await p.page.locator('#txtURL').fill('file:///etc/passwd');
    await p.page.locator('#btnURL').tap();
    assert.equal(await p.page.locator('.dialog[data-kind="url"] h2').textContent(), '表示できません');
    assert.equal(await mode(p.page), 'WM');
    await p.page.locator('.dialog[data-kind="url"] button[data-answer="accept"]').tap();

    await p.page.locator('#txtURL').fill(`${srv.base}lessons/spam/send_spam_mail.php?room=${ROOM}`);
    await p.page.locator('#btnURL').tap();
    await p.page.waitForFunction(() => document.querySelector('#phone').dataset.mode === 'NM');
    assert.equal(await p.page.locator('#txtAddress').inputValue(), 'spam_Mail');
    assert.equal(await p.page.locator('#txtNewSubject').inputValue(), '会員登録します');
    assert.equal(await p.page.locator('#txtNewBody').inputValue(), 'メールを送ります');
    assert.equal(await p.page.locator('#lblMailTitle').textContent(), '新規メール作成 PC11');
    // Sent, it brings the lesson's first reply.
    await p.page.locator('#lblButtonLeft').tap();
    await pollByKeys(p.page);
    await waitReceived(p.page, 1);
    const subjects = await inboxSubjects(p.page);
    assert.ok(subjects.length >= 1);
    assert.match(await p.page.locator('#lblMailAddress').textContent(), /^差出人 spam_Mail$/);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.ctx.close();
  }
});

test('a name refused is asked again with the server\'s reason, and kept once taken', async () => {
  const first = await phone('PC05');
  const second = await phone(null);
  try {
    await first.page.waitForSelector('#phone[data-ready="true"]');
    await chooseName(second.page, 'ｐｃ０５');
    await second.page.waitForSelector('#lblNameReason:not([hidden])');
    assert.match(await second.page.locator('#lblNameReason').textContent(), /まぎらわしい/);
    await chooseName(second.page, 'spam_Mail');
    await second.page.waitForFunction(() => /使えない名前/.test(document.querySelector('#lblNameReason')?.textContent || ''));
    // The name is only ever posted, and a malformed room is refused as on every page of the phones.
    assert.equal((await request(`${srv.base}phone/name.php?room=${ROOM}`)).status, 405);
    assert.equal((await request(`${srv.base}phone/?room=a%20b`)).status, 400);
    await chooseName(second.page, 'PC06');
    await second.page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(second.page);
    assert.equal(await second.page.locator('#lblMailTitle').textContent(), 'メール　PC06');
    // Opened again, the tablet knows its name.
    await second.page.reload();
    await second.page.waitForSelector('#phone[data-ready="true"]');
    assert.equal(await second.page.locator('#pnlName').count(), 0);
    assert.equal(await second.page.evaluate(() => JSON.stringify(Object.entries(localStorage))), JSON.stringify([['kurivo.phone.name:' + ROOM, 'PC06']]));
  } finally {
    await first.ctx.close();
    await second.ctx.close();
  }
});

test('a seat\'s QR card proposes its name, which the server still judges', async () => {
  const ctx = await browser.newContext(TABLET);
  try {
    const page = await ctx.newPage();
    // A card naming what no phone may take is refused like a typed name.
    await page.goto(`${srv.base}phone/?room=${ROOM}&skin=compact&name=spam_Mail`);
    assert.equal(await page.locator('#txtName').inputValue(), 'spam_Mail');
    await page.locator('#btnName').tap();
    await page.waitForFunction(() => /使えない名前/.test(document.querySelector('#lblNameReason')?.textContent || ''));
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    await page.goto(`${srv.base}phone/?room=${ROOM}&skin=compact&name=%20S07%20`);
    assert.equal(await page.locator('#txtName').inputValue(), 'S07');
    await page.locator('#btnName').tap();
    await page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(page);
    assert.equal(await page.locator('#lblMailTitle').textContent(), 'メール S07'); // the compact phone's prefix ends in U+0020
  } finally {
    await ctx.close();
  }
});

test('a tablet\'s first key takes the whole screen; leaving the tab ends its mail, the name stays', async () => {
  const a = await phone('PC41');
  const b = await phone('PC42');
  try {
    for (const p of [a, b]) await p.page.waitForSelector('#phone[data-ready="true"]');
    // On a touch screen the first key asks for full screen (a gesture, as browsers require).
    assert.equal(await b.page.evaluate(() => matchMedia('(pointer: coarse)').matches), true);
    await pollByKeys(b.page);
    await b.page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, { timeout: 5000 });
    await compose(a.page, 'PC42', '消えるメール', 'x');
    await a.page.waitForFunction(() => document.querySelector('#lblMailSend').textContent === '送信しました', null, { timeout: 10000 });
    await pollByKeys(b.page);
    await waitReceived(b.page, 1);
    assert.deepEqual(await inboxSubjects(b.page), ['消えるメール']);
    // Leaving the tab (closed, or away into the browser's page cache) ends the phone's mail, as
    // 終了 ends the desktop phone's: no request goes out any more. Brought back from the cache, it
    // starts afresh with empty boxes; only the name is still known.
    const requests = [];
    b.page.on('request', (r) => { if (r.url().includes('webmail.php')) requests.push(r.url()); });
    await b.page.evaluate(() => dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
    assert.equal(await b.page.locator('#phone').getAttribute('data-ended'), 'true');
    await key(b.page, 'mail');
    await b.page.waitForTimeout(1500);
    assert.deepEqual(requests, []);
    await Promise.all([b.page.waitForNavigation(),
      b.page.evaluate(() => dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })))]);
    await b.page.waitForSelector('#phone[data-ready="true"]');
    assert.equal(await b.page.locator('#pnlName').count(), 0);
    assert.deepEqual(await inboxSubjects(b.page), []);
    assert.equal(await b.page.locator('#lblMailTitle').textContent(), '受信 PC42');
    assert.deepEqual(await b.page.evaluate(() => Object.keys(localStorage)), ['kurivo.phone.name:' + ROOM]);
  } finally {
    await a.ctx.close();
    await b.ctx.close();
  }
});

test('the server asks no address of its own machine whether it may be framed, not even after a redirect', async () => {
  const site = http.createServer((req, res) => {
    if (req.url === '/away') { res.writeHead(302, { Location: `http://127.0.0.1:${site.address().port}/` }); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'text/html', 'X-Frame-Options': 'DENY' });
    res.end('<p>x</p>');
  });
  await new Promise((r) => site.listen(0, '127.0.0.1', r));
  const plain = await startServer();
  const asked = (base, url) => request(`${base}phone/frame.php?room=${ROOM}`, { form: { url } }).then((r) => JSON.parse(r.body));
  try {
    const own = `http://127.0.0.1:${site.address().port}/`;
    // Allowed for the tests, the refusal is seen, also through a redirect.
    assert.deepEqual(await asked(srv.base, own), { framable: false });
    assert.deepEqual(await asked(srv.base, own + 'away'), { framable: false });
    // By default the server does not ask it at all.
    let hits = 0;
    site.on('request', () => { hits++; });
    assert.deepEqual(await asked(plain.base, own), { framable: null });
    assert.deepEqual(await asked(plain.base, 'http://localhost:1/'), { framable: null });
    assert.deepEqual(await asked(plain.base, 'http://[::1]:1/'), { framable: null });
    assert.deepEqual(await asked(plain.base, 'file:///etc/passwd'), { framable: null });
    assert.equal(hits, 0);
  } finally {
    await plain.stop();
    site.close();
  }
});

test('圏外 while the class server is down; the waiting mail goes once it is back', async () => {
  const a = await phone('PC21');
  const b = await phone('PC22');
  try {
    for (const p of [a, b]) await p.page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(a.page);
    await srv.halt();
    await pollByKeys(a.page);
    await a.page.waitForSelector('#lblSignal:not([hidden])');
    assert.equal(await a.page.locator('#phone').getAttribute('data-service'), 'out');
    // The next key that talks to the server says why, once.
    await pollByKeys(a.page);
    const notice = a.page.locator('.dialog[data-kind="notice"]');
    await notice.waitFor();
    assert.match(await notice.locator('p.message').textContent(), /^クラスのサーバー（.*webmail\.php\?room=p1）とメールをやりとりできません：接続できません/);
    await notice.locator('button[data-answer="accept"]').tap();
    await compose(a.page, 'PC22', 'まってるメール', 'とどくかな');
    await a.page.waitForFunction(() => /^圏外：送信待ち [12]通$/.test(document.querySelector('#lblMailSend').textContent));
    await a.page.waitForSelector('#lblUnsent:not([hidden])');
    await a.page.locator('#ListBox1 li[data-index="1"]').tap();
    assert.deepEqual(await a.page.locator('#ListBox1 li[data-index]').allTextContents(), ['【未送信】まってるメール']);

    await srv.resume();
    await pollByKeys(a.page);
    await a.page.waitForSelector('#lblSignal[hidden]', { state: 'attached' });
    await a.page.waitForSelector('#lblUnsent[hidden]', { state: 'attached' });
    await pollByKeys(b.page);
    await waitReceived(b.page, 1);
    for (let i = 0; i < 2; i++) { await pollByKeys(a.page); await pollByKeys(b.page); }
    assert.deepEqual(await inboxSubjects(b.page), ['まってるメール']);
    assert.equal(await mode(a.page), 'M');
    await a.page.locator('#ListBox1 li[data-index="1"]').tap();
    assert.deepEqual(await a.page.locator('#ListBox1 li[data-index]').allTextContents(), ['まってるメール']);
  } finally {
    await srv.resume();
    await a.ctx.close();
    await b.ctx.close();
  }
});

test('number keys type as a phone\'s; another site\'s page that refuses framing gets a phone message', async () => {
  // Another site: one page that refuses to be shown inside another, one that does not.
  const site = http.createServer((req, res) => {
    const headers = { 'Content-Type': 'text/html; charset=UTF-8' };
    if (req.url.startsWith('/deny')) headers['X-Frame-Options'] = 'DENY';
    res.writeHead(200, headers);
    res.end('<!DOCTYPE html><title>site</title><p id="here">よそのページ</p>');
  });
  await new Promise((r) => site.listen(0, '127.0.0.1', r));
  const other = `http://127.0.0.1:${site.address().port}/`;
  const p = await phone('PC31');
  try {
    await p.page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(p.page);
    await p.page.locator('#ListBox1 li[data-index="2"]').tap();
    await p.page.locator('#txtNewSubject').tap();
    // 2 twice: き on offer; * voices it; 3 settles it and offers さ; a pause settles that.
    for (const k of ['2', '2', '*', '3']) await key(p.page, k);
    assert.equal(await p.page.locator('#txtNewSubject').inputValue(), 'ぎさ');
    assert.deepEqual(await p.page.locator('#txtNewSubject').evaluate((f) => [f.selectionStart, f.selectionEnd]), [1, 2],
      'the character on offer stands selected at the cursor');
    await p.page.waitForFunction(() => { const f = document.querySelector('#txtNewSubject'); return f.selectionStart === f.selectionEnd; });
    await key(p.page, '3');
    assert.equal(await p.page.locator('#txtNewSubject').inputValue(), 'ぎささ', 'after the pause the same key starts a new character');
    // The recipient takes letters and the signs of addresses.
    await p.page.locator('#txtAddress').tap();
    for (const k of ['7', '*', '2', '2', '2']) await key(p.page, k);
    assert.equal(await p.page.locator('#txtAddress').inputValue(), 'Pc');

    await key(p.page, 'net');
    await key(p.page, 'net');
    await key(p.page, 'net');
    assert.equal(await mode(p.page), 'WM');
    await p.page.locator('#txtURL').fill(other + 'ok');
    await p.page.locator('#btnURL').tap();
    await p.page.frame({ name: 'WebBrowser1' }).waitForSelector('#here');
    await p.page.waitForTimeout(1000);
    assert.equal(await p.page.locator('.dialog').count(), 0, 'a page that may be framed is shown without a word');
    await key(p.page, 'net');
    await p.page.locator('#txtURL').fill(other + 'deny');
    await p.page.locator('#btnURL').tap();
    const notice = p.page.locator('.dialog[data-kind="notice"]');
    await notice.waitFor({ timeout: 10000 });
    assert.equal(await notice.locator('h2').textContent(), '表示できません');
    assert.match(await notice.locator('p.message').textContent(), /表示することを止めています/);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.ctx.close();
    await new Promise((r) => site.close(r));
  }
});

test('a name the server stops giving the running phone is asked for again with its reason', async () => {
  const room = 'p9';
  const p = await phone('PC31', { room });
  const teacher = await browser.newContext();
  try {
    await p.page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(p.page);
    assert.equal(await p.page.locator('#lblMailTitle').textContent(), 'メール　PC31');
    const page = await teacher.newPage();
    await logIn(page, srv.base, room);
    // The teacher's own request, as the class view makes it: this PC (all phones here are 127.0.0.1) barred.
    const act = (fields) => page.evaluate(async (f) => {
      const body = new URLSearchParams({ ...f, csrf: document.body.dataset.csrf });
      const r = await fetch('api.php?' + document.body.dataset.room, { method: 'POST', body, headers: { 'X-CSRF-Token': document.body.dataset.csrf } });
      return r.json();
    }, fields);
    assert.equal((await act({ action: 'bar', address: '127.0.0.1', on: '1' })).ok, true);
    await key(p.page, 'net');
    await key(p.page, 'mail');
    await p.page.waitForSelector('#pnlName #lblNameReason:not([hidden])');
    assert.match(await p.page.locator('#lblNameReason').textContent(), /先生がこの授業で止めています/);
    assert.equal(await p.page.locator('#pnlName input[name=skin]').count(), 0, 'the running phone keeps its skin');
    // Its keys wait for the name.
    await p.page.locator('button.key[data-key="net"]').tap({ force: true });
    assert.equal(await mode(p.page), 'M');
    assert.equal((await act({ action: 'bar', address: '127.0.0.1', on: '0' })).ok, true);
    await chooseName(p.page, 'PC32');
    await p.page.waitForSelector('#pnlName', { state: 'detached' });
    await p.page.waitForSelector('#phone[data-renaming="false"]');
    await pollByKeys(p.page);
    assert.equal(await p.page.locator('#lblMailTitle').textContent(), 'メール　PC32');
    await p.page.waitForFunction(() => window.kurivoPhone.link.request === null);
    assert.equal(await p.page.locator('#pnlName').count(), 0, 'the new name is the server\'s');
    assert.equal(await p.page.evaluate((k) => localStorage.getItem(k), 'kurivo.phone.name:' + room), 'PC32');
    // The marks a benchmark reads: the first screen once (the name asked again is no first screen), a
    // measure for each answer read.
    const marks = await p.page.evaluate(() => [performance.getEntriesByName('kurivo-first-screen').length,
      performance.getEntriesByName('kurivo-poll').length, window.kurivoPhone.link.generation]);
    assert.equal(marks[0], 1);
    assert.ok(marks[1] >= 4 && marks[1] <= marks[2], `${marks[1]} measures for ${marks[2]} requests`);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.ctx.close();
    await teacher.close();
  }
});

test('the teacher\'s hold covers the screen and stops the keys until released', async () => {
  const p = await phone('PC41');
  const teacher = await browser.newContext();
  try {
    await p.page.waitForSelector('#phone[data-ready="true"]');
    await pollByKeys(p.page);
    await key(p.page, 'net');
    assert.equal(await mode(p.page), 'W');
    const page = await teacher.newPage();
    await logIn(page, srv.base, ROOM);
    await page.click('[data-tab=class]');
    await page.fill('#holdtext', '前を見てください');
    await page.click('#hold');
    await page.locator('#message', { hasText: '前を見てください' }).waitFor();
    // The phone's own 20-second poll brings it.
    const hold = p.page.locator('#lblHold');
    await hold.waitFor({ timeout: 30000 });
    assert.equal(await hold.textContent(), '先生から\n\n前を見てください');
    assert.equal(await p.page.locator('#phone').getAttribute('data-held'), 'true');
    await key(p.page, 'mail');
    await key(p.page, 'net');
    assert.equal(await mode(p.page), 'W', 'no key works while held');
    await page.click('#release');
    await page.locator('#message', { hasText: '解除しました' }).waitFor();
    await hold.waitFor({ state: 'detached', timeout: 30000 });
    await key(p.page, 'mail');
    assert.equal(await mode(p.page), 'M');
  } finally {
    await p.ctx.close();
    await teacher.close();
  }
});

test('axe-core finds no violation on the phone\'s screens', async () => {
  const p = await phone(null, { skin: 'compact' });
  const violations = async (what) => {
    await p.page.addScriptTag({ path: axeSource });
    const v = await p.page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
      .map((x) => `${x.id}: ${x.nodes.map((n) => n.target.join(' ')).join(', ')}`));
    assert.deepEqual(v, [], what);
  };
  try {
    await p.page.waitForSelector('#txtName');
    await violations('name screen');
    await chooseName(p.page, 'PC51');
    await p.page.waitForSelector('#phone[data-ready="true"]');
    await violations('web screen');
    await key(p.page, 'net');
    await violations('URL panel');
    await key(p.page, 'mail');
    await violations('mail menu');
    await p.page.locator('#ListBox1 li[data-index="0"]').tap();
    await violations('empty inbox');
    await key(p.page, 'net');
    await p.page.locator('#ListBox1 li[data-index="2"]').tap();
    await violations('composer');
  } finally {
    await p.ctx.close();
  }
});
