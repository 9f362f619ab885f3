// The webmail page's answer text: the class address list and the mails
// waiting for this phone.
//
//   entry "#c#" entry "#c#" ... "#WebMailNameEnd#"
//   address "#c#" date "#c#" subject "#c#" body "#s#" ...   (anything after the last "#s#")
//
// Cut exactly as the desktop phone cuts it: nothing trimmed, each field ended
// by the first marker of its kind in what is left, a missing marker giving an
// empty field and costing the rest its first two characters.

const NAME_END = '#WebMailNameEnd#';
const FIELD_END = '#c#';
const RECORD_END = '#s#';

/** @returns {{addresses: string[], mails: {address: string, date: string, subject: string, body: string}[]}} */
export function parseAnswer(text) {
  const addresses = [];
  const mails = [];
  const nameEnd = text.indexOf(NAME_END);
  if (nameEnd > 0) {
    const section = text.slice(0, nameEnd);
    let pos = 0;
    for (;;) {
      const at = section.indexOf(FIELD_END, pos);
      if (at < 0 || at === pos) break;
      addresses.push(section.slice(pos, at));
      pos = at + FIELD_END.length;
    }
  }
  // Without the marker, the mail section starts at the 16th character.
  const m = text.slice(nameEnd >= 0 ? nameEnd + NAME_END.length : Math.min(15, text.length));
  let pos = 0;
  // Each marker is searched from where the last search of its kind found it,
  // so the text is scanned once per marker however the cuts fall.
  const finder = (marker) => {
    let from = -1, found = -1;
    return (p) => {
      if (from >= 0 && p >= from && (found < 0 || found >= p)) return found;
      from = p;
      found = m.indexOf(marker, p);
      return found;
    };
  };
  const fieldEnd = finder(FIELD_END), recordEnd = finder(RECORD_END);
  const cut = (find, length) => {
    const at = find(pos);
    if (at < 0) { pos = Math.min(pos + 2, m.length); return ''; }
    const field = m.slice(pos, at);
    pos = at + length;
    return field;
  };
  for (;;) {
    const next = recordEnd(pos);
    if (next < 0 || next === pos) break;
    const address = cut(fieldEnd, 3);
    const date = cut(fieldEnd, 3);
    const subject = cut(fieldEnd, 3);
    const body = cut(recordEnd, 3);
    mails.push({ address, date, subject, body });
  }
  return { addresses, mails };
}

/** Whether "#s#" stands past the mail section's first character: the parse then appends a record. */
export function holdsMailRecords(text) {
  const end = text.indexOf(NAME_END);
  return end >= 0 && text.indexOf(RECORD_END, end + NAME_END.length + 1) > 0;
}

/**
 * Why a fetched page cannot be taken as a webmail answer, or '' when it can:
 * the same tests as the desktop phone, told in its words (`t`: a text by id).
 * @param {{status: number, failed?: string|null, fields: object[]|null, hasSend: boolean, text: string|null}} page
 */
export function answerTrouble(page, t) {
  if (page.failed != null) return page.failed === '' ? t('troubleNoConnection') : t('troubleNoConnectionBecause', page.failed);
  if (page.status >= 400) return t('troubleHttp', page.status);
  if (!page.fields || page.fields.length < 4 || !page.hasSend || page.text == null || !page.text.includes(NAME_END)) {
    return t('troubleNotMailPage');
  }
  return '';
}

/** The first web link of a mail: "http://" up to the first character outside "-" to "~". */
export function findLink(text) {
  const start = text.indexOf('http://');
  if (start < 0) return null;
  let end = start;
  while (end < text.length) {
    const c = text.charCodeAt(end);
    if (c < 0x2d || c > 0x7e) break;
    end++;
  }
  return text.slice(start, end);
}

/** The date of a sent mail as the phone writes it: the date alone at midnight. */
export function sentDateText(now) {
  const two = (n) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}/${two(now.getMonth() + 1)}/${two(now.getDate())}`;
  if (now.getHours() === 0 && now.getMinutes() === 0 && now.getSeconds() === 0) return date;
  return `${date} ${now.getHours()}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}
