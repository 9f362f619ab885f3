// What a pupil does on the browser phone (server/public/phone), written once
// for both drivers: a Playwright page (Chromium) and a selenium-webdriver
// session (WebKitGTK). Keys and soft keys are tapped: Playwright sends touch
// events, WebDriver pointer actions of type "touch".
import { tap as webkitTap, selenium } from './webkit.mjs';

/** The phone's address under a server base (as the teacher hands it out). */
export const path = (room, skin = '') => `phone/?room=${encodeURIComponent(room)}${skin ? '&skin=' + skin : ''}`;

/** An init script ({name, room}): the name kept in the tablet's storage from an earlier lesson. */
export function presetName({ name, room }) {
  localStorage.setItem('kurivo.phone.name' + (room ? ':' + room : ''), name);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The phone at rest: not shaking for a new mail (it moves by 15 px), no banner
// over the screen. A pupil's finger would miss a key of a shaking phone too.
const atRest = () => {
  const body = document.getElementById('body'), banner = document.getElementById('lblMailSend');
  return !body || (body.style.transform === '' && (!banner || banner.hidden));
};

/** A UI of a Playwright page. */
export function chromiumUI(page) {
  return {
    kind: 'chromium',
    page,
    async tap(sel) {
      await page.waitForFunction(atRest, null, { timeout: 20000 });
      await page.tap(sel);
    },
    fill: (sel, text) => page.fill(sel, text),
    eval: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg, timeout = 20000) => page.waitForFunction(fn, arg, { timeout }),
    goto: (url) => page.goto(url),
    screenshot: (file) => page.screenshot({ path: file }),
    async tapInFrame(sel) { await page.frameLocator('#WebBrowser1').locator(sel).first().tap(); },
  };
}

/** A UI of a selenium-webdriver session. */
export function webkitUI(driver) {
  const { By } = selenium();
  const run = (fn, arg) => driver.executeScript(`return (${fn}).apply(null, arguments)`, arg);
  return {
    kind: 'webkit',
    driver,
    async tap(sel) {
      await this.waitFor(atRest);
      await webkitTap(driver, await driver.findElement(By.css(sel)));
    },
    async fill(sel, text) {
      const e = await driver.findElement(By.css(sel));
      await e.clear();
      await e.sendKeys(text);
    },
    eval: run,
    async waitFor(fn, arg, timeout = 20000) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await run(fn, arg);
        if (v) { return v; }
        if (Date.now() > end) { throw new Error(`timed out waiting for ${String(fn).slice(0, 200)}`); }
        await sleep(50);
      }
    },
    goto: (url) => driver.get(url),
    async tapInFrame(sel) {
      await driver.switchTo().frame(await driver.findElement(By.css('#WebBrowser1')));
      try { await webkitTap(driver, await driver.findElement(By.css(sel))); } finally { await driver.switchTo().defaultContent(); }
    },
  };
}

/** The phone drawn and started (a name known), and its link idle. */
export async function waitReady(ui) {
  await ui.waitFor(() => { const p = document.getElementById('phone'); return p && p.dataset.ready === 'true'; }, null, 30000);
  await idle(ui);
}

// The link idle: no request on its way, no mail waiting to go. Read (never driven) from the running
// phone, which the page leaves on the window for measurements.
export const idle = (ui) => ui.waitFor(() => {
  const l = window.kurivoPhone && window.kurivoPhone.link;
  return l && l.request === null && l.waiting.length === 0;
});

export const mode = (ui) => ui.eval(() => document.getElementById('phone').dataset.mode);

async function waitMode(ui, want) {
  await ui.waitFor((m) => document.getElementById('phone').dataset.mode === m, want);
}

/** Answers the name prompt; resolves with the refusal shown, '' when the phone started. */
export async function chooseName(ui, name) {
  await ui.waitFor(() => document.getElementById('txtName'));
  await ui.fill('#txtName', name);
  // The prompt answered goes; a refusal brings a new one.
  await ui.eval(() => { window.kurivoTestNameForm = document.getElementById('pnlName'); });
  await ui.tap('#btnName');
  await ui.waitFor(() => {
    const form = document.getElementById('pnlName');
    return (form && form !== window.kurivoTestNameForm) || document.getElementById('phone').dataset.ready === 'true';
  });
  return ui.eval(() => {
    const why = document.getElementById('lblNameReason');
    return why && !why.hidden ? why.textContent : '';
  });
}

/** A poll as the pupil makes one: the mail key (it polls), then back to the web screen. */
export async function poll(ui) {
  await menu(ui);
  await webScreen(ui);
}

// Keys: the physical keys are buttons named as the desktop form's keys.
const press = async (ui, sel) => { await ui.tap(sel); };
export const mailKey = (ui) => press(ui, '#btnMail');
export const netKey = (ui) => press(ui, '#btnNet');

/** Back to the web screen, as the keys lead there from any mail screen. */
export async function webScreen(ui) {
  for (let i = 0; i < 3; i++) {
    const m = await mode(ui);
    if (m === 'W') { return; }
    await press(ui, m === 'WM' ? '#btnMail' : '#btnNet');
    await ui.waitFor((was) => document.getElementById('phone').dataset.mode !== was, m);
    await idle(ui);
  }
  await waitMode(ui, 'W');
}

async function menu(ui) {
  await webScreen(ui);
  await mailKey(ui);
  await waitMode(ui, 'M');
  await idle(ui);
}

async function pick(ui, index, want) {
  await ui.tap(`#ListBox1 li[data-index="${index}"]`);
  await waitMode(ui, want);
  await idle(ui);
}

/** 新規メール作成, recipient, subject and body typed, the 送信 soft key. */
export async function send(ui, to, subject, body) {
  await menu(ui);
  await pick(ui, 2, 'NM');
  await ui.fill('#txtAddress', to);
  await ui.fill('#txtNewSubject', subject);
  await ui.fill('#txtNewBody', body);
  await press(ui, '[data-soft=left]');
  await waitMode(ui, 'M');
  await idle(ui);
  await webScreen(ui);
}

/** The inbox's entries, newest first, as the pupil opens it; then back to the web screen. */
export async function inbox(ui) {
  await menu(ui);
  await pick(ui, 0, 'RM');
  const entries = await ui.eval(() => [...document.querySelectorAll('#ListBox1 li[data-index]')].map((li) => li.textContent));
  await webScreen(ui);
  return entries;
}

/** The mail at list position `index` of the inbox opened in the viewer: its sender line and body. */
export async function readMail(ui, index) {
  await menu(ui);
  await pick(ui, 0, 'RM');
  await ui.tap(`#ListBox1 li[data-index="${index}"]`);
  const shown = await ui.eval(() => ({
    sender: document.getElementById('lblMailAddress').textContent,
    body: document.getElementById('txtNewBody').value,
  }));
  await webScreen(ui);
  return shown;
}

/** The URL panel: the net key opens it, the address typed, the net key loads it. */
export async function open(ui, url) {
  await webScreen(ui);
  await netKey(ui);
  await waitMode(ui, 'WM');
  await ui.fill('#txtURL', url);
  await netKey(ui);
  await waitMode(ui, 'W');
  await ui.waitFor((u) => {
    try { const d = document.getElementById('WebBrowser1').contentDocument; return d && d.readyState === 'complete' && d.location.href === u; } catch { return false; }
  }, url);
}

/** The phone's own record of what it holds (its boxes), from the page's phone object. */
export const boxes = (ui) => ui.eval(() => {
  const p = window.kurivoPhone;
  const list = (box) => { const out = []; for (let i = 0; i < box.count; i++) { const m = box.at ? box.at(i) : box.slots[i]; out.push({ address: m.address, subject: m.subject, body: m.body }); } return out; };
  return { received: list(p.recv), sent: list(p.sent), held: p.held === true, mode: document.getElementById('phone').dataset.mode,
           service: document.getElementById('phone').dataset.service };
});
