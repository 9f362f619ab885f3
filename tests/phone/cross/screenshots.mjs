// Screenshots of the browser phone in WebKitGTK, to be looked at: both skins
// at a tablet's size (1180 x 820 landscape, 820 x 1180 portrait) and a phone's
// (390 x 844), plus the name screen and the composer.
//   KURIVO_WEBDRIVER_MODULES=build/tests/phone/cross/node \
//     xvfb-run -a -s "-screen 0 1280x1280x24" node tests/phone/cross/screenshots.mjs OUT-FOLDER
// MiniBrowser's window is never narrower than its tool bar (about 450 px), so
// the phone's size is the viewport of a 390 x 844 frame holding the phone's
// page, a viewport of its own as a phone's browser gives it.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../../teacher/harness.mjs';
import { relay } from './room.mjs';
import { startWebKitDriver, openWebKit, selenium } from './webkit.mjs';
import * as phone from './phoneops.mjs';

const out = path.resolve(process.argv[2] || 'phone-screenshots');
fs.mkdirSync(out, { recursive: true });
const server = await startServer();
// Each tablet from an address of its own: the server lets one PC into only a few rooms.
const relays = [];
const through = async () => { const r = await relay(server.port, `127.0.0.${40 + relays.length}`); relays.push(r); return r.base; };
const driver = await startWebKitDriver();
const { By } = selenium();
const save = async (s, name, crop = null) => {
  // Every picture of the document in hand loaded (the framed phone's: looked at inside its frame,
  // before) and two frames drawn since the last change.
  await s.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const imgs = [...document.images];
    Promise.all(imgs.map((i) => i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; })))
      .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  fs.writeFileSync(path.join(out, name), Buffer.from(await s.takeScreenshot(), 'base64'));
  // WebKit's screenshot of an element is shifted for a frame: the window's, cut to the frame (ImageMagick).
  if (crop) { execFileSync('convert', [path.join(out, name), '-crop', crop, '+repage', path.join(out, name)]); }
  console.log(path.join(out, name));
};
try {
  let n = 0;
  for (const skin of ['tall', 'compact']) {
    for (const [w, h] of [[1180, 820], [820, 1180]]) {
      const s = await openWebKit(driver.url, { width: w, height: h });
      try {
        const ui = phone.webkitUI(s);
        const room = `shot-${skin}-${w}`;
        await ui.goto((await through()) + phone.path(room, skin));
        if (skin === 'tall' && w === 820) { await ui.waitFor(() => document.getElementById('txtName')); await save(s, 'name-screen-820x1180.png'); }
        const refused = await phone.chooseName(ui, `S${++n}`);
        if (refused) { throw new Error(refused); }
        await phone.waitReady(ui);
        await ui.waitFor(() => { const i = document.getElementById('Image1'); return i.complete && i.naturalWidth > 0; });
        await save(s, `${skin}-${w}x${h}.png`);
        if (skin === 'tall' && w === 1180) {
          await phone.send(ui, `S${n}`, '宿題のこと', 'あしたは９時〜に集合です♥');
          await phone.inbox(ui);
          await phone.readMail(ui, 0);
          // The viewer left open for the picture.
          await ui.tap('#btnMail');
          await ui.waitFor(() => document.getElementById('phone').dataset.mode === 'M');
          await ui.tap('#ListBox1 li[data-index="0"]');
          await ui.waitFor(() => document.getElementById('phone').dataset.mode === 'RM');
          await save(s, `tall-1180x820-inbox.png`);
        }
      } finally { await s.quit(); }
    }
    // A phone's size: the page in a frame of that viewport, in a window wide enough for the tool bar.
    const s = await openWebKit(driver.url, { width: 600, height: 900 });
    try {
      const url = (await through()) + phone.path(`shot-${skin}-390`, skin);
      await s.get('data:text/html;charset=utf-8,' + encodeURIComponent(
        `<body style="margin:0;background:#888"><iframe id="p" src="${url}" style="border:0;width:390px;height:844px;display:block"></iframe></body>`));
      await s.switchTo().frame(await s.findElement(By.id('p')));
      const ui = phone.webkitUI(s);
      // WebDriver cannot focus a field inside this frame: the name is typed by the page's own means.
      await ui.waitFor(() => document.getElementById('txtName'));
      await ui.eval((name) => { document.getElementById('txtName').value = name; }, `S${++n}`);
      await ui.tap('#btnName');
      await phone.waitReady(ui);
      await ui.waitFor(() => [...document.images].every((i) => i.complete) && document.getElementById('Image1').naturalWidth > 0);
      const size = await ui.eval(() => [innerWidth, innerHeight]);
      if (size[0] !== 390 || size[1] !== 844) { throw new Error(`the frame's viewport is ${size}`); }
      await s.switchTo().defaultContent();
      await save(s, `${skin}-390x844.png`, '390x844+0+0');
    } finally { await s.quit(); }
  }
} finally {
  await driver.stop();
  for (const r of relays) { await r.close(); }
  await server.stop();
}
