// One of the phone's two mailboxes, in memory only: oldest first, at most
// 2,001 mails; at a full box the oldest gives way, as the senders expect every
// append to succeed and a pupil cares about the newest mail. Each mail keeps a
// serial, so that a list filled earlier still names the mail it shows.

export const MAILBOX_SLOTS = 2001;

export class MailBox {
  constructor() {
    this.mails = [];
    this.serials = [];
    this.lastSerial = 0;
  }

  get count() { return this.mails.length; }

  /** Appends a copy of the mail; returns its serial. */
  append(mail) {
    if (this.mails.length >= MAILBOX_SLOTS) this.remove(0);
    this.mails.push({ address: mail.address ?? '', date: mail.date ?? '', subject: mail.subject ?? '', body: mail.body ?? '' });
    this.serials.push(++this.lastSerial);
    return this.lastSerial;
  }

  remove(index) {
    if (index < 0 || index >= this.mails.length) return;
    this.mails.splice(index, 1);
    this.serials.splice(index, 1);
  }

  indexOfSerial(serial) {
    // Serials grow with the index: a binary search.
    let lo = 0, hi = this.serials.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const s = this.serials[mid];
      if (s === serial) return mid;
      if (s < serial) lo = mid + 1; else hi = mid - 1;
    }
    return -1;
  }

  at(index) { return this.mails[index]; }

  /** The list entries, newest first: [{serial, mail}]. */
  newestFirst() {
    const out = [];
    for (let i = this.mails.length - 1; i >= 0; i--) out.push({ serial: this.serials[i], mail: this.mails[i] });
    return out;
  }
}

/**
 * The list position to select after a removal: the position p of the removed
 * mail and the new count c (c ≥ 1): the next older mail, or the new oldest.
 */
export function positionAfterRemoval(p, c) {
  return p < c ? p : p - 1;
}
