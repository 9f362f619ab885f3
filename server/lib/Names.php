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

    /**
     * Whether two different names may pass for each other: equal after
     * compatibility normalisation and case folding ("ＰＣ０５", "pc05"), or
     * confusable by Unicode's table (Cyrillic "РС05", "PCO5").
     */
    public static function lookAlike(string $a, string $b): bool
    {
        $fa = self::fold($a);
        $fb = self::fold($b);
        if ($fa === $fb) {
            return true;
        }
        static $spoof = null;
        $spoof ??= new \Spoofchecker();
        return $spoof->areConfusable($fa, $fb);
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

    private static function fold(string $s): string
    {
        $f = \Normalizer::normalize($s, \Normalizer::FORM_KC_CF);
        return $f === false ? $s : $f;
    }
}
