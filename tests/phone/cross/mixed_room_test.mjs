// One room of one class server with two browser phones (Chromium, a tablet's
// viewport and touch) and one desktop phone (the tall phone's form on the real
// web engine): every phone mails every other once; the server stores each
// send once, each phone shows each mail once, and a Japanese text with
// characters code page 932 holds only by best fit reads the same everywhere.
// The teacher's page sees the three phones and the lesson pages each opened,
// and its hold reaches the browser phones as it reaches the desktop one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startServer, launchBrowser, logIn, findOnPath } from '../../teacher/harness.mjs';
import { relay, startDeskPhone, ownDisplay } from './room.mjs';
import * as phone from './phoneops.mjs';

// The windows go to an X server of the test's own (or the one it was given); 77 without any.
if (!await ownDisplay()) { console.error('no X server: skipped'); process.exit(77); }

const ROOM = '4-1';
// 〜 (wave dash) and − (minus) are held by best fit, as ～ and －; ♥ is not held at all.
const TEXT = '明日は９時〜１０時、マイナス−１度♥';
const SHOWN = '明日は９時～１０時、マイナス－１度?';

/** The mails the server stored in the room's lesson, from its database. */
function stored(server) {
  const php = findOnPath('php');
  const out = execFileSync(php, ['-r', `
    $db = new PDO($argv[1]);
    $q = $db->prepare("SELECT m.sender, m.recipient, m.subject, m.body FROM kurivo_mails m
                       JOIN kurivo_lessons l ON l.id = m.lesson_id WHERE l.room = ? AND m.sender <> 'kurivo-server' ORDER BY m.id");
    $q->execute([$argv[2]]);
    echo json_encode($q->fetchAll(PDO::FETCH_ASSOC), JSON_UNESCAPED_UNICODE);`, 'sqlite:' + server.dir + '/class.sqlite', ROOM]);
  return JSON.parse(out.toString());
}

test('two browser phones and a desktop phone mail each other in one room, under the teacher', { timeout: 280000 }, async () => {
  const server = await startServer();
  const relays = [];
  let browser = null, desk = null;
  try {
    browser = await launchBrowser();
    // Each phone from a loopback address of its own, as from a tablet or PC of its own.
    const through = async (from) => { const r = await relay(server.port, from); relays.push(r); return r.base; };
    const tablets = [];
    for (const [name, viewport, skin, from] of [['B01', { width: 1180, height: 820 }, 'tall', '127.0.0.2'],
      ['B02', { width: 820, height: 1180 }, 'compact', '127.0.0.3']]) {
      const base = await through(from);
      const context = await browser.newContext({ viewport, deviceScaleFactor: 2, hasTouch: true, locale: 'ja-JP' });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (e) => problems.push(String(e)));
      const ui = phone.chromiumUI(page);
      await ui.goto(base + phone.path(ROOM, skin));
      assert.equal(await phone.chooseName(ui, name), '', name);
      await phone.waitReady(ui);
      tablets.push({ name, ui, base, problems });
    }
    const deskBase = await through('127.0.0.4');
    desk = startDeskPhone(process.env.KURIVO_DESKPHONE);
    await desk.cmd({ cmd: 'start', home: deskBase + 'index.php?room=' + ROOM, name: 'PC-D' });
    const [a, b] = tablets;

    // Everyone once in the address list, then every phone to every other, once.
    for (const t of tablets) { await phone.poll(t.ui); }
    await desk.cmd({ cmd: 'poll' });
    const names = ['B01', 'B02', 'PC-D'];
    const sendFrom = {
      B01: (to, s) => phone.send(a.ui, to, s, TEXT),
      B02: (to, s) => phone.send(b.ui, to, s, TEXT),
      'PC-D': (to, s) => desk.cmd({ cmd: 'send', to, subject: s, body: TEXT }),
    };
    const subject = (from, to) => `${from}から${to}へ〜`;
    for (const from of names) {
      for (const to of names) { if (to !== from) { await sendFrom[from](to, subject(from, to)); } }
    }
    // Polls enough for everything to arrive, and more: nothing may come twice.
    for (let round = 0; round < 3; round++) {
      for (const t of tablets) { await phone.poll(t.ui); }
      await desk.cmd({ cmd: 'poll' });
    }

    const mails = stored(server);
    for (const from of names) {
      for (const to of names) {
        if (to === from) { continue; }
        const s = subject(from, to).replace('〜', '～');
        const rows = mails.filter((m) => m.sender === from && m.recipient === to);
        assert.deepEqual(rows.map((m) => [m.subject, m.body.replace(/\r/g, '')]), [[s, SHOWN]], `${from} to ${to}, as stored`);
      }
    }
    assert.equal(mails.length, 6);

    // Each phone shows each of its two mails once, in its inbox, reading as stored.
    const expected = (to) => names.filter((n) => n !== to).map((from) => subject(from, to).replace('〜', '～'));
    for (const t of tablets) {
      const listed = await phone.inbox(t.ui);
      assert.deepEqual([...listed].sort(), expected(t.name).sort(), `${t.name}'s inbox`);
      const { received } = await phone.boxes(t.ui);
      assert.deepEqual(received.map((m) => [m.address, m.body.replace(/\r/g, '')]).sort(),
        names.filter((n) => n !== t.name).map((n) => [n, SHOWN]).sort(), `${t.name}'s mails`);
    }
    const listed = (await desk.cmd({ cmd: 'inbox' })).inbox;
    assert.deepEqual([...listed].sort(), expected('PC-D').sort(), "the desktop phone's inbox");
    const deskState = (await desk.cmd({ cmd: 'state' })).state;
    assert.deepEqual(deskState.received.map((m) => [m.address, m.body]).sort(), [['B01', SHOWN], ['B02', SHOWN]]);
    // What the desktop phone kept of its own sends is what the others received.
    assert.deepEqual([...new Set(deskState.sent.map((m) => m.body))], [SHOWN]);

    // A lesson page on each phone: the teacher sees the three phones, each with its own step.
    await phone.open(a.ui, a.base + 'lessons/spam/index.php?room=' + ROOM);
    await phone.open(b.ui, b.base + 'lessons/oneclick/bill.php?room=' + ROOM);
    await desk.cmd({ cmd: 'open', url: deskBase + 'lessons/phishing/login.php?room=' + ROOM });
    const teacher = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1280, height: 900 } })).newPage();
    await logIn(teacher, server.base, ROOM);
    for (const [n, chip] of [['B01', '「無料」広告を開いた'], ['B02', 'ワンクリック請求を見た'], ['PC-D', '偽ログインを開いた']]) {
      const tile = teacher.locator(`.tile[data-name="${n}"]`);
      await tile.waitFor({ timeout: 10000 });
      assert.match(await tile.getAttribute('class'), /\bonline\b/, n);
      await tile.locator('.chips li', { hasText: chip }).waitFor({ timeout: 10000 });
      assert.equal(await tile.locator('.chips li').count(), 1, `${n}: one step`);
      assert.match(await tile.locator('.counts').innerText(), /送信 2通　受信 2通/, n);
    }
    const state = await (await teacher.request.get(server.base + 'teacher/api.php?room=' + ROOM)).json();
    assert.deepEqual(state.phones.map((p) => [p.name, p.steps]).sort(),
      [['B01', ['spam_offer']], ['B02', ['oneclick_bill']], ['PC-D', ['phishing_login']]]);

    // 「画面を見て」: the next poll of each phone is held, keys do nothing, and the release frees them.
    await teacher.click('[data-tab=class]');
    await teacher.fill('#holdtext', '前を見てください');
    await teacher.click('#hold');
    await teacher.locator('#message', { hasText: '前を見てください' }).waitFor();
    for (const t of tablets) {
      await phone.mailKey(t.ui); // the mail key's poll brings the hold
      await t.ui.waitFor(() => document.getElementById('phone').dataset.held === 'true');
      assert.match(await t.ui.page.locator('#lblHold').innerText(), /前を見てください/);
      assert.equal(await phone.mode(t.ui), 'M');
      await t.ui.page.tap('#btnNet');
      await t.ui.page.tap('#ListBox1 li[data-index="2"]', { force: true });
      assert.equal(await phone.mode(t.ui), 'M', `${t.name}: neither a key nor the list answers while held`);
    }
    const held = (await desk.cmd({ cmd: 'poll' })).state;
    assert.equal(held.held, true);
    assert.match(held.holdText, /前を見てください/);
    await teacher.locator('.tile.held').nth(2).waitFor({ timeout: 10000 });
    await teacher.click('#release');
    await teacher.locator('#message', { hasText: '解除しました' }).waitFor();
    // Nothing but the phone's own 20 s timer polls a held phone.
    for (const t of tablets) {
      await t.ui.waitFor(() => document.getElementById('phone').dataset.held === 'false', null, 30000);
      assert.equal(await t.ui.page.locator('#lblHold').isVisible(), false);
    }
    assert.equal((await desk.cmd({ cmd: 'poll' })).state.held, false);
    await phone.inbox(a.ui); // the keys answer again

    assert.deepEqual(deskState.errors, []);
    for (const t of tablets) { assert.deepEqual(t.problems, [], t.name); }
    assert.equal(stored(server).length, 6, 'nothing sent twice');
  } finally {
    try { await desk?.stop(); } finally {
      try { await browser?.close(); } finally {
        for (const r of relays) { await r.close(); }
        await server.stop();
      }
    }
  }
});
