<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * The later mails of a scenario series, as a lesson page meets them: a pupil
 * who blocks the sender, or never answers the offer, gets none of the mails
 * still to come, as a blocked sender's messages stop on a real phone.
 */
final class FollowUps
{
    /**
     * Stops the mails of scenario $scenario that the phone of $address has
     * not been given yet, due or not. Never fails the page.
     *
     * @return int how many mails were stopped
     */
    public static function stop(string $scenario, Room $room, string $address): int
    {
        try {
            $settings = Settings::load();
            $db = Store::open($settings);
            Schema::ensure($db);
            return $db->transaction(static fn (): int => self::stopIn($db, $settings, $scenario, $room, $address));
        } catch (\Throwable $e) {
            error_log('kurivo: the series could not be stopped: ' . $e->getMessage());
            return 0;
        }
    }

    public static function stopIn(Store $db, Settings $settings, string $scenario, Room $room, string $address): int
    {
        $lesson = Lesson::latest($db, $room);
        if ($lesson === null) {
            return 0;
        }
        $phone = Recorder::phoneOf($db, $lesson['id'], $address);
        if ($phone === '') {
            return 0;
        }
        // The scenario's senders: the file's, and any name the teacher sent it from in this lesson.
        $senders = [];
        try {
            $s = Scenarios::load(Scenarios::file($settings))->find($scenario);
            if ($s !== null) {
                $senders[] = $s['sender'];
            }
        } catch (\RuntimeException) {
            // a broken scenario file: the names the lesson used are still known
        }
        foreach (Senders::used($db, $lesson['id']) as $u) {
            if ($u['scenario'] === $scenario) {
                $senders[] = $u['name'];
            }
        }
        $senders = array_values(array_unique($senders));
        if ($senders === []) {
            return 0;
        }
        $in = implode(',', array_fill(0, count($senders), '?'));
        // A mail an answer has listed may be on the phone already: it stays, as the teacher's withdrawal leaves it.
        return $db->run(
            "DELETE FROM kurivo_mails
             WHERE lesson_id = ? AND recipient = ? AND sender IN ($in) AND delivered_at IS NULL
               AND NOT EXISTS (SELECT 1 FROM kurivo_listed l WHERE l.mail_id = kurivo_mails.id)",
            [$lesson['id'], $phone, ...$senders]
        )->rowCount();
    }
}
