<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * The phone's reading of the answer text, written from the phone's rules
 * (positions from 1, first marker of each kind, a missing marker costing two
 * characters), so that the server's text is checked against the reader and
 * not against the writer.
 */
final class PhoneParse
{
    /** @return array{names: list<string>, mails: list<array{sender: string, date: string, subject: string, body: string}>} */
    public static function parse(string $t): array
    {
        $p = self::pos($t, '#WebMailNameEnd#');
        $a = self::left($t, $p - 1);
        $m = self::from($t, $p + 16);
        $names = [];
        while (($q = self::pos($a, '#c#')) > 1) {
            $names[] = self::left($a, $q - 1);
            $a = self::from($a, $q + 3);
        }
        $mails = [];
        while (self::pos($m, '#s#') > 1) {
            $rec = [];
            foreach (['sender', 'date', 'subject'] as $f) {
                $q = self::pos($m, '#c#');
                $rec[$f] = self::left($m, $q - 1);
                $m = self::from($m, $q + 3);
            }
            $q = self::pos($m, '#s#');
            $rec['body'] = self::left($m, $q - 1);
            $m = self::from($m, $q + 3);
            $mails[] = $rec;
        }
        return ['names' => $names, 'mails' => $mails];
    }

    /** 1-based position of the first $needle, 0 when absent. */
    private static function pos(string $s, string $needle): int
    {
        $p = mb_strpos($s, $needle);
        return $p === false ? 0 : $p + 1;
    }

    private static function left(string $s, int $k): string
    {
        return $k <= 0 ? '' : mb_substr($s, 0, $k);
    }

    private static function from(string $s, int $i): string
    {
        return $i < 1 ? $s : mb_substr($s, $i - 1);
    }
}
