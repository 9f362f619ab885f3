<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * Phone names: what a name may hold, and when two names look alike. A name
 * must read on every phone exactly as it was sent, and must not pass for
 * another: a pupil who sees "PC05" twice cannot tell which one is real.
 */
final class Names
{
    /** The sender of the server's own notices (returned mail). */
    public const SYSTEM = 'kurivo-server';

    /** Names no phone may take, nor anything that looks like them. */
    public const RESERVED = [SpamReplies::SENDER, self::SYSTEM, 'WebMailNameEnd'];

    /** Why $name cannot stand in the address list, or null. */
    public static function problem(string $name, int $maxLength, string $label): ?string
    {
        if (mb_strlen($name) > $maxLength) {
            return "{$label}が長すぎます（{$maxLength}文字まで）。";
        }
        if (str_contains($name, '#') || self::hasInvisible($name) || !CodePage::survives($name)) {
            return "{$label}に使えない文字があります。";
        }
        return null;
    }

    /**
     * Control, format and default-ignorable characters, and every kind of
     * blank: none of them shows as a mark of its own.
     */
    public static function hasInvisible(string $name): bool
    {
        foreach (mb_str_split($name) as $ch) {
            $cp = (int) \IntlChar::ord($ch);
            $type = \IntlChar::charType($cp);
            if (\IntlChar::hasBinaryProperty($cp, \IntlChar::PROPERTY_DEFAULT_IGNORABLE_CODE_POINT)
                || \IntlChar::isUWhiteSpace($cp)
                || in_array($type, [\IntlChar::CHAR_CATEGORY_CONTROL_CHAR, \IntlChar::CHAR_CATEGORY_FORMAT_CHAR,
                    \IntlChar::CHAR_CATEGORY_SPACE_SEPARATOR, \IntlChar::CHAR_CATEGORY_LINE_SEPARATOR,
                    \IntlChar::CHAR_CATEGORY_PARAGRAPH_SEPARATOR, \IntlChar::CHAR_CATEGORY_UNASSIGNED,
                    \IntlChar::CHAR_CATEGORY_PRIVATE_USE_CHAR, \IntlChar::CHAR_CATEGORY_SURROGATE], true)) {
                return true;
            }
        }
        return false;
    }

    /** Why $name cannot be a phone's name although it may stand in the list (it reads as no name), or null. */
    public static function unreadable(string $name, string $label): ?string
    {
        // Most names (PC05): ASCII with a letter or digit, which folding keeps
        // one. Asked at every poll, so the folding's ICU objects are not made for them.
        if (!preg_match('/[^\x20-\x7E]/', $name) && preg_match('/[A-Za-z0-9]/', $name)) {
            return null;
        }
        foreach (mb_str_split(self::fold($name)) as $ch) {
            $type = \IntlChar::charType((int) \IntlChar::ord($ch));
            // A letter or a digit; a modifier letter (ー, 々) alone does not read as a name.
            if (in_array($type, [\IntlChar::CHAR_CATEGORY_UPPERCASE_LETTER, \IntlChar::CHAR_CATEGORY_LOWERCASE_LETTER,
                    \IntlChar::CHAR_CATEGORY_TITLECASE_LETTER, \IntlChar::CHAR_CATEGORY_OTHER_LETTER,
                    \IntlChar::CHAR_CATEGORY_DECIMAL_DIGIT_NUMBER, \IntlChar::CHAR_CATEGORY_LETTER_NUMBER,
                    \IntlChar::CHAR_CATEGORY_OTHER_NUMBER], true)) {
                return null;
            }
        }
        return "{$label}には、文字か数字を入れてください。";
    }

    /**
     * Whether two different names may pass for each other: equal once
     * folded as a reader folds them (self::fold: "ＰＣ０５" and "pc05",
     * "ハ゛ル" and "バル", "ヶン" and "ケン", "PC―05" and "PC-05", "せんせい" and
     * "センセイ"), or confusable by Unicode's table (Cyrillic "РС05", "PCO5"),
     * in any case: the table tells O from 0 and I from l only before case folding.
     */
    public static function lookAlike(string $a, string $b): bool
    {
        if (self::fold($a) === self::fold($b)) {
            return true;
        }
        static $spoof = null;
        $spoof ??= new \Spoofchecker();
        // One name as written beside the other in capitals or in small letters:
        // both changed at once ("PCL5" and "PC15" as "pcl5" and "pc15") is not what a reader sees.
        [$pa, $pb] = [self::prefold($a), self::prefold($b)];
        foreach ([[$pa, $pb], [mb_strtoupper($pa), $pb], [mb_strtolower($pa), $pb], [$pa, mb_strtoupper($pb)],
                     [$pa, mb_strtolower($pb)]] as [$x, $y]) {
            if ($x === $y || $spoof->areConfusable($x, $y)) {
                return true;
            }
        }
        return false;
    }

    /** The first of $taken that $name looks like, or null. */
    public static function lookAlikeOf(string $name, iterable $taken): ?string
    {
        foreach ($taken as $other) {
            if ($other !== $name && self::lookAlike($name, $other)) {
                return $other;
            }
        }
        return null;
    }

    /**
     * The first of $words that $name holds once both are folded ("先生(本物)"
     * holds 先生, "センセイ" holds せんせい), or null. Words of one character
     * are left out: they would be in too many names.
     *
     * @param iterable<string> $words
     */
    public static function holdsWordOf(string $name, iterable $words): ?string
    {
        $folded = self::fold($name);
        foreach ($words as $w) {
            $fw = self::fold($w);
            if (mb_strlen($fw) >= 2 && str_contains($folded, $fw)) {
                return $w;
            }
        }
        return null;
    }

    /**
     * A name as a reader takes it: compatibility forms (fullwidth letters,
     * halfwidth kana), a spacing sound mark or a mark like it after a kana
     * as the composed kana, small kana as large ones, every dash and
     * horizontal bar as "-", hiragana as katakana, and case folded.
     */
    public static function fold(string $s): string
    {
        static $memo = [];
        if (isset($memo[$s])) {
            return $memo[$s];
        }
        $f = self::prefold($s);
        $cf = \Normalizer::normalize($f, \Normalizer::FORM_KC_CF);
        if (count($memo) > 5000) {
            $memo = [];
        }
        return $memo[$s] = $cf === false ? $f : $cf;
    }

    /** self::fold() short of case folding, which would hide O from 0 and I from l. */
    private static function prefold(string $s): string
    {
        static $memo = [];
        if (count($memo) > 5000) {
            $memo = [];
        }
        return $memo[$s] ??= self::prefoldOnce($s);
    }

    private static function prefoldOnce(string $s): string
    {
        // Sound marks written apart (゛ ゜, or a quote or degree sign for them):
        // NFKC leaves them a blank before the combining mark, so they never compose.
        $s = (string) preg_replace(['/(?<=[\p{Hiragana}\p{Katakana}])[゛"＂〃″”“]/u', '/(?<=[\p{Hiragana}\p{Katakana}])[゜°]/u'],
            ["\u{3099}", "\u{309A}"], $s);
        $n = \Normalizer::normalize($s, \Normalizer::FORM_KC);
        if ($n === false) {
            return $s;
        }
        $n = (string) \Normalizer::normalize((string) preg_replace('/ (?=[\x{3099}\x{309A}])/u', '', $n), \Normalizer::FORM_C);
        $out = '';
        foreach (mb_str_split($n) as $ch) {
            $out .= self::foldChar($ch);
        }
        static $kana = null;
        $kana ??= \Transliterator::create('Hiragana-Katakana');
        return $kana === null ? $out : (string) $kana->transliterate($out);
    }

    private static function foldChar(string $ch): string
    {
        static $memo = [];
        static $spoof = null;
        if (isset($memo[$ch])) {
            return $memo[$ch];
        }
        $cp = (int) \IntlChar::ord($ch);
        $name = (string) \IntlChar::charName($cp);
        $spoof ??= new \Spoofchecker();
        if (preg_match('/^(HIRAGANA|KATAKANA) LETTER SMALL (.+)$/', $name, $m)
            && ($big = \IntlChar::charFromName("$m[1] LETTER $m[2]")) !== null) {
            $out = \IntlChar::chr($big);
        } elseif ($ch !== '-' && (\IntlChar::hasBinaryProperty($cp, \IntlChar::PROPERTY_DASH)
            || $spoof->areConfusable($ch, '-') || $spoof->areConfusable($ch, 'ー'))) {
            $out = '-';
        } else {
            $out = $ch;
        }
        return $memo[$ch] = $out;
    }
}
