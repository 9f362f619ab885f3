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
    /** @var array<string, string>|null the best fits as strtr's map, read once */
    private static ?array $bestFit = null;

    /**
     * The phone's best-fit mappings that ICU's table leaves out (everyday
     * punctuation of Linux input methods, the yen sign and overline), from
     * the list the phones are built with.
     *
     * @return array<string, string>
     */
    public static function bestFit(): array
    {
        if (self::$bestFit !== null) {
            return self::$bestFit;
        }
        $lines = file(__DIR__ . '/cp932-bestfit.tsv', FILE_IGNORE_NEW_LINES);
        if ($lines === false) {
            throw new \RuntimeException('cp932-bestfit.tsv cannot be read');
        }
        $map = [];
        foreach ($lines as $line) {
            if (preg_match('/^([0-9A-Fa-f]+)\t([0-9A-Fa-f]+)/', $line, $m)) {
                $map[(string) \IntlChar::chr((int) hexdec($m[1]))] = (string) \IntlChar::chr((int) hexdec($m[2]));
            }
        }
        return self::$bestFit = $map;
    }

    /** What is left of a UTF-8 text once a phone has held it in code page 932. */
    public static function roundTrip(string $text): string
    {
        if (!preg_match('/[^\x00-\x7F]/', $text)) {
            return $text; // ASCII is the code page's own
        }
        if (!class_exists(\UConverter::class)) {
            throw new \RuntimeException('the PHP extension intl is missing (Debian: apt-get install php-intl)');
        }
        $bytes = \UConverter::transcode(strtr($text, self::bestFit()), 'windows-31j', 'UTF-8', ['to_subst' => '?']);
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
