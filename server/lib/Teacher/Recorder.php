<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * Records that a lesson page was reached, for the phone whose PC asked: the
 * address is turned into the name the PC uses in the newest lesson of the
 * room the page's address names. Only the kind of step and counts or field
 * names are kept, never what was typed.
 */
final class Recorder
{
    /** The same page of the same PC is recorded again only after this many seconds. */
    public const REPEAT_SECONDS = 10;
    /** The most steps one PC leaves in a lesson: far more than all the lessons' pages. */
    public const MAX_PER_PC = 300;

    /**
     * For the lesson pages: records and never fails the page (a lesson goes
     * on even when the teacher's records cannot be written).
     *
     * @param array<string, int|bool|list<string>> $detail
     * @param ?Room $room the page's room; null: the one its address names
     */
    public static function step(string $kind, array $detail = [], ?Room $room = null): void
    {
        if (\Kurivo\Origin::embeddedElsewhere($_SERVER)) {
            return; // another site's page loading this one as an image or a frame
        }
        try {
            // A malformed room records nothing (and the page refuses it).
            $room ??= Room::fromQuery($_GET);
            $settings = Settings::load();
            $db = Store::open($settings);
            Schema::ensure($db);
            // A form sent is an answer of its own, even the same as a moment ago; a page loaded again is not.
            self::record($db, (string) ($_SERVER['REMOTE_ADDR'] ?? ''), $kind, $detail, time(), $room,
                ($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'POST');
        } catch (\Throwable $e) {
            error_log('kurivo: the step could not be recorded: ' . $e->getMessage());
        }
    }

    /**
     * @param array<string, mixed> $detail
     * @param ?Room $room null: the default room
     * @param bool $reload a page load (the same step of the phone a moment ago is not recorded again),
     *                     not a form sent
     * @return bool whether something was recorded (not before the room's first lesson, nor
     *              a repeat of the PC's last step of that page, nor past the PC's cap)
     */
    public static function record(Store $db, string $address, string $kind, array $detail, int $now, ?Room $room = null,
                                  bool $reload = true): bool
    {
        if (!isset(Steps::EVENTS[$kind])) {
            throw new \InvalidArgumentException("unknown step $kind");
        }
        $lesson = Lesson::latest($db, $room);
        if ($lesson === null || \Kurivo\Lessons::barred($db, $lesson['id'], $address)) {
            return false;
        }
        $phone = self::phoneOf($db, $lesson['id'], $address);
        $json = json_encode(self::safeDetail($detail), JSON_UNESCAPED_UNICODE | JSON_THROW_ON_ERROR);
        // A page reloaded again and again is one step: the same step (kind and
        // detail) of a phone once in REPEAT_SECONDS, and at most MAX_PER_PC
        // steps of a PC in a lesson.
        $mine = $db->one(
            'SELECT COUNT(*) AS n, MAX(CASE WHEN kind = ? AND phone = ? AND detail = ? THEN created_at END) AS last
             FROM kurivo_events WHERE lesson_id = ? AND address = ?',
            [$kind, $phone, $json, $lesson['id'], mb_substr($address, 0, 64)]
        );
        if ((int) $mine['n'] >= self::MAX_PER_PC
            || ($reload && $mine['last'] !== null && $now - (int) $mine['last'] < self::REPEAT_SECONDS)) {
            return false;
        }
        // The newest mail so far puts the step in order among the mails of the same second.
        $seen = (int) ($db->one('SELECT MAX(id) AS m FROM kurivo_mails')['m'] ?? 0);
        $db->run(
            'INSERT INTO kurivo_events (lesson_id, phone, address, kind, detail, created_at, mail_seen)
             VALUES (?, ?, ?, ?, ?, ?, ?)',
            [$lesson['id'], $phone, mb_substr($address, 0, 64), $kind, $json, $now, $seen]
        );
        return true;
    }

    /** The name the PC of $address uses in the lesson, '' when it has none yet. */
    public static function phoneOf(Store $db, int $lesson, string $address): string
    {
        $row = $db->one(
            'SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ? ORDER BY last_seen DESC LIMIT 1',
            [$lesson, $address]
        );
        return $row === null ? '' : (string) $row['name'];
    }

    /**
     * How many pupils (phones, or PCs without a name yet) of the room's newest
     * lesson have reached a step, for a page that shows the class its own
     * count; 0 when the records cannot be read.
     */
    public static function pupilsAt(string $kind, Room $room): int
    {
        try {
            $db = Store::open(Settings::load());
            $lesson = Lesson::latest($db, $room);
            if ($lesson === null || !Schema::exists($db)) {
                return 0;
            }
            $who = [];
            foreach ($db->all('SELECT phone, address FROM kurivo_events WHERE lesson_id = ? AND kind = ?', [$lesson['id'], $kind]) as $r) {
                $who[Classroom::who((string) $r['phone'], (string) $r['address'])] = true;
            }
            return count($who);
        } catch (\Throwable $e) {
            error_log('kurivo: the class count could not be read: ' . $e->getMessage());
            return 0;
        }
    }

    /**
     * Keeps numbers, yes/no and lists of field keys; drops anything else, so
     * that a page cannot store a typed text here even by mistake.
     *
     * @param array<string, mixed> $detail
     * @return array<string, int|bool|list<string>>
     */
    public static function safeDetail(array $detail): array
    {
        $out = [];
        foreach ($detail as $k => $v) {
            if (!is_string($k) || !preg_match('/^[a-z_]{1,20}$/', $k)) {
                continue;
            }
            if (is_int($v) || is_bool($v)) {
                $out[$k] = $v;
            } elseif (is_array($v)) {
                $keys = array_values(array_filter($v, static fn ($f): bool => is_string($f)
                    && (isset(Steps::PRIVACY_RISKY[$f]) || isset(Steps::PRIVACY_OTHER[$f]))));
                $out[$k] = $keys;
            }
        }
        return $out;
    }
}
