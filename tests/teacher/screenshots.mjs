// Screenshots of the teacher's page with a class in mid-lesson, to look at:
//   KURIVO_NODE_MODULES=<build>/teacher-node node tests/teacher/screenshots.mjs <folder>
// Makes its own server and class: eight phones that poll, walk through
// lessons and pass the chain mail on; and two more rooms in use beside it.
import path from 'node:path';
import fs from 'node:fs';
import { startServer, launchBrowser, logIn, poll, request } from './harness.mjs';

const out = path.resolve(process.argv[2] || 'teacher-shots');
fs.mkdirSync(out, { recursive: true });
const server = await startServer();
const browser = await launchBrowser();
try {
  const b = server.base;
  // The last one's name is as long as a name may be, to see it fit the chain tree's box.
  const pcs = ['PC2', 'PC3', 'PC4', 'PC5', 'PC6', 'PC7', 'PC8', 'PC10', 'ながいなまえのせいとですよ'].map((n, i) => ({ n, a: '127.0.0.' + (i + 2) }));
  for (const p of pcs) { await poll(b, p.n, p.a); }
  const page = await (await browser.newContext({ locale: 'ja-JP', viewport: { width: 1280, height: 860 } })).newPage();
  page.on('dialog', (d) => d.accept());
  await logIn(page, b);

  const visit = (p, url, form) => request(b + url, { from: p.a, form });
  const [p2, p3, p4, p5, p6, p7, p8, p10] = pcs;
  await visit(p2, 'lessons/spam/index.php');
  await visit(p2, 'lessons/spam/send_spam_mail.php');
  await poll(b, p2.n, p2.a, { to: 'spam_Mail', subject: '登録', body: '無料会員登録' });
  await visit(p2, 'lessons/spam/member.php');
  await visit(p3, 'lessons/oneclick/index.php');
  await visit(p3, 'lessons/oneclick/bill.php');
  await visit(p4, 'lessons/phishing/index.php');
  await visit(p4, 'lessons/phishing/login.php');
  await visit(p4, 'lessons/phishing/caught.php', { id: 'taro@example.jp', pw: 'himitsu' });
  await visit(p5, 'lessons/privacy/index.php');
  await visit(p5, 'lessons/privacy/posted.php', { nick: 'たろ', real: '山田太郎', school: '第一中2年', town: '', tel: '', msg: 'よろしく' });
  await visit(p6, 'lessons/virus/index.php');
  await visit(p6, 'lessons/virus/install.php');
  await visit(p7, 'lessons/spam/index.php');

  // The chain mail: from the teacher to PC2 and PC3, then passed on by reply with a new recipient.
  await page.click('[data-tab=write]');
  await page.uncheck('#w-all');
  await page.check('#w-to input[value="PC2"]');
  await page.check('#w-to input[value="PC3"]');
  await page.selectOption('#s-id', 'chain');
  await page.click('#scenario button[type=submit]');
  await page.locator('#message', { hasText: '台に送りました' }).waitFor();
  for (const p of pcs) { await poll(b, p.n, p.a); await poll(b, p.n, p.a); }
  const fw = async (from, to) => { await poll(b, from.n, from.a, { to: to.n, subject: 'Re:【拡散希望】幸せのチェーンメール', body: '回してね' }); };
  await fw(p2, p4); await fw(p2, p5); await fw(p3, p6); await fw(p4, p7); await fw(p4, p8); await fw(p7, p2);
  await fw(p8, pcs[8]); await fw(pcs[8], p10);
  await poll(b, p5.n, p5.a, { to: p2.n, subject: 'Re:【拡散希望】幸せのチェーンメール', body: 'こわいよ' });
  for (const p of pcs) { await poll(b, p.n, p.a); await poll(b, p.n, p.a); }
  await visit(p4, 'lessons/chain/index.php');
  await visit(p4, 'lessons/chain/answer.php', { forward: '1' });
  // PC10 stops polling: back-date its last poll so that it shows offline.
  const { execFileSync } = await import('node:child_process');
  execFileSync('php', ['-r', `$p = new PDO('sqlite:${server.dir}/class.sqlite'); $p->exec("UPDATE kurivo_phones SET last_seen = last_seen - 300 WHERE name = 'PC10'");`]);

  await page.click('[data-tab=class]');
  await page.waitForTimeout(3500);
  await page.screenshot({ path: path.join(out, 'class.png'), fullPage: true });
  await page.click('.tile[data-name="PC4"]');
  await page.screenshot({ path: path.join(out, 'timeline-PC4.png'), fullPage: true });
  await page.click('[data-tab=chain]');
  await page.screenshot({ path: path.join(out, 'chain.png'), fullPage: true });
  await page.click('[data-tab=mails]');
  await page.screenshot({ path: path.join(out, 'mails.png') });
  await page.goto(b + 'teacher/summary.php');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: path.join(out, 'summary.png') });
  await page.click('#names');
  await page.screenshot({ path: path.join(out, 'summary-names.png'), fullPage: true });
  // Two more rooms in use at once: the page of each, and of the default room with the switcher.
  for (const [room, names, net] of [['2-1', ['PC01', 'PC02', 'PC03', 'PC04', 'PC05'], '127.0.1.'], ['2-2', ['PC01', 'PC02', 'PC03'], '127.0.2.']]) {
    for (const [i, n] of names.entries()) { await poll(b, n, net + (i + 2), {}, room); }
  }
  await request(b + 'lessons/spam/index.php?room=2-1', { from: '127.0.1.2' });
  await request(b + 'lessons/oneclick/bill.php?room=2-2', { from: '127.0.2.3' });
  await page.goto(b + 'teacher/?room=2-2');
  await page.click('[data-tab=run]');
  await page.click('#pause');
  await page.locator('#paused').waitFor({ state: 'visible' });
  await page.screenshot({ path: path.join(out, 'room-2-2-run.png') });
  await page.click('[data-tab=class]');
  await page.screenshot({ path: path.join(out, 'room-2-2.png') });
  await page.goto(b + 'teacher/?room=2-1');
  await page.locator('.tile[data-name="PC05"]').waitFor();
  await page.screenshot({ path: path.join(out, 'room-2-1.png') });
  await page.goto(b + 'teacher/');
  await page.locator('.tile').first().waitFor();
  await page.fill('#roomfield', '2-1/');
  await page.screenshot({ path: path.join(out, 'room-default-switcher.png') });
  await page.goto(b + 'teacher/summary.php?room=2-1');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: path.join(out, 'room-2-1-summary.png') });
  await page.goto(b + 'teacher/?room=2-1%2F');
  await page.screenshot({ path: path.join(out, 'room-malformed.png') });

  // A class of 40 on the teacher's screen and on the projector, at the sizes classrooms have.
  for (let i = 11; i <= 42; i++) { await poll(b, 'PC' + i, '127.0.3.' + i); }
  for (let i = 11; i <= 42; i += 3) { await visit({ a: '127.0.3.' + i }, 'lessons/oneclick/bill.php'); }
  for (let i = 12; i <= 42; i += 4) { await visit({ a: '127.0.3.' + i }, 'lessons/virus/index.php'); }
  await page.goto(b + 'teacher/');
  await page.locator('.tile[data-name="PC42"]').waitFor();
  const projector = await page.context().newPage();
  await projector.goto(b + 'teacher/summary.php');
  for (const [w, h] of [[1920, 1080], [1366, 768], [1024, 768]]) {
    await page.setViewportSize({ width: w, height: h });
    await projector.setViewportSize({ width: w, height: h });
    await page.click('[data-tab=class]');
    await page.uncheck('#compact');
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `class40-${w}x${h}.png`) });
    await page.check('#compact');
    await page.selectOption('#sort', 'offline');
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `class40-compact-${w}x${h}.png`) });
    await page.selectOption('#sort', 'name');
    await page.click('[data-tab=table]');
    await page.screenshot({ path: path.join(out, `table-${w}x${h}.png`) });
    await projector.click('#view-chart');
    await projector.waitForTimeout(800);
    await projector.screenshot({ path: path.join(out, `summary-${w}x${h}.png`) });
    await projector.click('#view-class');
    await projector.waitForTimeout(300);
    await projector.screenshot({ path: path.join(out, `summary-class-${w}x${h}.png`) });
  }
  await page.click('[data-tab=class]');
  await page.uncheck('#compact');
  await page.setViewportSize({ width: 1366, height: 768 });
  await server.halt();
  await page.locator('#down').waitFor({ state: 'visible', timeout: 15000 });
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(out, 'class-server-down-1366x768.png') });
  await server.resume();

  const phone = await (await browser.newContext({ viewport: { width: 281, height: 393 } })).newPage();
  for (const [name, url] of [['virus', 'lessons/virus/index.php'], ['virus-matome', 'lessons/virus/matome.php'],
                             ['chain', 'lessons/chain/index.php'], ['chain-matome', 'lessons/chain/matome.php'],
                             ['prize', 'lessons/chain/prize.php'], ['menu', 'index.php']]) {
    await phone.goto(b + url);
    await phone.screenshot({ path: path.join(out, 'phone-' + name + '.png') });
  }
  console.log('screenshots in ' + out);
} finally {
  try { await browser.close(); } finally { await server.stop(); }
}
