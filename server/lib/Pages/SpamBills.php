<?php
declare(strict_types=1);

namespace Kurivo\Pages;

use Kurivo\Lessons;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * The bills of the spam lesson's replies, as one PC's phone has had them: the
 * member page shows the latest, the summary the ones that came, so that page,
 * mails and summary tell the same story.
 */
final class SpamBills
{
    /** @return list<?int> each reply's bill in yen, or null where it names none; [] when the file cannot be read */
    public static function amounts(): array
    {
        try {
            $data = json_decode((string) @file_get_contents(Settings::load()->path('spam_replies')), true);
        } catch (\Throwable $e) {
            error_log('kurivo: the spam replies could not be read: ' . $e->getMessage());
            $data = null;
        }
        return array_map(static fn ($r): ?int => is_array($r) && is_int($r['amount'] ?? null) ? $r['amount'] : null,
            is_array($data['replies'] ?? null) ? array_values($data['replies']) : []);
    }

    /** The last reply the phone of $address has been sent in its room's newest lesson, or -1. */
    public static function lastStep(Room $room, string $address): int
    {
        try {
            $db = Store::open(Settings::load());
            $lesson = Lessons::latest($db, $room);
            if ($lesson === null) {
                return -1;
            }
            $phone = $db->one('SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ? ORDER BY last_seen DESC LIMIT 1',
                [$lesson['id'], $address]);
            $row = $phone === null ? null : $db->one('SELECT MAX(step) AS s FROM kurivo_spam WHERE lesson_id = ? AND phone = ? AND sent = 1',
                [$lesson['id'], (string) $phone['name']]);
            return $row === null || $row['s'] === null ? -1 : (int) $row['s'];
        } catch (\Throwable $e) {
            // The pages still show a bill, the first one, when the records cannot be read.
            error_log('kurivo: the spam replies sent could not be read: ' . $e->getMessage());
            return -1;
        }
    }

    /**
     * The bills the phone has been sent, in turn, each new amount once.
     *
     * @param list<?int> $amounts as amounts() gives them
     * @return list<int>
     */
    public static function received(array $amounts, int $lastStep): array
    {
        $out = [];
        foreach (array_slice($amounts, 0, $lastStep + 1) as $a) {
            if ($a !== null && end($out) !== $a) {
                $out[] = $a;
            }
        }
        return $out;
    }
}
