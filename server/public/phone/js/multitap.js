// Typing with a phone's number keys: each key holds a row of characters, and
// pressing it again offers the next one; another key, a pause or → settles
// the one on offer. In kana * turns the kana on offer (or the one just
// settled) into its voiced, half-voiced or small form; for addresses it
// switches the letter between small and capital.

export const KANA = 'kana';
export const ADDRESS = 'address';

/**
 * The keys' characters as the desktop phone's table gives them
 * (gen/keypad.json: rows of {key, kana, address}, and kanaTurns).
 */
export function keypad(table) {
  const rows = new Map(table.rows.map((r) => [r.key, { kana: [...r.kana], address: [...r.address] }]));
  return { rows, turns: table.kanaTurns.map((t) => [...t]) };
}

export function row(pad, layout, key) {
  const r = pad.rows.get(key);
  return r ? (layout === ADDRESS ? r.address : r.kana) : [];
}

export function turn(pad, layout, c) {
  if (layout === ADDRESS) {
    const up = c.toUpperCase(), low = c.toLowerCase();
    return c === low && c !== up ? up : c === up && c !== low ? low : c;
  }
  for (const chars of pad.turns) {
    const at = chars.indexOf(c);
    if (at >= 0) return chars[(at + 1) % chars.length];
  }
  return c;
}

export class MultiTap {
  constructor(pad, layout = KANA) {
    this.pad = pad;
    this.layout = layout;
    this.key = '';
    this.index = 0;
    this.candidate = '';
  }

  /** The candidate goes into the text; returns it ('' when none was on offer). */
  settle() {
    const settled = this.candidate;
    this.candidate = '';
    this.key = '';
    this.index = 0;
    return settled;
  }

  /**
   * A key of the pad: '0' to '9', '*' or '#'; `before` is the character
   * before the cursor, which * changes when nothing is on offer.
   * @returns {{settled: string, takeBack: number, candidate: string}}
   */
  press(key, before = '') {
    const step = { settled: '', takeBack: 0, candidate: '' };
    if (key === '*') {
      if (this.candidate) {
        this.candidate = turn(this.pad, this.layout, this.candidate);
      } else if (before && turn(this.pad, this.layout, before) !== before) {
        step.takeBack = 1;
        this.candidate = turn(this.pad, this.layout, before);
        // A further press of the key it came from starts a new character.
        this.key = '*';
      }
      step.candidate = this.candidate;
      return step;
    }
    const chars = row(this.pad, this.layout, key);
    if (chars.length === 0) {
      step.settled = this.settle();
      return step;
    }
    if (key === this.key && this.candidate) {
      this.index = (this.index + 1) % chars.length;
    } else {
      step.settled = this.settle();
      this.key = key;
      this.index = 0;
    }
    this.candidate = chars[this.index];
    step.candidate = this.candidate;
    return step;
  }
}
