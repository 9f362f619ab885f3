// Screenshots of the lessons' pages as the phones' web screens show them, to look at:
//   KURIVO_NODE_MODULES=<build>/tests/teacher/node node tests/teacher/lesson_screenshots.mjs <folder> [lesson...]
// Each page at the tall phone's 281 × 393 and the compact's 281 × 421, in a
// room without ふりがな and in one where the teacher switched it on; whole
// pages (what the pupil scrolls to is in the picture), named
// <lesson>-<page>-<tall|compact>-<plain|ruby>.png.
import path from 'node:path';
import fs from 'node:fs';
import { startServer, launchBrowser, logIn } from './harness.mjs';

const out = path.resolve(process.argv[2] || 'lesson-shots');
const only = process.argv.slice(3);
fs.mkdirSync(out, { recursive: true });

// [name, url, form to post or null]; a form's answer is a page of its own.
const pages = {
  stranger: [['index', 'index.php'], ['chat1', 'chat.php?m=1'], ['chat2', 'chat.php?m=2'], ['chat3', 'chat.php?m=3'],
             ['chat4', 'chat.php?m=4'], ['reply-refuse', 'reply.php', { m: '1', c: 'refuse' }],
             ['reply-photo', 'reply.php', { m: '3', c: 'photo' }], ['reply-meet', 'reply.php', { m: '4', c: 'meet' }],
             ['reply-adult', 'reply.php', { m: '4', c: 'adult' }], ['reply-block', 'reply.php', { m: '2', c: 'block' }],
             ['matome', 'matome.php']],
  job: [['index', 'index.php'], ['dm', 'dm.php'], ['threat', 'threat.php'], ['end-leave', 'end.php', { c: 'leave' }],
        ['end-help', 'end.php', { c: 'help' }], ['end-obey', 'end.php', { c: 'obey' }], ['matome', 'matome.php']],
  parcel: [['index', 'index.php'], ['install', 'install.php'], ['install-allow', 'install.php', { allow: '1' }],
           ['install-deny', 'install.php', { allow: '0' }], ['login', 'login.php'],
           ['caught', 'caught.php', { id: '09012345678', pw: 'himitsu' }], ['matome', 'matome.php']],
  game: [['index', 'index.php'], ['gacha10', 'index.php', { n: '10' }], ['stop', 'stop.php'], ['code', 'code.php'],
         ['code-send', 'code.php', { c: 'send', code: '1234-5678' }], ['code-refuse', 'code.php', { c: 'refuse' }],
         ['code-adult', 'code.php', { c: 'adult' }], ['matome', 'matome.php']],
  rumor: [['index', 'index.php'], ['check', 'check.php'], ['shared', 'shared.php', {}], ['kept', 'kept.php', {}],
          ['matome', 'matome.php']],
};

const server = await startServer();
const browser = await launchBrowser();
try {
  const b = server.base;
  // ふりがな on in the room "ruby", as the teacher switches it on.
  const teacher = await (await browser.newContext({ locale: 'ja-JP' })).newPage();
  await logIn(teacher, b, 'ruby');
  await teacher.click('[data-tab=run]');
  await teacher.click('#furigana');
  await teacher.locator('#message', { hasText: 'ふりがなをつけました' }).waitFor();

  for (const [skin, h] of [['tall', 393], ['compact', 421]]) {
    const phone = await (await browser.newContext({ viewport: { width: 281, height: h }, locale: 'ja-JP' })).newPage();
    for (const [room, look] of [['', 'plain'], ['room=ruby', 'ruby']]) {
      for (const [lesson, list] of Object.entries(pages)) {
        if (only.length && !only.includes(lesson)) { continue; }
        for (const [name, url, form] of list) {
          const where = b + 'lessons/' + lesson + '/' + url + (room ? (url.includes('?') ? '&' : '?') + room : '');
          if (form) {
            // Posted as the page's own form would: from a page of the same site.
            await phone.goto(b + 'lessons/' + lesson + '/index.php' + (room ? '?' + room : ''));
            await Promise.all([phone.waitForLoadState('load'), phone.evaluate(([action, fields]) => {
              const f = document.createElement('form');
              f.method = 'post';
              f.action = action;
              for (const [k, v] of Object.entries(fields)) { const i = document.createElement('input'); i.name = k; i.value = v; f.appendChild(i); }
              document.body.appendChild(f);
              f.submit();
            }, [where, form])]);
            await phone.waitForURL(where);
          } else {
            await phone.goto(where);
          }
          await phone.waitForTimeout(150);
          const wide = await phone.evaluate(() => document.documentElement.scrollWidth);
          if (wide > 281) { console.log(`${lesson}/${name} ${skin} ${look}: ${wide} px wide`); }
          await phone.screenshot({ path: path.join(out, `${lesson}-${name}-${skin}-${look}.png`), fullPage: true });
        }
      }
    }
  }
  console.log('screenshots in ' + out);
} finally {
  try { await browser.close(); } finally { await server.stop(); }
}
