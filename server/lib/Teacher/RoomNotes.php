<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Lessons;
use Kurivo\MailText;
use Kurivo\CodePage;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * What a room's webmail polls and the teacher's page tell each other beyond
 * the mail: the address the room's phones reach the server by (the links in
 * the teacher's mails must work on the pupils' PCs, not only on the
 * teacher's), and the teacher's hold of the room or of chosen phones.
 */
final class RoomNotes
{
    private const BASE = 'base:';        // the address one phone used, by name
    private const HOLD = 'hold';          // the whole room
    private const HOLD_ONE = 'hold:';     // one phone, by name

    /**
     * After a webmail answer was made: keeps the address a named phone used,
     * and says what hold the phone is under (null: none). Never fails the
     * answer: a server whose teacher's tables are missing or busy serves as
     * if nothing were held.
     */
    public static function afterPoll(Store $db, Room $room, string $phone, string $base, string $address, int $now): ?string
    {
        try {
            // Outside the webmail's transaction: made here if the teacher's page was never opened.
            Schema::ensure($db);
            if ($phone === '' && $address !== '') {
                // A phone's first page carries no name: its PC's name in the room's lesson, if it has one.
                $lesson = Lessons::latest($db, $room);
                $row = $lesson === null ? null : $db->one(
                    'SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ? ORDER BY last_seen DESC LIMIT 1',
                    [$lesson['id'], $address]);
                $phone = $row === null ? '' : (string) $row['name'];
                $base = '';    // the address is kept for a named poll only
            }
            // Only this phone's notes and the room's hold: the room holds one
            // note a phone, and a poll must not read a school's thousands.
            $notes = self::some($db, $room, $phone === '' ? [self::HOLD] : [self::HOLD, self::HOLD_ONE . $phone, self::BASE . $phone]);
            if ($phone !== '' && $base !== '' && ($notes[self::BASE . $phone] ?? null) !== $base) {
                self::put($db, $room, self::BASE . $phone, $base, $now);
            }
            return self::holdIn($notes, $phone);
        } catch (\Throwable $e) {
            error_log('kurivo: the room notes could not be read: ' . $e->getMessage());
            return null;
        }
    }

    /** @param array<string, string> $notes */
    private static function holdIn(array $notes, string $phone): ?string
    {
        if ($phone !== '' && isset($notes[self::HOLD_ONE . $phone])) {
            return $notes[self::HOLD_ONE . $phone];
        }
        return $notes[self::HOLD] ?? null;
    }

    /**
     * The address most of the room's phones use ("http://host/path/"), or
     * null before any poll. Most, not the last: one PC that sends a Host of
     * its own choosing cannot turn the links of the whole class to it.
     */
    public static function phonesBase(Store $db, Room $room): ?string
    {
        if (!Schema::hasNotes($db)) {
            return null;
        }
        $most = 'SELECT value, COUNT(*) AS n, MAX(set_at) AS last FROM kurivo_teacher_room_notes WHERE name LIKE ? %s
                 GROUP BY value ORDER BY n DESC, last DESC LIMIT 1';
        $row = $db->one(sprintf($most, 'AND room = ?'), [self::BASE . '%', $room->id])
            // A room whose phones have not polled yet: the address the phones of every room use.
            ?? $db->one(sprintf($most, ''), [self::BASE . '%']);
        return $row === null ? null : (string) $row['value'];
    }

    /**
     * The server's address for the links in a mail the teacher sends: the
     * configured public_url, else the one the room's phones use, else the
     * one the teacher's browser used (a server no phone has reached yet).
     */
    public static function linkBase(Store $db, Settings $settings, Room $room, string $teachersBase): string
    {
        $configured = trim($settings->string('public_url'));
        if (preg_match('~^https?://[^\s/?#]+(/[^\s?#]*)?$~i', $configured)) {
            return rtrim($configured, '/') . '/';
        }
        return self::phonesBase($db, $room) ?? $teachersBase;
    }

    /**
     * The holds of the room: '' => text for the whole room, name => text for
     * one phone, each with when it began.
     *
     * @return array<string, array{text: string, since: int}>
     */
    public static function holds(Store $db, Room $room): array
    {
        if (!Schema::hasNotes($db)) {
            return [];
        }
        $out = [];
        foreach ($db->all('SELECT name, value, set_at FROM kurivo_teacher_room_notes WHERE room = ?', [$room->id]) as $r) {
            $name = (string) $r['name'];
            if ($name === self::HOLD) {
                $out[''] = ['text' => (string) $r['value'], 'since' => (int) $r['set_at']];
            } elseif (str_starts_with($name, self::HOLD_ONE)) {
                $out[substr($name, strlen(self::HOLD_ONE))] = ['text' => (string) $r['value'], 'since' => (int) $r['set_at']];
            }
        }
        return $out;
    }

    /**
     * Holds the whole room ($phones empty) or the phones named. The text is
     * what the phones can show: their code page, no markers of the answer.
     *
     * @param list<string> $phones
     */
    public static function hold(Store $db, Room $room, array $phones, string $text, int $now): void
    {
        $text = MailText::neutralise(CodePage::roundTrip(MailText::clean($text)));
        if ($phones === []) {
            self::put($db, $room, self::HOLD, $text, $now);
            return;
        }
        foreach ($phones as $p) {
            self::put($db, $room, self::HOLD_ONE . $p, $text, $now);
        }
    }

    /** Releases every hold of the room, of the room and of single phones. */
    public static function release(Store $db, Room $room): void
    {
        $db->run("DELETE FROM kurivo_teacher_room_notes WHERE room = ? AND (name = ? OR name LIKE 'hold:%')",
            [$room->id, self::HOLD]);
    }

    /** @return array<string, string> */
    private static function all(Store $db, Room $room): array
    {
        return array_column($db->all('SELECT name, value FROM kurivo_teacher_room_notes WHERE room = ?', [$room->id]),
            'value', 'name');
    }

    /**
     * @param list<string> $names
     * @return array<string, string> name => value of those of the room's notes that exist
     */
    private static function some(Store $db, Room $room, array $names): array
    {
        return array_column($db->all('SELECT name, value FROM kurivo_teacher_room_notes WHERE room = ? AND name IN ('
            . implode(', ', array_fill(0, count($names), '?')) . ')', [$room->id, ...$names]), 'value', 'name');
    }

    private static function put(Store $db, Room $room, string $name, string $value, int $now): void
    {
        $changed = $db->run('UPDATE kurivo_teacher_room_notes SET value = ?, set_at = ? WHERE room = ? AND name = ?',
            [$value, $now, $room->id, $name])->rowCount();
        if ($changed > 0) {
            return;
        }
        try {
            $db->run('INSERT INTO kurivo_teacher_room_notes (room, name, value, set_at) VALUES (?, ?, ?, ?)',
                [$room->id, $name, $value, $now]);
        } catch (\PDOException $e) {
            // 23000 / 23505: another request wrote it at the same moment.
            if (!in_array((string) $e->getCode(), ['23000', '23505'], true)) {
                throw $e;
            }
        }
    }
}
