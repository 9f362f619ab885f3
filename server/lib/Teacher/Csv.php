<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

/**
 * The lesson's records as CSV for a spreadsheet: UTF-8 with a byte-order
 * mark (so that a spreadsheet on a Japanese PC does not read it as Shift_JIS),
 * CRLF line ends, and no cell that a spreadsheet would take for a formula.
 */
final class Csv
{
    public const BOM = "\u{FEFF}";

    /** @param array<string, mixed> $state Classroom::state() */
    public static function events(array $state): string
    {
        $rows = [['時刻', '名前', '種類', '内容']];
        $types = ['step' => '教材', 'sent' => '送信', 'received' => '受信'];
        foreach ($state['timeline'] as $t) {
            $rows[] = [$t['time'], $t['who'], $types[$t['type']] ?? $t['type'], $t['text']];
        }
        return self::write($rows);
    }

    /** @param array<string, mixed> $state */
    public static function mails(array $state): string
    {
        $rows = [['番号', '送信時刻', '差出人', '宛先', '件名', '本文', '届いた時刻']];
        foreach ($state['mails'] as $m) {
            $rows[] = [(string) $m['id'], $m['time'], $m['sender'], $m['recipient'], $m['subject'], $m['body'],
                       $m['delivered'] ?? '（未配達）'];
        }
        return self::write($rows);
    }

    /**
     * One row per pupil, one column per step: when the pupil first reached it, or empty.
     *
     * @param array<string, mixed> $state
     */
    public static function table(array $state): string
    {
        $head = ['名前', 'パソコン'];
        foreach ($state['steps'] as $s) {
            $head[] = $s['lesson'] . '：' . $s['label'];
        }
        $rows = [$head];
        foreach ($state['phones'] as $p) {
            $row = [$p['name'], $p['address']];
            foreach ($state['steps'] as $s) {
                $row[] = $p['reached'][$s['key']] ?? '';
            }
            $rows[] = $row;
        }
        return self::write($rows);
    }

    /** @param list<list<string>> $rows */
    public static function write(array $rows): string
    {
        $out = fopen('php://memory', 'w+');
        foreach ($rows as $row) {
            fputcsv($out, array_map([self::class, 'cell'], $row), ',', '"', '', "\r\n");
        }
        rewind($out);
        $text = (string) stream_get_contents($out);
        fclose($out);
        return self::BOM . $text;
    }

    /** A pupil's mail beginning with "=" stays text: a leading apostrophe keeps it from running as a formula. */
    public static function cell(string $v): string
    {
        return preg_match('/^[=+\-@\t\r]/', $v) ? "'" . $v : $v;
    }
}
