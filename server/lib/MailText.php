<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * The text that the phone reads from the webmail page: address entries, the
 * end of the address list, then the mail records. The phone cuts it at the
 * first marker of each kind, so no field may hold a marker.
 */
final class MailText
{
    public const ENTRY_END = '#c#';
    public const NAMES_END = '#WebMailNameEnd#';
    public const RECORD_END = '#s#';
    public const MARKERS = [self::ENTRY_END, self::RECORD_END, self::NAMES_END];

    /** Fullwidth number sign: looks like '#', and code page 932 holds it (0x8194). */
    public const SAFE_HASH = "\u{FF03}";

    /**
     * Replaces with SAFE_HASH every '#' that is part of a marker, counting the
     * marker that always follows a field: a field ending in "#c" would
     * otherwise end one character early in front of its "#c#". Every other
     * character stays.
     */
    public static function neutralise(string $field): string
    {
        if (!str_contains($field, '#')) {
            return $field;
        }
        $padded = $field . '#';
        $hit = [];
        foreach (self::MARKERS as $marker) {
            for ($at = strpos($padded, $marker); $at !== false; $at = strpos($padded, $marker, $at + 1)) {
                for ($i = 0, $n = strlen($marker); $i < $n; $i++) {
                    if ($marker[$i] === '#') {
                        $hit[$at + $i] = true;
                    }
                }
            }
        }
        $out = '';
        for ($i = 0, $n = strlen($field); $i < $n; $i++) {
            $out .= isset($hit[$i]) ? self::SAFE_HASH : $field[$i];
        }
        return $out;
    }

    public static function date(int $time, \DateTimeZone $zone): string
    {
        return (new \DateTimeImmutable('@' . $time))->setTimezone($zone)->format('Y/m/d H:i:s');
    }

    /**
     * @param list<string> $names
     * @param list<array{sender: string, date: string, subject: string, body: string}> $mails
     */
    public static function answer(array $names, array $mails): string
    {
        return self::addressSection($names) . self::records($mails);
    }

    /**
     * Stored text has been through the code page already; this is for rows
     * written by other hands (the teacher's page, older versions): the
     * markers are looked for in what the phone will read.
     */
    private static function field(string $s): string
    {
        return self::neutralise(CodePage::roundTrip($s));
    }

    /**
     * The names, each ended by ENTRY_END, and NAMES_END.
     *
     * @param list<string> $names
     */
    public static function addressSection(array $names): string
    {
        $text = '';
        $all = implode("\n", $names);
        if (!str_contains($all, '#') && !preg_match('/[^\x00-\x7F]/', $all)) {
            // ASCII without '#', as names mostly are: each name is its own
            // field already, and a school's 1000 names need no loop.
            $text = $names === [] ? '' : implode(self::ENTRY_END, $names) . self::ENTRY_END;
        } else {
            foreach ($names as $name) {
                $text .= self::field($name) . self::ENTRY_END;
            }
        }
        return $text . self::NAMES_END;
    }

    /**
     * The mail records that follow the address section.
     *
     * @param list<array{sender: string, date: string, subject: string, body: string}> $mails
     */
    public static function records(array $mails): string
    {
        $text = '';
        foreach ($mails as $m) {
            $text .= self::field($m['sender']) . self::ENTRY_END
                . self::field($m['date']) . self::ENTRY_END
                . self::field($m['subject']) . self::ENTRY_END
                . self::field($m['body']) . self::RECORD_END;
        }
        return $text;
    }

    /**
     * A text as it is stored and shown: line ends as the page shows them (HTML
     * turns CR LF and CR into LF anyway), no control character but line feed
     * and tab (a subject must not steer the teacher's terminal), and only what
     * survives the phones' code page (CodePage).
     */
    public static function clean(string $s): string
    {
        $s = str_replace(["\r\n", "\r"], "\n", mb_scrub($s, 'UTF-8'));
        $s = (string) preg_replace('/[\x00-\x08\x0B-\x1F\x7F\x{80}-\x{9F}]/u', '', $s);
        return CodePage::roundTrip($s);
    }
}
