// The browser phone in WebKitGTK (MiniBrowser through WebKitWebDriver, as
// Safari on an iPad), at a tablet's viewport, keys tapped with W3C pointer
// actions of type "touch": a name refused and chosen, a mail from one tablet
// to another, the spam lesson's trap, a lesson page's alert and confirm, and
// 圏外 while the class server is down. Each tablet is a browser session of
// its own (its own storage) reaching the class server from its own address.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../../teacher/harness.mjs';
import { relay, ownDisplay } from './room.mjs';
import { startWebKitDriver, openWebKit } from './webkit.mjs';
import * as phone from './phoneops.mjs';

// The windows go to an X server of the test's own (or the one it was given); 77 without any.
if (!await ownDisplay()) { console.error('no X server: skipped'); process.exit(77); }

test('two tablets in WebKitGTK: names, a mail between them, the spam trap, a page\'s dialogs, 圏外', { timeout: 240000 }, async () => {
  const server = await startServer();
  const drivers = [], sessions = [], relays = [];
  try {
    const room = '3-2';
    const tablets = [];
    for (const [i, viewport] of [{ width: 820, height: 1180 }, { width: 1180, height: 820 }].entries()) {
      const r = await relay(server.port, `127.0.0.${20 + i}`);
      relays.push(r);
      const d = await startWebKitDriver();
      drivers.push(d);
      const s = await openWebKit(d.url, viewport);
      sessions.push(s);
      tablets.push({ ui: phone.webkitUI(s), base: r.base, viewport });
    }
    const [a, b] = tablets;

    // The engine is WebKit, and it answers touch actions (as mouse events: WebKitGTK under X has no
    // touch screen, so the phone's keys must answer pointer events, whatever the pointer).
    await a.ui.goto(a.base + phone.path(room, 'tall'));
    assert.match(await a.ui.eval(() => navigator.userAgent), /AppleWebKit\/\d+.*Safari/);
    assert.doesNotMatch(await a.ui.eval(() => navigator.userAgent), /Chrome|Chromium/);
    assert.deepEqual(await a.ui.eval(() => [innerWidth, innerHeight]), [820, 1180]);

    // A name the server refuses (a reserved one), then one it takes; kept in the tablet's storage.
    const refusal = await phone.chooseName(a.ui, 'spam_Mail');
    assert.notEqual(refusal, '', 'spam_Mail is reserved');
    assert.equal(await phone.chooseName(a.ui, 'T01'), '');
    await phone.waitReady(a.ui);
    assert.equal(await a.ui.eval(() => localStorage.getItem('kurivo.phone.name:3-2')), 'T01');
    // The phone fills the page: the whole of its picture within the tablet's viewport, and large.
    const box = await a.ui.eval(() => { const r = document.getElementById('phone').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });
    assert.ok(box[0] >= -0.5 && box[1] >= -0.5 && box[2] <= 820.5 && box[3] <= 1180.5, String(box));
    assert.ok(box[3] - box[1] > 1180 * 0.9, `the phone is ${box[3] - box[1]} px tall`);

    await b.ui.goto(b.base + phone.path(room, 'compact'));
    assert.equal(await phone.chooseName(b.ui, 'T02'), '');
    await phone.waitReady(b.ui);

    // A to B, with a character code page 932 holds only by best fit (〜 as ～) and one it lacks (♥).
    await phone.poll(a.ui);
    await phone.send(a.ui, 'T02', 'しゅくだい', '明日は〜持ってくる♥');
    await phone.poll(b.ui);
    assert.deepEqual(await phone.inbox(b.ui), ['しゅくだい']);
    const mail = await phone.readMail(b.ui, 0);
    assert.match(mail.sender, /T01/);
    const { received } = await phone.boxes(b.ui);
    assert.equal(received.length, 1);
    assert.equal(received[0].body.replace(/\r/g, ''), '明日は\uFF5E持ってくる?'); // 〜 by best fit, ♥ lost
    // Once: further polls bring nothing more.
    await phone.poll(b.ui);
    assert.deepEqual(await phone.inbox(b.ui), ['しゅくだい']);

    // The spam trap: the lesson's registration page opens a registration mail to spam_Mail, sent as it
    // stands; the first reply comes with the next poll and links to the member page.
    await phone.open(b.ui, b.base + 'lessons/spam/index.php?room=' + room);
    await b.ui.tapInFrame('a[href*="send_spam_mail"]');
    await b.ui.waitFor(() => document.getElementById('phone').dataset.mode === 'NM');
    assert.equal(await b.ui.eval(() => document.getElementById('txtAddress').value), 'spam_Mail');
    await b.ui.tap('[data-soft=left]');
    await b.ui.waitFor(() => document.getElementById('phone').dataset.mode === 'M');
    await phone.idle(b.ui);
    await phone.poll(b.ui);
    const entries = await phone.inbox(b.ui);
    assert.equal(entries.length, 2, entries.join(' / '));
    assert.match(entries[0], /登録/);
    const reply = await phone.readMail(b.ui, 0);
    assert.match(reply.sender, /spam_Mail/);
    assert.match(reply.body, /lessons\/spam\/member\.php/);

    // A lesson page's alert and confirm ask on the phone's screen, none in the browser's own box
    // (WebDriver would then refuse every command).
    const dialog = async (message) => {
      await b.ui.waitFor((m) => { const d = document.querySelector('.cover .dialog[data-kind="page"]'); return d && d.querySelector('p.message').textContent === m; }, message);
    };
    const answer = async (which) => {
      await b.ui.tap(`.cover .dialog[data-kind="page"] button[data-answer="${which}"]`);
      await b.ui.waitFor(() => !document.querySelector('.cover .dialog[data-kind="page"]'));
    };
    // The page's own functions, called from the phone's page (the same site): WebKitWebDriver was seen
    // to hang for good on entering the phone's frame after a dialog had been answered.
    const inPage = (fn) => b.ui.eval(fn);
    await inPage(() => { const w = document.getElementById('WebBrowser1').contentWindow; w.setTimeout(() => w.alert('お知らせです'), 0); });
    await dialog('お知らせです');
    await answer('accept');
    await inPage(() => { const w = document.getElementById('WebBrowser1').contentWindow; w.setTimeout(() => { w.kurivoAnswer = w.confirm('いいですか'); }, 0); });
    await dialog('いいですか');
    await answer('reject');
    assert.equal(await inPage(() => document.getElementById('WebBrowser1').contentWindow.kurivoAnswer), false);

    // 圏外 while the class server is down, and back with it.
    await server.halt();
    await phone.poll(a.ui);
    await a.ui.waitFor(() => document.getElementById('phone').dataset.service === 'out' && !document.getElementById('lblSignal').hidden);
    await server.resume();
    for (let i = 0; i < 3 && await a.ui.eval(() => document.getElementById('phone').dataset.service) !== 'in'; i++) {
      // The key that next talks to the server says, once, why it could not.
      await a.ui.eval(() => document.querySelector('.cover .dialog[data-kind="notice"] button[data-answer="accept"]')?.click());
      await phone.poll(a.ui);
    }
    assert.equal(await a.ui.eval(() => document.getElementById('phone').dataset.service), 'in');
    assert.equal(await a.ui.eval(() => document.getElementById('lblSignal').hidden), true);
  } finally {
    for (const s of sessions) { try { await s.quit(); } catch { /* gone */ } }
    for (const d of drivers) { await d.stop(); }
    for (const r of relays) { await r.close(); }
    await server.stop();
  }
});
