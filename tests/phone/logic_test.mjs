// The browser phone's window-free logic: the answer parse, the mailboxes,
// the number keys and the webmail link's requests, run under node.
import test from 'node:test';
import assert from 'node:assert/strict';
import { parseAnswer, findLink, sentDateText, answerTrouble } from '../../server/public/phone/js/answer.js';
import { MailBox, MAILBOX_SLOTS, positionAfterRemoval } from '../../server/public/phone/js/mailbox.js';
import { MultiTap, KANA, ADDRESS, keypad } from '../../server/public/phone/js/multitap.js';
import { WebmailLink, formBody, hiddenStateToReturn } from '../../server/public/phone/js/link.js';
import fs from 'node:fs';

// The phone's texts as the generator wrote them.
const TEXTS = JSON.parse(fs.readFileSync(new URL('../../server/public/phone/gen/texts.json', import.meta.url), 'utf8'));
// The number keys' characters as the generator wrote them.
const PAD = keypad(JSON.parse(fs.readFileSync(new URL('../../server/public/phone/gen/keypad.json', import.meta.url), 'utf8')));
const t = (id, ...args) => args.reduce((s, a, i) => s.split(`%${i + 1}`).join(String(a)), TEXTS[id] ?? id);

const mail = (address, date, subject, body) => ({ address, date, subject, body });

test('answer parse cuts as the desktop phone does', () => {
  const rows = [
    ['two entries, no mail', 'PC1#c#PC2#c##WebMailNameEnd#', ['PC1', 'PC2'], []],
    ['marker first empties the list', '#WebMailNameEnd#', [], []],
    ['list ends at an empty entry', 'PC1#c##c#PC3#c##WebMailNameEnd#', ['PC1'], []],
    ['text after the last #c# is no entry', 'PC1#c#tail#WebMailNameEnd#', ['PC1'], []],
    ['a heading belongs to the first entry', 'Head\nPC1#c##WebMailNameEnd#', ['Head\nPC1'], []],
    ['three records in order', '#WebMailNameEnd#a#c#d#c#s#c#b#s#a2#c#d2#c#s2#c#b2#s#a3#c#d3#c#s3#c#b3#s#trailer',
      [], [mail('a', 'd', 's', 'b'), mail('a2', 'd2', 's2', 'b2'), mail('a3', 'd3', 's3', 'b3')]],
    ['a section starting with #s# has no record', '#WebMailNameEnd##s#a#c#d#c#s#c#b#s#', [], []],
    ['empty address does not end the loop', '#WebMailNameEnd##c#d#c#s#c#b#s#', [], [mail('', 'd', 's', 'b')]],
    ['a body may hold #c#', '#WebMailNameEnd#a#c#d#c#s#c#x#c#y\nz#s#', [], [mail('a', 'd', 's', 'x#c#y\nz')]],
    ['a record short of a #c# borrows from the next', '#WebMailNameEnd#a#c#d#c#b#s#a2#c#d2#c#s2#c#b2#s#',
      [], [mail('a', 'd', 'b#s#a2', 'd2#c#s2#c#b2')]],
    ['without the marker, mail from the 16th character', '0123456789abcdea#c#d#c#s#c#b#s#', [], [mail('a', 'd', 's', 'b')]],
    ['a missing #c# costs two characters each', '#WebMailNameEnd#xyz#s#', [], [mail('', '', '', '')]],
    ['each missing #c# eats two characters of the body', '#WebMailNameEnd#a#c#bcdefg#s#', [], [mail('a', '', '', 'fg')]],
  ];
  for (const [what, text, addresses, mails] of rows) {
    const a = parseAnswer(text);
    assert.deepEqual(a.addresses, addresses, what);
    assert.deepEqual(a.mails, mails, what);
  }
});

test('answer parse of a large answer is linear', () => {
  const one = 'PC05#c#2026/01/05 9:00:00#c#subject#c#' + 'body '.repeat(20) + '#s#';
  const time = (n) => {
    const text = '#WebMailNameEnd#' + one.repeat(n);
    const t0 = process.hrtime.bigint();
    const got = parseAnswer(text).mails.length;
    assert.equal(got, n);
    return Number(process.hrtime.bigint() - t0);
  };
  time(2000);
  // n against 10 n in one run: far below the hundredfold of a quadratic cut.
  assert.ok(time(20000) < 40 * time(2000));
});

test('links, dates and pages that are no answer', () => {
  assert.equal(findLink('see http://x.test/a?b=1&c=2 now'), 'http://x.test/a?b=1');
  assert.equal(findLink('見て http://x.test/パス'), 'http://x.test/');
  assert.equal(findLink('https://only.secure/'), null);
  assert.equal(findLink('HTTP://upper/'), null);
  assert.equal(sentDateText(new Date(2026, 0, 5, 0, 0, 0)), '2026/01/05');
  assert.equal(sentDateText(new Date(2026, 0, 5, 9, 3, 7)), '2026/01/05 9:03:07');
  const fields = [{}, {}, {}, {}];
  assert.equal(answerTrouble({ status: 200, failed: null, fields, hasSend: true, text: 'a#c##WebMailNameEnd#' }, t), '');
  assert.equal(answerTrouble({ status: 500, failed: null, fields, hasSend: true, text: '#WebMailNameEnd#' }, t), 'サーバーがエラー 500 を返しました');
  assert.equal(answerTrouble({ status: 0, failed: '' }, t), '接続できません');
  assert.equal(answerTrouble({ status: 200, failed: null, fields, hasSend: false, text: '#WebMailNameEnd#' }, t), '届いたページがメールのページではありません');
});

test('mailbox: newest first, removal and the full box', () => {
  const box = new MailBox();
  for (const s of ['a', 'b', 'c']) box.append(mail('x', 'd', s, ''));
  assert.deepEqual(box.newestFirst().map((e) => e.mail.subject), ['c', 'b', 'a']);
  // Removing list positions 0, 1 and 2 of three mails selects 0, 1, 1 after.
  for (const [p, next] of [[0, 0], [1, 1], [2, 1]]) {
    const b = new MailBox();
    for (const s of ['a', 'b', 'c']) b.append(mail('x', 'd', s, ''));
    b.remove(b.count - 1 - p);
    assert.equal(positionAfterRemoval(p, b.count), next);
    assert.equal(b.count, 2);
  }
  const serial = box.serials[1];
  box.remove(0);
  assert.equal(box.indexOfSerial(serial), 0, 'a serial still names its mail after a removal');
  const full = new MailBox();
  for (let i = 0; i < MAILBOX_SLOTS; i++) full.append(mail('x', '', String(i), ''));
  assert.equal(full.count, 2001, 'the 2001st mail is taken');
  full.append(mail('x', '', 'new', ''));
  assert.equal(full.count, 2001);
  assert.equal(full.at(0).subject, '1', 'the oldest gives way');
  assert.equal(full.at(2000).subject, 'new');
});

test('multitap rows, turns and settling', () => {
  const tap = new MultiTap(PAD, KANA);
  const run = (keys, t = tap) => keys.map((k) => t.press(k.key ?? k, k.before ?? ''));
  let steps = run(['2', '2', '2']);
  assert.equal(steps.at(-1).candidate, 'く');
  steps = run(['3']);
  assert.equal(steps[0].settled, 'く', 'another key settles');
  assert.equal(steps[0].candidate, 'さ');
  assert.equal(tap.press('*').candidate, 'ざ');
  assert.equal(tap.settle(), 'ざ');
  // * on nothing on offer turns the character before the cursor.
  const back = tap.press('*', 'つ');
  assert.deepEqual(back, { settled: '', takeBack: 1, candidate: 'っ' });
  assert.equal(tap.press('*').candidate, 'づ');
  tap.settle();
  // A row wraps round to its first character after its digit.
  const wrap = new MultiTap(PAD, KANA);
  assert.deepEqual(run(['8', '8', '8', '8', '8'], wrap).map((s) => s.candidate), ['や', 'ゆ', 'よ', '8', 'や']);
  const addr = new MultiTap(PAD, ADDRESS);
  assert.deepEqual(run(['1', '1'], addr).map((s) => s.candidate), ['.', '@']);
  assert.equal(addr.press('2').candidate, 'a');
  assert.equal(addr.press('*').candidate, 'A');
  assert.equal(addr.press('x').settled, 'A', 'a key outside the pad settles');
  assert.equal(addr.candidate, '');
});

// A fake server for the link: answers as the webmail page does, or fails.
function answerPage(text, { ack = '', status = 200 } = {}) {
  return {
    status, failed: null, url: 'http://s/webmail/webmail.php', action: 'http://s/webmail/webmail.php' + (ack ? '?ack=' + ack : ''),
    hasSend: true, hold: null, text,
    fields: [
      { name: 'from', type: 'text', value: '' }, { name: 'to', type: 'text', value: '' },
      { name: 'subject', type: 'text', value: '' }, { name: 'body', type: 'textarea', value: '' },
      { name: 'ack', type: 'hidden', value: ack }, { name: 'sendid', type: 'hidden', value: '' },
      { name: 'MailSend', type: 'submit', value: '1' },
    ],
  };
}

function fakeLink(respond) {
  const requests = [];
  let n = 0;
  const link = new WebmailLink({
    fetchPage: async (method, url, body) => {
      const form = body ? Object.fromEntries(new URLSearchParams(body)) : null;
      requests.push({ method, url, form });
      return respond(method, form, requests.length);
    },
    newId: () => `id-${++n}`,
    roundTrip: (s) => s.replace(/😀/g, '?'),
    t,
  });
  link.setPhone('PC01', 'http://s/webmail/webmail.php');
  return { link, requests };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

test('link: load, poll, send with id, one request at a time', async () => {
  const events = [];
  const { link, requests } = fakeLink(() => answerPage('PC01#c#PC02#c##WebMailNameEnd#', { ack: 'a'.repeat(32) }));
  link.onAnswer = (p) => events.push(['answer', p.text.length > 0]);
  link.onSendAnswered = (m) => events.push(['answered', m.id]);
  link.start('http://s/webmail/webmail.php');
  await settle();
  assert.equal(requests[0].method, 'GET');
  link.poll();
  const id = link.send('PC02', 'hi 😀', 'line1\nline2');
  assert.equal(link.waiting.length, 1, 'a send waits behind the poll on its way');
  for (let i = 0; i < 5; i++) await settle();
  const [poll, send] = requests.slice(1);
  assert.deepEqual(poll.form, { from: 'PC01', to: '', subject: '', body: '', ack: 'a'.repeat(32), sendid: '', MailSend: '1' });
  assert.equal(poll.url, 'http://s/webmail/webmail.php?ack=' + 'a'.repeat(32));
  assert.deepEqual(send.form, { from: 'PC01', to: 'PC02', subject: 'hi ?', body: 'line1\r\nline2', ack: 'a'.repeat(32), sendid: id, MailSend: '1' });
  assert.equal(requests.length, 3);
  assert.deepEqual(events.filter((e) => e[0] === 'answered'), [['answered', id]]);
});

test('link: a send without an answer goes again with the same id, after the page is loaded again', async () => {
  let down = true;
  const service = [];
  const { link, requests } = fakeLink((method) => {
    if (down && method === 'POST') return { status: 0, failed: 'refused' };
    return answerPage('#WebMailNameEnd#', { ack: 'b'.repeat(32) });
  });
  const putBack = [];
  link.onService = (s) => service.push(s);
  link.onSendPutBack = (m) => putBack.push(m.id);
  link.start('http://s/webmail/webmail.php');
  await settle();
  const id = link.send('PC02', 's', 'b');
  for (let i = 0; i < 5; i++) await settle();
  assert.deepEqual(putBack, [id]);
  assert.deepEqual(service, [false]);
  assert.equal(link.inService, false);
  assert.equal(link.trouble, '接続できません（refused）');
  assert.equal(link.takeOutageNotice(), true);
  assert.equal(link.takeOutageNotice(), false, 'told once an outage');
  down = false;
  link.poll();
  for (let i = 0; i < 8; i++) await settle();
  const methods = requests.map((r) => r.method + (r.form?.sendid ? ':' + r.form.sendid : ''));
  assert.deepEqual(methods, ['GET', 'POST:' + id, 'GET', 'POST:' + id]);
  assert.equal(requests.at(-1).form.ack, 'b'.repeat(32), 'the reloaded page gives back the acknowledgement');
  assert.deepEqual(service, [false, true]);
  assert.equal(link.waiting.length, 0);
});

test('form body and the hidden state a reload gives back', () => {
  assert.equal(formBody([{ name: 'a', type: 'text', value: 'x y' }, { name: 'b', type: 'submit', value: '1' },
    { name: 'MailSend', type: 'submit', value: '1' }, { name: '', type: 'text', value: 'z' }]), 'a=x+y&MailSend=1');
  const last = answerPage('', { ack: 'c'.repeat(32) }).fields;
  const fresh = answerPage('').fields;
  assert.deepEqual(hiddenStateToReturn(last, fresh), [[4, 'c'.repeat(32)]]);
  const filled = answerPage('', { ack: 'd'.repeat(32) }).fields;
  assert.deepEqual(hiddenStateToReturn(last, filled), [], 'a value the fresh page fills itself stays');
});
