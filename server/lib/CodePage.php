<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * The phones hold every text in code page 932 (Shift_JIS with the Windows
 * extensions) and read the page only after converting it there and back.
 * A character the code page lacks does not survive: most become "?", the
 * default-ignorable ones (zero-width space, soft hyphen, bidi controls,
 * variation selectors...) vanish without trace, and a few become a
 * look-alike. So the server keeps each text as the phones will see it,
 * converted the same way (ICU's "windows-31j", as the phone uses it), before
 * it looks for the answer's markers: a character that would vanish on the
 * phone cannot hide a marker from the server.
 */
final class CodePage
{
    /**
     * The phone's best-fit mappings that ICU's table leaves out (everyday
     * punctuation of Linux input methods, the yen sign and overline).
     */
    private const BEST_FIT = [
        "\u{301C}" => "\u{FF5E}", "\u{2016}" => "\u{2225}", "\u{2212}" => "\u{FF0D}",
        "\u{2014}" => "\u{2015}", "\u{00A2}" => "\u{FFE0}", "\u{00A3}" => "\u{FFE1}",
        "\u{00AC}" => "\u{FFE2}", "\u{00A5}" => '\\', "\u{203E}" => '~',
    ];

    /** What is left of a UTF-8 text once a phone has held it in code page 932. */
    public static function roundTrip(string $text): string
    {
        if (!preg_match('/[^\x00-\x7F]/', $text)) {
            return $text; // ASCII is the code page's own
        }
        if (!class_exists(\UConverter::class)) {
            throw new \RuntimeException('the PHP extension intl is missing (Debian: apt-get install php-intl)');
        }
        $bytes = \UConverter::transcode(strtr($text, self::BEST_FIT), 'windows-31j', 'UTF-8', ['to_subst' => '?']);
        $back = $bytes === false ? false : \UConverter::transcode($bytes, 'UTF-8', 'windows-31j');
        if ($back === false) {
            throw new \RuntimeException('conversion through code page 932 failed');
        }
        return $back;
    }

    /** Whether the text reaches a phone exactly as it is. */
    public static function survives(string $text): bool
    {
        return self::roundTrip($text) === $text;
    }
}
