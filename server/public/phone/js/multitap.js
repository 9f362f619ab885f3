// Typing with a phone's number keys: each key holds a row of characters, and
// pressing it again offers the next one; another key, a pause or → settles
// the one on offer. In kana * turns the kana on offer (or the one just
// settled) into its voiced, half-voiced or small form; for addresses it
// switches the letter between small and capital.

const ROWS = {
  '1': ['あいうえお1', '.@-_/:~1'],
  '2': ['かきくけこ2', 'abc2'],
  '3': ['さしすせそ3', 'def3'],
  '4': ['たちつてと4', 'ghi4'],
  '5': ['なにぬねの5', 'jkl5'],
  '6': ['はひふへほ6', 'mno6'],
  '7': ['まみむめも7', 'pqrs7'],
  '8': ['やゆよ8', 'tuv8'],
  '9': ['らりるれろ9', 'wxyz9'],
  '0': ['わをんー0', '0'],
  '#': ['、。？！・「」 ', '?=&%#+!,;'],
};

// The forms * steps through, each back to where it started.
const KANA_TURNS = [
  'あぁ', 'いぃ', 'うぅゔ', 'えぇ', 'おぉ',
  'かが', 'きぎ', 'くぐ', 'けげ', 'こご',
  'さざ', 'しじ', 'すず', 'せぜ', 'そぞ',
  'ただ', 'ちぢ', 'つっづ', 'てで', 'とど',
  'はばぱ', 'ひびぴ', 'ふぶぷ', 'へべぺ', 'ほぼぽ',
  'やゃ', 'ゆゅ', 'よょ', 'わゎ',
];

export const KANA = 'kana';
export const ADDRESS = 'address';

export function row(layout, key) {
  const r = ROWS[key];
  return r ? [...r[layout === ADDRESS ? 1 : 0]] : [];
}

export function turn(layout, c) {
  if (layout === ADDRESS) {
    const up = c.toUpperCase(), low = c.toLowerCase();
    return c === low && c !== up ? up : c === up && c !== low ? low : c;
  }
  for (const forms of KANA_TURNS) {
    const chars = [...forms];
    const at = chars.indexOf(c);
    if (at >= 0) return chars[(at + 1) % chars.length];
  }
  return c;
}

export class MultiTap {
  constructor(layout = KANA) {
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
        this.candidate = turn(this.layout, this.candidate);
      } else if (before && turn(this.layout, before) !== before) {
        step.takeBack = 1;
        this.candidate = turn(this.layout, before);
        // A further press of the key it came from starts a new character.
        this.key = '*';
      }
      step.candidate = this.candidate;
      return step;
    }
    const chars = row(this.layout, key);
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
