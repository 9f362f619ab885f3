// The phone's link to the class server's webmail page: one request at a
// time, the mails the pupil sent waiting in order until the server has
// answered them, the page loaded again after an answer that is no webmail
// page or never came. Each request is the page's own form, filled as a phone
// fills it (element 0 sender, 1 recipient, 2 subject, 3 body, the hidden
// "sendid" the id of the mail sent) and posted with its send element. The
// link knows no screen and no window: the page is fetched and read by the
// function it is given.
import { answerTrouble, holdsMailRecords } from './answer.js';

export const REQUEST_TIMEOUT_MS = 60000;
export const SEND_ID_FIELD = 'sendid';
const PHONE_FIELDS = 4;

/**
 * What the fresh page of a reload is to be given back of the answer read
 * last: a hidden element the fresh page serves empty (the acknowledgement of
 * mail the phone has read), by position.
 */
export function hiddenStateToReturn(lastAnswer, fresh) {
  const back = [];
  for (let i = PHONE_FIELDS; i < fresh.length && i < lastAnswer.length; i++) {
    const was = lastAnswer[i], now = fresh[i];
    if (now.type === 'hidden' && was.type === now.type && was.name === now.name && now.value === '' && was.value !== '') {
      back.push([i, was.value]);
    }
  }
  return back;
}

/** The body a browser submits for the form's elements with the send element as submitter. */
export function formBody(fields, submitter = 'MailSend') {
  const out = new URLSearchParams();
  for (const f of fields) {
    if (!f.name) continue;
    const button = f.type === 'submit' || f.type === 'button' || f.type === 'reset' || f.type === 'image';
    if (button) {
      if (f.name === submitter) out.append(f.name, f.value);
      continue;
    }
    // A browser sends a text area's line breaks as CR LF.
    out.append(f.name, f.type === 'textarea' ? f.value.replace(/\r\n|\r|\n/g, '\r\n') : f.value);
  }
  return out.toString();
}

export class WebmailLink {
  /**
   * @param {object} o
   * @param {(method: string, url: string, body: string|null, signal: AbortSignal) => Promise<object>} o.fetchPage
   *        a page as {status, url, failed, fields, action, hasSend, text, hold}; failed: null, or why it could not be had
   * @param {(s: string) => string} o.roundTrip the code page's round trip of what the page is given
   * @param {() => string} o.newId
   * @param {(id: string, ...args) => string} o.t the phone's text of an id
   */
  constructor({ fetchPage, roundTrip = (s) => s, newId, t = (id) => id, timeoutMs = REQUEST_TIMEOUT_MS, setTimer = (f, ms) => setTimeout(f, ms), clearTimer = (h) => clearTimeout(h) }) {
    this.fetchPage = fetchPage;
    this.t = t;
    this.roundTrip = roundTrip;
    this.newId = newId;
    this.timeoutMs = timeoutMs;
    this.setTimer = setTimer;
    this.clearTimer = clearTimer;
    this.url = '';
    this.phoneName = '';
    this.request = null; // null, 'load', 'poll' or 'send'
    this.waiting = [];
    this.sending = null;
    this.inService = true;
    this.trouble = '';
    this.troubleTold = false;
    this.pollWanted = false;
    this.page = null; // the last webmail answer: {url, action, fields}
    this.stale = true;
    this.lastAnswer = []; // the form of the last answer read
    this.returnState = [];
    this.generation = 0;
    this.stopped = false;
    // What the phone listens to.
    this.onAnswer = () => {};
    this.onService = () => {};
    this.onSendSubmitted = () => {};
    this.onSendAnswered = () => {};
    this.onSendPutBack = () => {};
    this.onIdle = () => {};
  }

  setPhone(name, url) {
    this.phoneName = name;
    this.url = url;
  }

  /** Loads the webmail page for the first time. */
  start(url) {
    this.url = url;
    if (!url || this.request) return;
    this.startLoad();
  }

  poll() {
    if (this.request) return; // the answer on its way brings the mail as well
    this.pollWanted = true;
    this.pump();
  }

  /** Queues a mail behind those already waiting; returns its id. */
  send(recipient, subject, body) {
    const mail = { recipient: this.roundTrip(recipient), subject: this.roundTrip(subject), body: this.roundTrip(body), id: this.newId() };
    this.waiting.push(mail);
    this.pump();
    return mail.id;
  }

  /** True once per outage: the pupil is to be told now. */
  takeOutageNotice() {
    if (this.inService || this.troubleTold) return false;
    this.troubleTold = true;
    return true;
  }

  /** The phone is closed: nothing more is asked, nothing more reported. */
  stop() {
    this.stopped = true;
    this.generation++;
    if (this.abort) this.abort.abort();
  }

  pump() {
    if (this.request || this.stopped) return;
    if (this.waiting.length === 0 && !this.pollWanted) return;
    if (this.stale || !this.page) {
      if (this.url) this.startLoad();
      return;
    }
    if (this.waiting.length > 0) this.submitSend(this.waiting.shift());
    else this.submitPoll();
  }

  startLoad() {
    this.request = 'load';
    this.run('GET', this.url, null);
  }

  fields(values, id) {
    const fields = this.page.fields.map((f) => ({ ...f }));
    values.forEach((v, i) => { fields[i].value = this.roundTrip(v); });
    for (const [i, v] of this.returnState) fields[i].value = v;
    // Only a page that offers the element gets an id; a poll empties it.
    const sendId = fields.find((f) => f.name === SEND_ID_FIELD && f.type === 'hidden');
    if (sendId) sendId.value = id;
    return fields;
  }

  submitPoll() {
    // The page may still hold the fields of a mail sent from it: a poll empties them.
    const fields = this.fields([this.phoneName, '', '', ''], '');
    this.pollWanted = false;
    this.request = 'poll';
    this.run('POST', this.page.action, formBody(fields));
  }

  submitSend(mail) {
    this.sending = mail;
    const fields = this.fields([this.phoneName, mail.recipient, mail.subject, mail.body], mail.id);
    // A send brings this phone's mail too.
    this.pollWanted = false;
    this.request = 'send';
    this.onSendSubmitted(mail);
    this.run('POST', this.page.action, formBody(fields));
  }

  run(method, url, body) {
    const generation = ++this.generation;
    const abort = new AbortController();
    this.abort = abort;
    const timer = this.setTimer(() => {
      if (generation !== this.generation) return;
      abort.abort();
      this.timedOut();
    }, this.timeoutMs);
    Promise.resolve()
      .then(() => this.fetchPage(method, url, body, abort.signal))
      .catch((e) => ({ status: 0, failed: String((e && e.message) || '') }))
      .then((page) => {
        this.clearTimer(timer);
        if (generation !== this.generation) return;
        this.loaded(page);
      });
  }

  timedOut() {
    // No answer in time: the page is loaded again before the next request.
    this.generation++;
    this.stale = true;
    this.setInService(false, this.t('troubleNoAnswer'));
    this.done(false);
  }

  setInService(inService, cause = '') {
    if (!inService) this.trouble = cause;
    else this.troubleTold = false;
    const changed = this.inService !== inService;
    this.inService = inService;
    if (changed) this.onService(inService);
  }

  loaded(page) {
    const finished = this.request;
    const trouble = answerTrouble(page, this.t);
    // A page that is no webmail answer is never read: it would empty the
    // address list. The next request loads the webmail page again first.
    if (trouble) {
      this.stale = true;
      this.setInService(false, trouble);
      // Mail the server handed out is read all the same.
      if (page.failed == null && page.status < 400 && page.text != null && holdsMailRecords(page.text)) {
        this.lastAnswer = page.fields || [];
        this.returnState = [];
        this.onAnswer(page);
      }
      this.done(false);
      return;
    }
    this.stale = false;
    this.returnState = [];
    if (finished === 'load') {
      // A page loaded afresh knows nothing of the answer read last: what that
      // answer asked to be given back goes with the next request.
      this.returnState = hiddenStateToReturn(this.lastAnswer, page.fields);
    }
    const fields = page.fields.map((f) => ({ ...f }));
    for (const [i, v] of this.returnState) fields[i].value = v;
    this.lastAnswer = fields;
    this.page = { url: page.url, action: page.action, fields: page.fields };
    this.setInService(true);
    this.onAnswer(page);
    this.done(true);
    // A mail that waited, or a poll, goes right after the answer.
    this.pump();
  }

  done(answered) {
    const finished = this.request;
    this.request = null;
    if (finished === 'send') {
      const mail = this.sending;
      this.sending = null;
      if (answered) {
        this.onSendAnswered(mail);
      } else {
        // Nothing says the server kept the mail: it goes again, first, with the same id.
        this.waiting.unshift(mail);
        this.onSendPutBack(mail);
      }
    }
    if (!this.request) this.onIdle();
  }
}
