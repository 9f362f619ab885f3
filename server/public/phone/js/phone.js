// The browser phone: the desktop phone's screens, keys and mail, drawn from
// the skins' artwork and run in the pupil's browser. Every key goes through
// the same screen-mode machine ("W" web, "WM" URL entry, "M" mail menu, "RM"
// inbox, "SM" outbox, "NM" composer) as on the desktop.
import { parseAnswer, findLink, sentDateText } from './answer.js';
import { MailBox, positionAfterRemoval } from './mailbox.js';
import { MultiTap, KANA, ADDRESS, keypad } from './multitap.js';
import { WebmailLink } from './link.js';
import * as cp932 from '../gen/cp932.js';

const POLL_MS = 20000;
const SHAKE_MS = 30;
const BANNER_MS = 1000;
const PAUSE_MS = 1200; // a pause settles the character on offer
const NAME_KEY = 'kurivo.phone.name';

const room = document.body.dataset.room || '';
const roomQuery = room === '' ? '' : `?room=${encodeURIComponent(room)}`;
const serverRoot = new URL('../', location.href);
const homeStart = new URL('index.php' + roomQuery, serverRoot).href;
const webmailURL = new URL('webmail/webmail.php' + roomQuery, serverRoot).href;

let T = {};
let PAD = null; // the number keys' characters
const t = (id, ...args) => {
  let s = T[id] ?? id;
  args.forEach((a, i) => { s = s.split(`%${i + 1}`).join(String(a)); });
  return s;
};

const el = (tag, props = {}, ...children) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'style') Object.assign(e.style, v);
    else if (k === 'dataset') Object.assign(e.dataset, v);
    else if (k in e && typeof v !== 'string') e[k] = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
};

const px = (n) => `${n}px`;
const place = (e, c) => Object.assign(e.style, { left: px(c.x), top: px(c.y), width: px(c.w), height: px(c.h) });

// The names screen readers and tests know the phone's keys by.
const KEY_NAMES = {
  btnUp: ['up', '上（削除）'], btnCenter: ['center', '表示'], btnDown: ['down', '下'], btnLeft: ['left', '戻る（←）'],
  btnRight: ['right', '進む（→）'], btnMail: ['mail', 'メール'], btnNet: ['net', 'i-net'], btnEnd: ['end', '終了'],
  btnCall: ['call', '通話'], btnStar: ['*', '*'], btnSharp: ['#', '#'],
};
for (let d = 0; d <= 9; d++) KEY_NAMES[`btn${d}`] = [String(d), String(d)];

class Phone {
  constructor(skin, name) {
    this.skin = skin;
    this.name = name;
    this.mode = 'W';
    this.homeURL = homeStart;
    this.mailLink = '';
    this.recv = new MailBox();
    this.sent = new MailBox();
    this.addresses = [];
    this.unanswered = new Map(); // mail id => serial in the outbox
    this.putBack = new Set();
    this.shakeTicks = 0;
    this.sendTicks = 0;
    this.sendAnswered = false;
    this.sendHeld = false;
    this.shakeTimer = null;
    this.bannerTimer = null;
    this.held = false;
    this.renaming = false; // the server took the name: a new one is being asked for
    this.onNameLost = () => {};
    this.ended = false;
    this.webHistory = [];
    this.webIndex = -1;
    this.pendingNav = null; // 'back', 'forward' or 'replace' while a move of ours loads
    this.tap = new MultiTap(PAD);
    this.tapField = null;
    this.tapPause = null;
    this.lastField = null;
  }

  // ---- drawing ----

  build(layout) {
    this.layout = layout;
    const c = Object.fromEntries(layout.controls.map((x) => [x.name, x]));
    this.c = c;
    const stage = document.getElementById('stage');
    stage.textContent = '';
    const phone = el('div', { id: 'phone', dataset: { skin: this.skin, mode: this.mode, service: 'in' }, role: 'application',
      'aria-label': '携帯電話' });
    phone.style.width = px(layout.width);
    phone.style.height = px(layout.height);
    const body = el('div', { id: 'body' });
    phone.append(body);
    this.phoneEl = phone;
    this.bodyEl = body;

    const img1 = c.Image1;
    this.skinImg = el('img', { id: 'Image1', class: 'skin', alt: '', draggable: false });
    place(this.skinImg, img1);
    body.append(this.skinImg);
    const bar = c.Image2;
    this.barImg = el('img', { id: 'Image2', class: 'bar', alt: '', draggable: false });
    place(this.barImg, bar);
    body.append(this.barImg);
    this.pictures = [[this.skinImg, img1.picture, img1.sharpPicture], [this.barImg, bar.picture, bar.sharpPicture]];

    // The status bar's marks: 圏外 over the antenna bars, the envelope, 未送信 and the clock.
    const mark = (id, dx, dy, w, h, text, label) => {
      const m = el('div', { id, class: 'mark', role: 'img', 'aria-label': label }, text);
      place(m, { x: bar.x + dx, y: bar.y + dy, w, h });
      m.hidden = true;
      body.append(m);
      return m;
    };
    this.lblSignal = mark('lblSignal', 21, 5, 38, 28, t('signalOut'), '電波');
    this.lblNewMail = mark('lblNewMail', 70, 8, 30, 22, '', '新着メール');
    this.lblNewMail.innerHTML = '<svg width="28" height="22" viewBox="0 0 28 22" aria-hidden="true"><rect x="1.5" y="3.5" width="25" height="15" rx="1.5" fill="#fff" stroke="rgb(44,50,64)" stroke-width="1.6"/><polyline points="1.5,3.5 14,12 26.5,3.5" fill="none" stroke="rgb(44,50,64)" stroke-width="1.6" stroke-linejoin="round"/></svg>';
    this.lblUnsent = mark('lblUnsent', 104, 8, 50, 22, t('unsentBadge'), t('unsentBadge'));
    this.lblClock = mark('lblClock', 160, 5, 62, 28, '', '時刻');
    this.lblClock.hidden = false;
    const clock = () => {
      const now = new Date();
      this.lblClock.textContent = `${now.getHours()}:${String(now.getMinutes()).padStart(2, '0')}`;
      setTimeout(clock, 60000 - (now.getSeconds() * 1000 + now.getMilliseconds()) + 20);
    };
    clock();

    // The phone screen: pnlURL's rectangle, which never moves.
    const scr = c.pnlURL;
    const screen = el('div', { id: 'screen' });
    place(screen, scr);
    body.append(screen);
    this.screen = screen;

    const frame = el('iframe', { id: 'WebBrowser1', title: 'Webページ', name: 'WebBrowser1' });
    frame.style.width = px(scr.w);
    frame.style.height = px(scr.h);
    screen.append(frame);
    this.frame = frame;

    this.buildURLPanel(c);
    this.buildMailPanel(c);

    // The keys: transparent over the picture, which draws them.
    for (const k of layout.controls) {
      if (k.class !== 'TPhoneKey') continue;
      const [key, fallback] = KEY_NAMES[k.name] || [k.name, k.caption || k.name];
      const id = k.name[0].toUpperCase() + k.name.slice(1);
      const b = el('button', { id: k.name, class: 'key', type: 'button', 'aria-label': T[`a11yName${id}`] ?? fallback, dataset: { key } });
      if (T[`a11yAbout${id}`]) b.setAttribute('aria-description', T[`a11yAbout${id}`]);
      place(b, k);
      // The picture draws the caption.
      body.append(b);
      this.bindPress(b, () => this.key(key));
    }
    // The desktop phone's accessible names and descriptions, where it has them.
    for (const k of layout.controls) {
      const e = phone.querySelector(`[id="${k.name === 'ComboBoxMail' ? 'txtAddress' : k.name}"]`);
      if (!e) continue;
      const id = k.name[0].toUpperCase() + k.name.slice(1);
      if (T[`a11yName${id}`]) e.setAttribute('aria-label', T[`a11yName${id}`]);
      if (T[`a11yAbout${id}`]) e.setAttribute('aria-description', T[`a11yAbout${id}`]);
    }
    stage.append(phone);
    this.fit();
    addEventListener('resize', () => this.fit());
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener?.('change', () => this.fit());
  }

  fit() {
    const W = this.layout.width, H = this.layout.height;
    const vw = innerWidth, vh = innerHeight;
    const s = Math.min(vw / W, vh / H);
    this.scale = s;
    this.phoneEl.style.transform = `translate(${(vw - W * s) / 2}px, ${(vh - H * s) / 2}px) scale(${s})`;
    // The sharp pictures where a layout pixel covers more than one device pixel.
    const sharp = s * devicePixelRatio > 1;
    for (const [img, one, two] of this.pictures) {
      const want = new URL('../' + (sharp ? two : one), import.meta.url).href;
      if (img.src !== want) img.src = want;
    }
  }

  label(c, id = c.name) {
    const e = el('div', { id, class: 'lbl' + (c.align === 'center' ? ' center' : '') });
    place(e, c);
    this.font(e, c);
    if (c.color) e.style.background = c.color;
    if (c.fontColor) e.style.color = c.fontColor;
    e.textContent = c.caption;
    return e;
  }

  font(e, c) {
    e.style.fontSize = px(c.fontPx);
    e.style.fontWeight = c.bold ? 'bold' : 'normal';
  }

  buildURLPanel(c) {
    const p = el('div', { id: 'pnlURL', class: 'panel', dataset: { screen: 'url' }, role: 'region', 'aria-label': this.c.lblURL.caption });
    place(p, { x: 0, y: 0, w: c.pnlURL.w, h: c.pnlURL.h });
    p.style.background = c.pnlURL.color;
    p.append(this.label(c.lblURL));
    const txt = el('textarea', { id: 'txtURL', class: 'field', 'aria-label': this.c.lblURL.caption, spellcheck: false,
      autocapitalize: 'off', autocomplete: 'off', inputmode: 'url' });
    place(txt, c.txtURL);
    this.font(txt, c.txtURL);
    txt.style.wordBreak = 'break-all';
    p.append(txt);
    const btn = el('button', { id: 'btnURL', type: 'button' }, c.btnURL.caption);
    place(btn, c.btnURL);
    this.font(btn, c.btnURL);
    p.append(btn);
    p.append(this.label(c.lblURL2));
    const cap = el('div', { id: 'lblPageCaption', class: 'lbl' }, t('pageCaption'));
    place(cap, { x: 13, y: 268, w: 252, h: 24 });
    const host = el('div', { id: 'lblPageHost', class: 'lbl' });
    place(host, { x: 13, y: 294, w: 252, h: 28 });
    const addr = el('div', { id: 'lblPageAddress', class: 'lbl' });
    place(addr, { x: 13, y: 324, w: 252, h: 62 });
    p.append(cap, host, addr);
    p.hidden = true;
    this.screen.append(p);
    Object.assign(this, { pnlURL: p, txtURL: txt, btnURL: btn, lblPageHost: host, lblPageAddress: addr });
    this.bindPress(btn, () => this.netKey());
    txt.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) { e.preventDefault(); this.guard(() => this.netKey()); }
    });
    this.watchField(txt, ADDRESS);
  }

  buildMailPanel(c) {
    const pm = c.pnlMail;
    const p = el('div', { id: 'pnlMail', class: 'panel', dataset: { screen: 'mail' }, role: 'region', 'aria-label': 'メール' });
    place(p, { x: 0, y: 0, w: pm.w, h: pm.h });
    p.style.background = pm.color;
    // Labels and pictures first, in the layout's order; the windowed controls lie above them.
    const labels = {};
    for (const k of this.layout.controls) {
      if (k.parent !== 'pnlMail' || k.class !== 'TLabel') continue;
      labels[k.name] = this.label(k);
      p.append(labels[k.name]);
    }
    Object.assign(this, labels);
    for (const k of ['lblButtonLeft', 'lblButtonRight', 'lblButtonUp', 'lblButtonCenter']) {
      const b = labels[k];
      b.classList.add('soft');
      b.setAttribute('role', 'button');
      b.dataset.soft = { lblButtonLeft: 'left', lblButtonRight: 'right', lblButtonUp: 'up', lblButtonCenter: 'center' }[k];
      this.bindPress(b, () => {
        if (k === 'lblButtonLeft') this.mailKey();
        else if (k === 'lblButtonRight') this.netKey();
        else if (k === 'lblButtonUp') this.deleteMail();
        else this.openMailLink();
      });
    }
    this.softLook = {
      big: { h: c.lblButtonLeft.h, fontPx: c.lblButtonLeft.fontPx, bold: c.lblButtonLeft.bold },
      small: { h: c.lblButtonCenter.h, fontPx: c.lblButtonCenter.fontPx, bold: c.lblButtonCenter.bold },
    };
    this.lblMailSend.setAttribute('role', 'status');
    this.lblMailSend.style.zIndex = 3;

    const list = el('ul', { id: 'ListBox1', role: 'listbox', tabindex: 0, 'aria-label': 'メール' });
    place(list, c.ListBox1);
    this.font(list, c.ListBox1);
    p.append(list);
    this.ListBox1 = list;
    // Across an empty box's list, so the pupil reads that the box is empty; no entry of it.
    const none = el('div', { id: 'lblNoMail', class: 'lbl center', role: 'status' }, t('boxEmpty'));
    place(none, c.ListBox1);
    none.hidden = true;
    p.append(none);
    this.lblNoMail = none;
    this.listEntries = []; // [{text, serial}]
    this.itemIndex = -1;
    list.addEventListener('click', (e) => {
      const li = e.target.closest('li[data-index]');
      if (!li || this.held) return;
      this.pick(Number(li.dataset.index));
    });
    list.addEventListener('keydown', (e) => {
      if (this.held) return;
      const n = this.listEntries.length;
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        if (n === 0) return;
        const i = this.itemIndex < 0 ? 0 : Math.max(0, Math.min(n - 1, this.itemIndex + (e.key === 'ArrowDown' ? 1 : -1)));
        if (i !== this.itemIndex) this.pick(i);
      } else if (e.key === 'Enter') {
        e.preventDefault();
        if (n > 0) this.pick(this.itemIndex < 0 ? 0 : this.itemIndex);
      }
    });

    // The recipient: an editable drop-down of the class address list.
    const combo = el('div', { id: 'ComboBoxMail' });
    place(combo, c.ComboBoxMail);
    this.font(combo, c.ComboBoxMail);
    const input = el('input', { id: 'txtAddress', type: 'text', 'aria-label': c.lblNewAddress.caption, autocomplete: 'off',
      autocapitalize: 'off', spellcheck: false, role: 'combobox', 'aria-expanded': 'false', 'aria-controls': 'addressList' });
    const drop = el('button', { id: 'btnAddressList', type: 'button', 'aria-label': 'アドレスの一覧', tabindex: -1 }, '▼');
    combo.append(input, drop);
    p.append(combo);
    const dropList = el('ul', { id: 'addressList', role: 'listbox', 'aria-label': 'アドレスの一覧' });
    dropList.style.left = px(c.ComboBoxMail.x);
    dropList.style.top = px(c.ComboBoxMail.y + c.ComboBoxMail.h);
    dropList.style.width = px(c.ComboBoxMail.w);
    this.font(dropList, c.ComboBoxMail);
    dropList.hidden = true;
    p.append(dropList);
    this.txtAddress = input;
    this.addressList = dropList;
    this.bindPress(drop, () => this.toggleAddressList());
    dropList.addEventListener('click', (e) => {
      const li = e.target.closest('li');
      if (!li) return;
      input.value = li.dataset.address;
      this.closeAddressList();
      this.showLostChars();
    });
    this.watchField(input, ADDRESS);

    const subject = el('input', { id: 'txtNewSubject', class: 'field', type: 'text', 'aria-label': c.lblNewSubject.caption, autocomplete: 'off' });
    place(subject, c.txtNewSubject);
    this.font(subject, c.txtNewSubject);
    p.append(subject);
    this.txtNewSubject = subject;
    this.watchField(subject, KANA);
    const body = el('textarea', { id: 'txtNewBody', class: 'field', 'aria-label': t('composerBody'), autocomplete: 'off' });
    place(body, c.txtNewBody);
    this.font(body, c.txtNewBody);
    p.append(body);
    this.txtNewBody = body;
    this.watchField(body, KANA);
    const lost = el('div', { id: 'lblLostChars', class: 'lbl', role: 'status', 'aria-label': t('lostCharsName') });
    place(lost, { x: c.txtNewBody.x, y: c.txtNewBody.y + c.txtNewBody.h - 20, w: c.txtNewBody.w, h: 20 });
    lost.hidden = true;
    p.append(lost);
    this.lblLostChars = lost;
    for (const f of [input, subject, body]) f.addEventListener('input', () => this.showLostChars());

    p.hidden = true;
    this.screen.append(p);
    this.pnlMail = p;
    p.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !this.held) {
        if (!this.addressList.hidden) { this.closeAddressList(); return; }
        e.preventDefault();
        this.guard(() => this.netKey());
      }
    });
    for (const k of ['lblMailAddress', 'lblNewBody', 'txtNewBody', 'lblNewAddress', 'lblNewSubject', 'txtNewSubject',
      'lblButtonLeft', 'lblButtonUp', 'lblButtonCenter', 'lblMailSend']) this.elOf(k).hidden = true;
    this.comboEl = combo;
    combo.hidden = true;
  }

  elOf(name) { return name === 'ComboBoxMail' ? this.comboEl : this[name]; }

  // One press of a key or soft key, by touch, pen or mouse: the key shows
  // pressed while held and acts on the click that follows, so that the
  // screen it draws never takes that click for itself.
  bindPress(e, action) {
    e.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0) return;
      e.classList.add('down');
      // A key leaves the focus where the pupil is typing.
      if (e.classList.contains('key') || e.classList.contains('soft')) ev.preventDefault();
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) e.addEventListener(type, () => e.classList.remove('down'));
    e.addEventListener('click', (ev) => {
      ev.preventDefault();
      this.press(action);
    });
    e.addEventListener('contextmenu', (ev) => ev.preventDefault());
  }

  press(action) {
    if (this.held || this.ended || this.renaming) return;
    this.requestFullscreen();
    this.guard(action);
  }

  requestFullscreen() {
    // A tablet shows the phone on the whole screen, from the first key on.
    if (this.triedFullscreen || !matchMedia('(pointer: coarse)').matches) return;
    this.triedFullscreen = true;
    const d = document.documentElement;
    (d.requestFullscreen || d.webkitRequestFullscreen)?.call(d)?.catch?.(() => {});
  }

  // No failure of a key's routine ends the phone: the pupil is told on the phone.
  guard(action) {
    try {
      action();
    } catch (e) {
      console.error(e);
      this.dialog({ title: t('noticeTitle'), message: String(e && e.message ? e.message : e), accept: t('dialogClose') });
    }
  }

  // ---- arrangements ----

  webArrangement() {
    this.pnlURL.hidden = true;
    this.pnlMail.hidden = true;
    this.frame.style.visibility = 'visible';
    this.frame.removeAttribute('tabindex');
    this.closeAddressList();
  }

  // Out of sight, still loading: the page and its history stay.
  parkFrame() {
    this.frame.style.visibility = 'hidden';
    this.frame.setAttribute('tabindex', '-1');
  }

  urlArrangement() {
    this.pnlURL.hidden = false;
    this.pnlMail.hidden = true;
    this.parkFrame();
    this.showPageAddress();
  }

  mailArrangement() {
    this.pnlURL.hidden = true;
    this.pnlMail.hidden = false;
    this.parkFrame();
  }

  setMode(m) {
    this.mode = m;
    this.phoneEl.dataset.mode = m;
    queueMicrotask(() => this.focusScreen());
  }

  focusScreen() {
    if (this.held || this.ended || this.currentDialog()) return;
    if (!this.pnlURL.hidden) {
      this.txtURL.focus({ preventScroll: true });
    } else if (!this.pnlMail.hidden) {
      if (!this.ListBox1.hidden) this.ListBox1.focus({ preventScroll: true });
    }
  }

  // ---- keys ----

  key(k) {
    if (/^[0-9*#]$/.test(k)) { this.padKey(k); return; }
    this.settleTap();
    switch (k) {
      case 'mail': this.mailKey(); break;
      case 'net': this.netKey(); break;
      case 'center': this.openMailLink(); break;
      case 'up': this.deleteMail(); break;
      case 'left': this.back(); break;
      case 'right': this.forward(); break;
      case 'down': break;
      case 'end': this.endKey(); break;
      case 'call': this.dialog({ title: t('callTitle'), message: t('callMessage'), accept: t('dialogClose') }); break;
      default: break;
    }
  }

  netKey() {
    this.settleTap();
    this.lblButtonUp.hidden = true;
    this.lblButtonCenter.hidden = true;
    if (this.mode === 'M') {
      this.webArrangement();
      this.setMode('W');
    } else if (this.mode === 'W') {
      this.urlArrangement();
      this.txtURL.value = this.homeURL;
      this.setMode('WM');
      this.txtURL.select();
    } else if (this.mode === 'WM') {
      // Another program's address stays on the panel, which says why; pressed
      // again with that said, the key leaves for the page on display.
      const refusedBefore = this.currentDialog()?.dataset.kind === 'url';
      const typed = cp932.roundTrip(this.txtURL.value);
      if (!isWebAddress(typed)) {
        if (!refusedBefore) {
          this.dialog({ kind: 'url', title: t('urlRefusedTitle'), message: t('urlRefusedMessage'), accept: t('dialogClose') });
          return;
        }
        this.closeDialogs();
        this.webArrangement();
        this.setMode('W');
        return;
      }
      this.webArrangement();
      // Taken as typed: no trimming.
      this.homeURL = typed;
      this.navigate(this.homeURL);
      this.setMode('W');
    } else {
      this.setMode('M');
      this.txtAddress.value = '';
      this.showMailMenu();
    }
  }

  mailKey() {
    this.settleTap();
    this.mailArrangement();
    if (this.mode === 'W' || this.mode === 'WM') {
      this.setMode('M');
      this.pollWebMail();
      this.showMailMenu();
    } else if (this.mode === 'RM') {
      const mail = this.selectedMail(this.recv);
      this.showComposer();
      this.txtNewSubject.value = t('replyPrefix') + mail.subject;
      this.setMode('NM');
      this.txtAddress.value = mail.address;
      this.showLostChars();
    } else if (this.mode === 'SM') {
      const mail = this.selectedMail(this.sent);
      this.txtNewSubject.value = mail.subject;
      this.showComposer();
      this.setMode('NM');
      this.txtAddress.value = mail.address;
      this.showLostChars();
    } else if (this.mode === 'NM') {
      this.sendWebMail();
      this.showMailMenu();
      this.setMode('M');
    }
  }

  openMailLink() {
    this.settleTap();
    this.webArrangement();
    this.navigate(this.mailLink);
    this.setMode('W');
  }

  pick(index) {
    this.settleTap();
    this.selectEntry(index);
    if (this.mode === 'M') {
      if (index < 0) return;
      // Every pick exchanges with the webmail page first: a send of the mail
      // in the composer when it has a recipient, else a poll.
      this.sendWebMail();
      if (index === 0) {
        this.showInbox();
        this.setMode('RM');
        this.listNewestFirst(this.recv);
      } else if (index === 1) {
        this.showOutbox();
        this.setMode('SM');
        this.listNewestFirst(this.sent);
      } else if (index === 2) {
        this.txtNewSubject.value = '';
        this.txtNewBody.value = '';
        this.showComposer();
        this.setMode('NM');
        this.txtAddress.focus({ preventScroll: true });
      }
    } else if (this.mode === 'RM') {
      this.showMail(this.recv);
    } else if (this.mode === 'SM') {
      this.showMail(this.sent);
    }
  }

  // ---- mail screens ----

  placeMailPanel(prefix) {
    this.pnlMail.hidden = false;
    this.lblMailTitle.textContent = prefix + this.name;
    this.lblLostChars.hidden = true;
    this.closeAddressList();
    if (!this.bannerTimer) this.lblMailSend.hidden = true;
  }

  show(names, shown) { for (const n of names) this.elOf(n).hidden = !shown; }

  showMailMenu() {
    this.placeMailPanel(t(this.skin === 'tall' ? 'mailMenuTitleTall' : 'mailMenuTitleCompact'));
    this.fillEntries([t('mailMenuInbox'), t('mailMenuOutbox'), t('mailMenuNew')].map((text) => ({ text, serial: 0 })), false);
    this.ListBox1.hidden = false;
    this.ListBox1.dataset.box = 'menu';
    this.show(['lblMailAddress', 'lblNewBody', 'txtNewBody', 'lblNewAddress', 'ComboBoxMail', 'lblNewSubject',
      'txtNewSubject', 'lblButtonLeft', 'lblButtonUp', 'lblButtonCenter'], false);
  }

  showInbox() {
    this.placeMailPanel(t('inboxTitle'));
    // The new mail is on display: the envelope has done its work.
    this.lblNewMail.hidden = true;
    this.lblMailAddress.textContent = t('boxFrom');
    this.lblNewBody.textContent = t('boxDate');
    this.ListBox1.dataset.box = 'inbox';
    this.show(['lblMailAddress', 'lblNewBody', 'txtNewBody'], true);
    this.show(['lblNewAddress', 'ComboBoxMail', 'lblNewSubject', 'txtNewSubject', 'lblButtonCenter'], false);
    this.txtNewBody.readOnly = true;
    if (this.recv.count > 0) {
      this.lblButtonLeft.textContent = t('softReply');
      this.lblButtonLeft.hidden = false;
      this.lblButtonUp.textContent = t('softDelete');
      this.takeLook(this.lblButtonUp, 'big');
      this.lblButtonUp.hidden = false;
    } else {
      this.lblButtonLeft.hidden = true;
      this.lblButtonUp.hidden = true;
    }
  }

  showOutbox() {
    this.placeMailPanel(t('outboxTitle'));
    this.lblMailAddress.textContent = t('boxTo');
    this.lblNewBody.textContent = t('boxDate');
    this.ListBox1.dataset.box = 'outbox';
    this.show(['lblMailAddress', 'lblNewBody', 'txtNewBody'], true);
    this.show(['lblNewAddress', 'ComboBoxMail', 'lblNewSubject', 'txtNewSubject', 'lblButtonUp', 'lblButtonCenter'], false);
    this.txtNewBody.readOnly = true;
    if (this.sent.count > 0) {
      this.lblButtonLeft.textContent = t('softReedit');
      this.lblButtonLeft.hidden = false;
      this.lblButtonUp.textContent = t('softDelete');
    } else {
      this.lblButtonLeft.hidden = true;
    }
  }

  showComposer() {
    this.placeMailPanel(t('composerTitle'));
    this.ListBox1.hidden = true;
    this.lblNoMail.hidden = true;
    this.lblMailAddress.hidden = true;
    this.lblNewBody.textContent = t('composerBody');
    this.show(['lblNewBody', 'txtNewBody', 'lblNewAddress', 'ComboBoxMail', 'lblNewSubject', 'txtNewSubject'], true);
    this.txtNewBody.readOnly = false;
    this.lblButtonLeft.textContent = t('softSend');
    this.lblButtonLeft.hidden = false;
    this.lblButtonUp.hidden = true;
    this.lblButtonCenter.hidden = true;
    this.showLostChars();
  }

  takeLook(label, look) {
    const l = this.softLook[look];
    label.style.height = px(l.h);
    label.style.fontSize = px(l.fontPx);
    label.style.fontWeight = l.bold ? 'bold' : 'normal';
  }

  showLostChars() {
    if (this.txtNewSubject.hidden) { this.lblLostChars.hidden = true; return; }
    const lost = [];
    for (const f of [this.txtAddress, this.txtNewSubject, this.txtNewBody]) {
      for (const ch of cp932.unsendable(f.value)) if (!lost.includes(ch)) lost.push(ch);
    }
    this.lblLostChars.textContent = t('lostChars', lost.join(' '));
    this.lblLostChars.hidden = lost.length === 0;
  }

  fillEntries(entries, isBox) {
    this.listEntries = entries;
    this.itemIndex = -1;
    const list = this.ListBox1;
    list.textContent = '';
    const frag = document.createDocumentFragment();
    entries.forEach((e, i) => {
      const li = el('li', { role: 'option', 'aria-selected': 'false', id: `mail-row-${i}`, dataset: { index: String(i) } }, e.text);
      if (isBox) li.dataset.serial = String(e.serial);
      frag.append(li);
    });
    list.append(frag);
    this.lblNoMail.hidden = !(isBox && entries.length === 0);
    list.removeAttribute('aria-activedescendant');
  }

  fillList(box) {
    const outbox = box === this.sent;
    this.fillEntries(box.newestFirst().map(({ serial, mail }) => ({
      serial,
      text: (outbox && this.waitsToGo(serial) ? t('unsentMark') : '') + mail.subject,
    })), true);
  }

  selectEntry(i) {
    const rows = this.ListBox1.querySelectorAll('li[data-index]');
    if (this.itemIndex >= 0 && rows[this.itemIndex]) rows[this.itemIndex].setAttribute('aria-selected', 'false');
    this.itemIndex = i;
    if (i >= 0 && rows[i]) {
      rows[i].setAttribute('aria-selected', 'true');
      this.ListBox1.setAttribute('aria-activedescendant', rows[i].id);
      rows[i].scrollIntoView({ block: 'nearest' });
    }
  }

  selectedSerial() {
    const e = this.listEntries[this.itemIndex];
    return e ? e.serial : 0;
  }

  // The mail the selected entry names, though the list may lag the box.
  selectedMail(box) {
    const i = box.indexOfSerial(this.selectedSerial());
    return i < 0 ? { address: '', date: '', subject: '', body: '' } : box.at(i);
  }

  listNewestFirst(box) {
    this.fillList(box);
    if (this.listEntries.length > 0) {
      this.selectEntry(0);
      this.showMail(box);
    }
  }

  showMail(box) {
    const mail = this.selectedMail(box);
    this.lblMailAddress.textContent = (box === this.recv ? t('viewerFrom') : t('viewerTo')) + mail.address;
    this.lblNewBody.textContent = t('viewerDate') + mail.date;
    this.txtNewBody.value = mail.body;
    this.findMailLink();
  }

  findMailLink() {
    this.lblButtonUp.hidden = false;
    const link = findLink(this.txtNewBody.value);
    if (link === null) {
      // One tall "削除" key; the link of an earlier mail stays available.
      this.takeLook(this.lblButtonUp, 'big');
      this.lblButtonCenter.hidden = true;
      return;
    }
    this.mailLink = link;
    this.takeLook(this.lblButtonUp, 'small');
    this.lblButtonCenter.hidden = false;
  }

  deleteMail() {
    const position = this.itemIndex;
    if (position < 0) return;
    const box = this.mode === 'RM' ? this.recv : this.mode === 'SM' ? this.sent : null;
    if (!box) { this.findMailLink(); return; }
    const index = box.indexOfSerial(this.selectedSerial());
    if (index < 0) return;
    box.remove(index);
    this.fillList(box);
    if (box.count === 0) {
      this.lblMailAddress.textContent = box === this.recv ? t('boxFrom') : t('viewerTo');
      this.lblNewBody.textContent = t('viewerDate');
      this.txtNewBody.value = '';
      this.show(['lblButtonLeft', 'lblButtonUp', 'lblButtonCenter'], false);
      return;
    }
    this.selectEntry(positionAfterRemoval(box.count - index, box.count));
    this.showMail(box);
  }

  // ---- the recipient's drop-down ----

  setAddressList(addresses) {
    if (addresses.length === this.addresses.length && addresses.every((a, i) => a === this.addresses[i])) return;
    this.addresses = addresses;
    if (!this.addressList.hidden) this.drawAddressList();
  }

  drawAddressList() {
    const list = this.addressList;
    list.textContent = '';
    this.addresses.forEach((a, i) => {
      list.append(el('li', { role: 'option', id: `address-${i}`, dataset: { address: a }, 'aria-selected': String(a === this.txtAddress.value) }, a));
    });
  }

  toggleAddressList() {
    if (!this.addressList.hidden) { this.closeAddressList(); return; }
    this.drawAddressList();
    this.addressList.hidden = false;
    this.txtAddress.setAttribute('aria-expanded', 'true');
  }

  closeAddressList() {
    if (!this.addressList) return;
    this.addressList.hidden = true;
    this.txtAddress.setAttribute('aria-expanded', 'false');
  }

  // ---- mail exchange ----

  startLink() {
    const link = new WebmailLink({
      fetchPage,
      roundTrip: cp932.roundTrip,
      t,
      newId: () => (crypto.randomUUID ? crypto.randomUUID() : fallbackId()),
    });
    this.link = link;
    link.setPhone(this.name, webmailURL);
    link.onAnswer = (page, kind) => {
      this.readAnswer(page, kind);
      timeAnswer();
    };
    link.onService = (inService) => {
      this.lblSignal.hidden = inService;
      this.phoneEl.dataset.service = inService ? 'in' : 'out';
    };
    link.onSendSubmitted = () => this.sendSubmitted();
    link.onSendAnswered = (mail) => this.sendAnsweredMail(mail);
    link.onSendPutBack = (mail) => this.sendPutBackMail(mail);
    link.onIdle = () => { this.phoneEl.dataset.busy = 'false'; };
    link.start(webmailURL);
    this.pollTimer = setInterval(() => { if (!this.ended && !this.renaming) { link.setPhone(this.name, webmailURL); link.poll(); } }, POLL_MS);
  }

  pollWebMail() {
    this.tellPupilOnce();
    this.link.setPhone(this.name, webmailURL);
    this.link.poll();
  }

  sendWebMail() {
    const recipient = this.txtAddress.value;
    if (recipient === '') { this.pollWebMail(); return; }
    // The mail leaves the composer for the link's queue; the outbox has it
    // from now on, marked as waiting until the server has answered it.
    const subject = this.txtNewSubject.value, body = this.txtNewBody.value;
    this.txtAddress.value = '';
    this.txtNewSubject.value = '';
    this.txtNewBody.value = '';
    const serial = this.sent.append({ address: cp932.roundTrip(recipient), date: sentDateText(new Date()),
      subject: cp932.roundTrip(subject), body: cp932.roundTrip(body) });
    this.link.setPhone(this.name, webmailURL);
    const id = this.link.send(recipient, subject, body);
    // The send may already have been answered (never before this point).
    if (!this.answeredIds?.has(id)) this.unanswered.set(id, serial);
    this.showUnsent();
    if (this.link.waiting.length > 0) {
      this.tellPupilOnce();
      if (!this.link.inService) {
        this.lblMailSend.textContent = t('bannerWaiting', this.link.waiting.length);
        this.lblMailSend.hidden = false;
      }
    }
  }

  waitsToGo(serial) {
    for (const s of this.unanswered.values()) if (s === serial) return true;
    return false;
  }

  showUnsent() {
    // A mail on its first way out is not yet waiting; one queued behind
    // another, or one whose answer was lost, is.
    this.lblUnsent.hidden = !(this.link.waiting.length > 0 || this.putBack.size > 0);
  }

  sendSubmitted() {
    this.showUnsent();
    this.sendAnswered = false;
    this.sendHeld = false;
    this.sendTicks = 0;
    this.lblMailSend.textContent = t('bannerSending');
    this.lblMailSend.hidden = false;
    clearInterval(this.bannerTimer);
    this.bannerTimer = setInterval(() => this.bannerTick(), BANNER_MS);
  }

  sendAnsweredMail(mail) {
    const serial = this.unanswered.get(mail.id);
    this.unanswered.delete(mail.id);
    this.putBack.delete(mail.id);
    this.showUnsent();
    // An open outbox shows the mail as sent from now on.
    if (this.mode === 'SM' && serial !== undefined) {
      const i = this.listEntries.findIndex((e) => e.serial === serial);
      const at = this.sent.indexOfSerial(serial);
      if (i >= 0 && at >= 0) {
        this.listEntries[i].text = this.sent.at(at).subject;
        const row = this.ListBox1.querySelector(`li[data-index="${i}"]`);
        if (row) row.textContent = this.sent.at(at).subject;
      }
    }
    this.sendAnswered = true;
    if (this.sendHeld && this.bannerTimer) {
      this.lblMailSend.textContent = t('bannerSent');
      this.sendTicks = 2;
    }
    this.sendHeld = false;
  }

  sendPutBackMail(mail) {
    this.putBack.add(mail.id);
    this.showUnsent();
    clearInterval(this.bannerTimer);
    this.bannerTimer = null;
    this.lblMailSend.textContent = t('bannerWaiting', this.link.waiting.length);
    this.lblMailSend.hidden = false;
  }

  bannerTick() {
    this.sendTicks++;
    if (this.sendTicks === 2) {
      // "送信しました" only once the server has answered the send.
      if (this.sendAnswered) {
        this.lblMailSend.textContent = t('bannerSent');
      } else {
        this.sendTicks = 1;
        this.sendHeld = true;
      }
    } else if (this.sendTicks > 2) {
      this.lblMailSend.hidden = true;
      clearInterval(this.bannerTimer);
      this.bannerTimer = null;
    }
  }

  tellPupilOnce() {
    if (!this.link.takeOutageNotice() || this.currentDialog()) return;
    this.dialog({ title: t('noticeTitle'), message: t('noticeOutage', webmailURL, this.link.trouble), accept: t('dialogClose') });
  }

  readAnswer(page, kind) {
    // Every answer says whether the teacher holds the phone.
    this.applyHold(page.hold);
    const answer = parseAnswer(cp932.roundTrip(page.text));
    this.setAddressList(answer.addresses);
    if (answer.mails.length > 0) {
      this.shakeTicks = 0;
      clearInterval(this.shakeTimer);
      this.shakeTimer = setInterval(() => this.shakeTick(), SHAKE_MS);
      for (const m of answer.mails) this.recv.append(m);
      this.lblNewMail.hidden = false;
    }
    this.phoneEl.dataset.received = String(this.recv.count);
    // The server lists the phones that hold their names: one asked under a
    // name it no longer lists (freed, taken by another PC, the PC barred) has
    // lost it, and the pupil is asked for a name again with the server's words.
    if ((kind === 'poll' || kind === 'send') && !this.renaming && !answer.addresses.includes(this.name)) {
      this.renaming = true;
      this.phoneEl.dataset.renaming = 'true';
      const reason = (page.notes || []).join('\n') || t('name.lost');
      queueMicrotask(() => this.onNameLost(reason));
    }
  }

  /** A name the server has taken for this phone again: it asks and polls under it from now on. */
  renamed(name) {
    this.name = name;
    this.renaming = false;
    this.phoneEl.dataset.renaming = 'false';
    this.link.setPhone(name, webmailURL);
    this.focusScreen();
    this.link.poll();
  }

  shakeTick() {
    // Corner offsets every other tick, back at rest in between.
    const dx = [15, 0, -15, 0, -15, 0, 15, 0], dy = [-15, 0, 15, 0, -15, 0, 15, 0];
    const k = this.shakeTicks % 8;
    this.bodyEl.style.transform = dx[k] || dy[k] ? `translate(${dx[k]}px, ${dy[k]}px)` : '';
    if (k === 0) {
      this.lblMailSend.textContent = t('bannerReceived');
      this.lblMailSend.hidden = false;
    }
    this.shakeTicks++;
    if (this.shakeTicks < 32) return;
    this.lblMailSend.hidden = true;
    clearInterval(this.shakeTimer);
    this.shakeTimer = null;
    if (this.mode === 'RM') {
      this.showInbox();
      this.listNewestFirst(this.recv);
    }
  }

  applyHold(text) {
    if (text == null) {
      if (this.held) {
        this.held = false;
        this.holdEl.remove();
        this.phoneEl.dataset.held = 'false';
        this.focusScreen();
      }
      return;
    }
    const shown = cp932.roundTrip(text.trim() === '' ? t('holdDefault') : text);
    if (!this.holdEl) {
      this.holdEl = el('div', { id: 'lblHold', role: 'alertdialog', 'aria-label': t('holdName'), tabindex: -1 });
    }
    this.holdEl.textContent = t('holdHeading') + shown;
    if (!this.held) {
      this.held = true;
      this.settleTap();
      this.closeAddressList();
      this.screen.append(this.holdEl);
      this.phoneEl.dataset.held = 'true';
      this.holdEl.focus({ preventScroll: true });
    }
  }

  // ---- the web screen ----

  navigate(url, how = 'push') {
    this.pendingNav = how;
    this.trapFor(url);
    let foreign = false;
    try { foreign = url !== '' && new URL(url, location.href).origin !== location.origin; } catch { /* no address */ }
    this.lastForeign = foreign ? url : null;
    try {
      this.frame.contentWindow.location.replace(url === '' ? 'about:blank' : url);
    } catch {
      this.frame.src = url;
    }
  }

  back() {
    if (this.webIndex > 0) {
      this.webIndex--;
      this.navigate(this.webHistory[this.webIndex], 'move');
    } else {
      // No earlier page: the home page instead, without a word.
      this.navigate(this.homeURL);
    }
  }

  forward() {
    if (this.webIndex >= 0 && this.webIndex < this.webHistory.length - 1) {
      this.webIndex++;
      this.navigate(this.webHistory[this.webIndex], 'move');
    }
  }

  frameLoaded() {
    let href = null;
    try { href = this.frame.contentWindow.location.href; } catch { /* another site's page */ }
    const how = this.pendingNav;
    this.pendingNav = null;
    if (href !== null && href !== 'about:blank') {
      if (how !== 'move') {
        // A new page: what lay ahead of it in this phone's history is gone.
        this.webHistory.splice(this.webIndex + 1);
        this.webHistory.push(href);
        this.webIndex = this.webHistory.length - 1;
      }
      this.frameURL = href;
      this.hookDialogs();
      this.trapFor(href);
    } else if (href === null) {
      this.checkForeignFrame();
    }
  }

  // The spam trap: a page whose address holds the marker turns the phone
  // into the prefilled registration mail, from whatever screen.
  trapFor(href) {
    if (!cp932.roundTrip(href || '').includes('send_spam_mail')) return;
    if (this.trapped === href && this.trapPending) return;
    this.trapped = href;
    this.trapPending = true;
    queueMicrotask(() => { this.trapPending = false; });
    this.settleTap();
    this.pnlURL.hidden = true;
    this.pnlMail.hidden = false;
    this.showComposer();
    this.parkFrame();
    this.setMode('NM');
    this.txtAddress.value = t('spamTo');
    this.txtNewSubject.value = t('spamSubject');
    this.txtNewBody.value = t('spamBody');
    this.showLostChars();
  }

  // A lesson page's alert, confirm and prompt ask on the phone's screen.
  // The page's script does not wait for the answer: confirm and prompt give
  // the answer of a dismissed dialog at once.
  hookDialogs(w = null) {
    try { w ??= this.frame.contentWindow; if (!w || w.__kurivoDialogs) return; } catch { return; }
    const phone = this;
    const text = (v) => (v === undefined ? '' : String(v));
    const define = (name, f) => Object.defineProperty(w, name, { value: f, writable: true, configurable: true, enumerable: false });
    define('alert', function alert(message) {
      phone.pageDialog({ title: t('page.alertTitle'), message: text(message), accept: t('dialogClose') });
    });
    define('confirm', function confirm(message) {
      phone.pageDialog({ title: t('page.confirmTitle'), message: text(message), accept: t('page.yes'), reject: t('page.no') });
      return false;
    });
    define('prompt', function prompt(message, value) {
      phone.pageDialog({ title: t('page.promptTitle'), message: text(message), field: text(value), accept: t('page.ok'), reject: t('page.cancel') });
      return null;
    });
    // Never a second window, nor the phone's page left: a page's new window,
    // or a link to another frame, opens here; a mailto: link opens the composer.
    define('open', function open(url) {
      if (url !== undefined && String(url) !== '') phone.navigate(new URL(String(url), w.location.href).href);
      return null;
    });
    w.document.addEventListener('click', (e) => {
      const a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
      if (!a || e.defaultPrevented) return;
      if (a.protocol === 'mailto:') {
        e.preventDefault();
        phone.guard(() => phone.openMailto(a.href));
      } else if (a.target && a.target.toLowerCase() !== '_self') {
        e.preventDefault();
        phone.guard(() => phone.navigate(a.href));
      }
    });
    w.__kurivoDialogs = true;
    // The next document of the frame gets them as soon as it exists, before
    // most of its scripts have run, not only once it has loaded.
    w.addEventListener('pagehide', () => this.watchNextDocument(w.document));
  }

  watchNextDocument(old) {
    const started = Date.now();
    const look = () => {
      let doc = null;
      try { doc = this.frame.contentDocument; } catch { return; } // another site's page
      if (doc && doc !== old && doc.URL !== 'about:blank') { this.hookDialogs(); return; }
      if (Date.now() - started < 10000) setTimeout(look, 0);
    };
    setTimeout(look, 0);
  }

  // A new mail to the link's address, with its subject and body if given.
  openMailto(href) {
    const u = new URL(href);
    const q = new URLSearchParams(u.search);
    this.settleTap();
    this.mailArrangement();
    this.showComposer();
    this.setMode('NM');
    this.txtAddress.value = decodeURIComponent(u.pathname);
    this.txtNewSubject.value = q.get('subject') ?? '';
    this.txtNewBody.value = q.get('body') ?? '';
    this.showLostChars();
  }

  pageDialog(spec) {
    if (this.held) return;
    this.dialog({ ...spec, kind: 'page' });
  }

  // Another site's page: one that refuses to be shown inside another page
  // leaves the frame on the browser's error page, which has no address of
  // the site; the server tells which addresses refuse.
  checkForeignFrame() {
    const url = this.lastForeign;
    if (!url) return;
    this.lastForeign = null;
    fetch(new URL('phone/frame.php' + roomQuery, serverRoot), {
      method: 'POST', body: new URLSearchParams({ url }), cache: 'no-store',
    }).then((r) => r.json()).then((j) => {
      if (j && j.framable === false) {
        this.dialog({ title: t('urlRefusedTitle'), message: t('page.noFrame'), accept: t('dialogClose') });
      }
    }).catch(() => {});
  }

  showPageAddress() {
    let page = null;
    try { page = new URL(this.frame.contentWindow.location.href); } catch {
      try { page = new URL(this.webHistory[this.webIndex]); } catch { page = null; }
    }
    const host = page ? page.host : '';
    this.lblPageHost.textContent = host === '' ? t('pageNoHost') : host;
    this.lblPageAddress.textContent = page ? page.href : '';
  }

  // ---- the number keys ----

  watchField(f, layout) {
    f.dataset.layout = layout;
    f.addEventListener('focus', () => { this.lastField = f; });
    // Anything the pupil does first settles the character on offer.
    f.addEventListener('beforeinput', () => { if (this.tapField === f) this.forgetTap(); });
    f.addEventListener('blur', () => { if (this.tapField === f) this.forgetTap(); });
    f.addEventListener('pointerdown', () => { if (this.tapField === f) this.forgetTap(); });
  }

  padTarget() {
    let f = null;
    if (!this.pnlURL.hidden) f = this.txtURL;
    else if (!this.pnlMail.hidden && this.mode === 'NM') {
      f = [this.txtAddress, this.txtNewSubject, this.txtNewBody].includes(this.lastField) ? this.lastField : this.txtAddress;
    }
    return f;
  }

  padKey(k) {
    const f = this.padTarget();
    if (!f) return;
    if (this.tapField !== f) { this.settleTap(); this.tapField = f; }
    this.tap.layout = f.dataset.layout === ADDRESS ? ADDRESS : KANA;
    const had = this.tap.candidate;
    // The candidate stands selected at the cursor: take it out first.
    let start = f.selectionStart ?? f.value.length;
    let end = f.selectionEnd ?? start;
    if (had && end - start === had.length) { f.setRangeText('', start, end, 'end'); end = start; }
    const before = start > 0 ? f.value[start - 1] : '';
    const step = this.tap.press(k, before);
    let v = f.value.slice(0, start) + step.settled;
    let cursor = v.length;
    if (step.takeBack) { v = v.slice(0, cursor - step.takeBack); cursor -= step.takeBack; }
    const rest = f.value.slice(end);
    f.value = v + step.candidate + rest;
    f.focus({ preventScroll: true });
    f.setSelectionRange(cursor, cursor + step.candidate.length);
    this.lastField = f;
    clearTimeout(this.tapPause);
    this.tapPause = setTimeout(() => this.settleTap(), PAUSE_MS);
    this.showLostChars();
  }

  // The character on offer goes into its field.
  settleTap() {
    const f = this.tapField;
    clearTimeout(this.tapPause);
    if (f && this.tap.candidate) {
      const end = f.selectionEnd ?? f.value.length;
      f.setSelectionRange(end, end);
    }
    this.tap.settle();
    this.tapField = null;
  }

  forgetTap() {
    clearTimeout(this.tapPause);
    this.tap.settle();
    this.tapField = null;
  }

  // ---- in-phone dialogs ----

  currentDialog() { return this.screen.querySelector('.cover:last-of-type .dialog'); }

  closeDialogs() { for (const c of this.screen.querySelectorAll('.cover')) c.remove(); }

  /** A dialog on the phone's screen; resolves with {accepted, value}. */
  dialog({ kind = 'notice', title, message, field = null, accept, reject = null }) {
    return new Promise((resolve) => {
      const cover = el('div', { class: 'cover' });
      const box = el('div', { class: 'dialog', role: 'alertdialog', 'aria-modal': 'true', 'aria-label': title, dataset: { kind } });
      box.append(el('h2', {}, title), el('p', { class: 'message' }, message));
      let input = null;
      if (field !== null) {
        input = el('input', { type: 'text', value: field, 'aria-label': title });
        box.append(input);
      }
      const buttons = el('div', { class: 'buttons' });
      const answer = (accepted) => {
        cover.remove();
        resolve({ accepted, value: input ? input.value : null });
        this.focusScreen();
      };
      const ok = el('button', { type: 'button', dataset: { answer: 'accept' } }, accept);
      ok.addEventListener('click', () => answer(true));
      buttons.append(ok);
      if (reject) {
        const no = el('button', { type: 'button', dataset: { answer: 'reject' } }, reject);
        no.addEventListener('click', () => answer(false));
        buttons.append(no);
      }
      box.append(buttons);
      box.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') { e.preventDefault(); answer(false); }
        if (e.key === 'Enter' && e.target === input) { e.preventDefault(); answer(true); }
      });
      cover.append(box);
      this.screen.append(cover);
      if (this.holdEl && this.held) this.screen.append(this.holdEl);
      (input || ok).focus({ preventScroll: true });
    });
  }

  // ---- the end ----

  endKey() {
    if (this.unanswered.size === 0) { this.end(); return; }
    this.dialog({ kind: 'end', title: t('exitTitle'), message: t('exitWaiting', this.unanswered.size),
      accept: t('exitKey'), reject: t('dialogBack') }).then(({ accepted }) => { if (accepted) this.end(); });
  }

  // As the desktop phone's end: the mail in memory goes, nothing is asked of the server again.
  end() {
    if (this.ended) return;
    this.ended = true;
    this.link?.stop();
    clearInterval(this.pollTimer);
    clearInterval(this.shakeTimer);
    clearInterval(this.bannerTimer);
    this.recv = new MailBox();
    this.sent = new MailBox();
    this.phoneEl.dataset.ended = 'true';
    this.frame.src = 'about:blank';
    const again = el('button', { type: 'button', id: 'btnAgain' }, t('ended.again'));
    again.addEventListener('click', () => location.reload());
    const ended = el('div', { id: 'pnlEnded', role: 'status' }, el('div', {}, t('ended')), again);
    this.screen.append(ended);
  }

  // ---- start ----

  start() {
    // While the teacher holds the phone, no key of the keyboard reaches it either.
    for (const type of ['keydown', 'keypress', 'keyup', 'beforeinput']) {
      addEventListener(type, (e) => { if (this.held) { e.preventDefault(); e.stopPropagation(); } }, true);
    }
    this.frame.addEventListener('load', () => this.guard(() => this.frameLoaded()));
    this.webArrangement();
    this.setMode('W');
    this.navigate(this.homeURL);
    this.startLink();
    // Closing the tab ends the phone's mail as the end key does.
    addEventListener('pagehide', () => this.end());
    // Brought back from the browser's page cache, the phone starts afresh.
    addEventListener('pageshow', (e) => { if (e.persisted) location.reload(); });
    this.phoneEl.dataset.ready = 'true';
  }
}

/** Whether the URL panel may open an address: web pages only. */
export function isWebAddress(typed) {
  if (typed === '') return true;
  let u;
  try { u = new URL(/^[a-z][a-z0-9+.-]*:/i.test(typed) ? typed : 'http://' + typed); } catch { return false; }
  return ['http:', 'https:', 'about:'].includes(u.protocol);
}

function fallbackId() {
  const b = crypto.getRandomValues(new Uint8Array(16));
  return [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
}

// Marks for measuring the phone on a tablet (the benchmark reads them).
function timeAnswer() {
  if (performance.getEntriesByName('kurivo-poll-start').length === 0) return;
  performance.measure('kurivo-poll', 'kurivo-poll-start');
  performance.clearMarks('kurivo-poll-start');
  // A tab open all day keeps the last few hundred.
  if (performance.getEntriesByName('kurivo-poll').length > 500) performance.clearMeasures('kurivo-poll');
}

/** Once: the first screen (the phone, or the name form) drawn and answering keys. */
function markFirstScreen() {
  if (firstScreenMarked) return;
  firstScreenMarked = true;
  // After the frame that shows it.
  requestAnimationFrame(() => setTimeout(() => performance.mark('kurivo-first-screen'), 0));
}
let firstScreenMarked = false;

/** One request of the webmail page, and its answer read as the desktop phone reads its loaded page. */
async function fetchPage(method, url, body, signal) {
  let r;
  try {
    r = await fetch(url, {
      method, body, signal, cache: 'no-store', credentials: 'same-origin', redirect: 'follow',
      headers: body === null ? {} : { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
  } catch (e) {
    if (signal.aborted) throw e;
    return { status: 0, failed: '' };
  }
  const html = await r.text();
  // From the answer's arrival to its being read and drawn (network time not counted).
  performance.mark('kurivo-poll-start');
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const form = doc.forms[0] || null;
  const fields = form ? [...form.elements].map((e) => ({ name: String(e.name || ''), type: String(e.type || ''), value: String(e.value || '') })) : null;
  const hold = doc.getElementById('kurivo-hold');
  const holdText = hold ? String(hold.textContent) : null;
  // The text as a browser shows it: nothing hidden, nothing of the head.
  for (const h of doc.querySelectorAll('[hidden], script, style, template')) h.remove();
  return {
    status: r.status, failed: null, url: r.url,
    action: form ? new URL(form.getAttribute('action') || r.url, r.url).href : r.url,
    fields, hasSend: !!(doc.getElementById('MailSend') || doc.getElementsByName('MailSend').length),
    text: doc.body ? doc.body.textContent : '', hold: holdText,
    // What the server says of the request (a refused name's reason).
    notes: [...doc.querySelectorAll('p.note')].map((n) => String(n.textContent)),
  };
}

// ---- the name, asked once ----

function storedName() {
  try { return localStorage.getItem(NAME_KEY + (room ? ':' + room : '')) || ''; } catch { return ''; }
}

function keepName(name) {
  try { localStorage.setItem(NAME_KEY + (room ? ':' + room : ''), name); } catch { /* a private tab: asked again next time */ }
}

async function loadJSON(path) {
  const r = await fetch(new URL(path, import.meta.url), { cache: 'no-cache' });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.json();
}

// The seat's name on the teacher's QR card: only a proposal, checked as a typed one.
function nameFromQuery() {
  return (new URLSearchParams(location.search).get('name') || '').trim().slice(0, 64);
}

function skinFromQuery() {
  const s = new URLSearchParams(location.search).get('skin');
  return s === 'tall' || s === 'compact' ? s : '';
}

async function askName(phone, reason = '', proposal = '', skins = true) {
  // The phone is drawn, its screen asks for the name and the skin.
  return new Promise((resolve) => {
    const form = el('form', { id: 'pnlName', 'aria-label': t('name.title'), autocomplete: 'off' });
    const input = el('input', { id: 'txtName', type: 'text', 'aria-label': t('name.title'), autocapitalize: 'off',
      spellcheck: false, enterkeyhint: 'done', value: proposal || storedName() });
    const why = el('p', { id: 'lblNameReason', role: 'alert' }, reason);
    why.hidden = reason === '';
    const choice = el('fieldset', {}, el('legend', {}, t('name.skin')));
    for (const s of ['tall', 'compact']) {
      const r = el('input', { type: 'radio', name: 'skin', value: s, id: `skin-${s}` });
      r.checked = phone.skin === s;
      r.addEventListener('change', () => resolve({ skin: s, name: input.value, redraw: true }));
      choice.append(el('label', { for: `skin-${s}` }, r, t(`name.skin.${s}`)));
    }
    const ok = el('button', { id: 'btnName', type: 'submit' }, t('name.ok'));
    // A running phone keeps its skin: the form asks for the name only.
    form.append(el('h1', {}, t('name.title')), el('p', {}, t('name.prompt')), input, why, ...(skins ? [choice] : []), ok);
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      phone.requestFullscreen();
      resolve({ name: input.value });
    });
    phone.screen.append(form);
    input.focus({ preventScroll: true });
    markFirstScreen();
  });
}

async function checkName(name) {
  const r = await fetch(new URL('phone/name.php' + roomQuery, serverRoot), {
    method: 'POST', body: new URLSearchParams({ name }), cache: 'no-store',
  });
  return r.json();
}

async function main() {
  // The desktop phone's texts, and the few that only the browser phone shows.
  const [desktop, own, pad] = await Promise.all([loadJSON('../gen/texts.json'), loadJSON('../texts.json'),
    loadJSON('../gen/keypad.json')]);
  T = { ...own, ...desktop };
  PAD = keypad(pad);
  let skin = skinFromQuery() || document.body.dataset.skin || 'tall';
  const layouts = {};
  const draw = async (s) => {
    layouts[s] ??= await loadJSON(`../gen/skin-${s}.json`);
    const phone = new Phone(s, '');
    phone.build(layouts[s]);
    window.kurivoPhone = phone;
    return phone;
  };
  let phone = await draw(skin);
  const name = await chooseName(phone, storedName(), '', nameFromQuery(), async (s) => {
    skin = s;
    const u = new URL(location.href);
    u.searchParams.set('skin', skin);
    history.replaceState(null, '', u);
    phone = await draw(skin);
    return phone;
  });
  phone.name = name;
  // A name the server no longer gives this phone: asked again over the running phone (the skin stays).
  phone.onNameLost = async (reason) => {
    const again = await chooseName(phone, '', reason, '', null);
    phone.renamed(again);
  };
  phone.start();
  markFirstScreen();
}

/** A name kept from before is used at once; a new one is asked for and checked. */
async function chooseName(startPhone, kept, firstReason, firstProposal, redraw) {
  let phone = startPhone;
  let name = kept;
  let reason = firstReason;
  let proposal = firstProposal;
  while (!name || reason) {
    const got = await askName(phone, reason, proposal, redraw !== null);
    proposal = got.name;
    if (got.redraw) {
      phone = await redraw(got.skin);
      continue;
    }
    const typed = cp932.roundTrip(got.name);
    if (typed === '') { reason = t('name.empty'); continue; }
    const form = document.getElementById('pnlName');
    form.querySelector('#btnName').disabled = true;
    let answer;
    try { answer = await checkName(typed); } catch { answer = { ok: false, reason: t('name.unreachable') }; }
    if (answer.ok) {
      form.remove();
      keepName(typed);
      name = typed;
      reason = '';
    } else {
      form.remove();
      reason = answer.reason || t('name.unreachable');
    }
  }
  return name;
}

main().catch((e) => {
  console.error(e);
  document.getElementById('stage').textContent = String(e);
});
