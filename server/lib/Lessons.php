<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * Lessons and the phone names held in them. A lesson ends when no phone has
 * been served for lesson_idle_minutes, or when the teacher starts a new one;
 * a request without a phone name (the page loaded at start-up, a stray
 * browser) does not keep it alive.
 */
final class Lessons
{
    /**
     * A poll that changes nothing else writes the phone's and the lesson's
     * last_seen only when they are this old, so that a quiet class reads and
     * does not write (Webmail::quietPoll). The lesson's idle time and the
     * teacher's online mark allow for it.
     */
    public const KEEP_ALIVE_SECONDS = 60;

    /**
     * The room's lesson now running; a new one begins when the last has been
     * idle too long. $settings defaults to the server's settings file, $room
     * to the default room. Each room's lessons end and start on their own.
     */
    public static function current(Store $db, int $now, ?Settings $settings = null, ?Room $room = null): int
    {
        $room ??= Room::default();
        $idle = max(1, ($settings ?? Settings::load())->int('lesson_idle_minutes')) * 60;
        $row = self::latest($db, $room);
        if ($row === null || $now - (int) $row['last_seen'] > $idle) {
            // Phones arriving together must not each start a lesson: the first
            // one starts it, the others find it once they get the lock. Other
            // rooms do not wait for it.
            $db->lock(self::lockName($room));
            $row = self::latest($db, $room);
            if ($row === null || $now - (int) $row['last_seen'] > $idle) {
                return self::startNew($db, $now, $room);
            }
        }
        return (int) $row['id'];
    }

    /** The room's lesson now running, or null when it has none (or its last one is idle): nothing is started. */
    public static function running(Store $db, int $now, ?Settings $settings = null, ?Room $room = null): ?int
    {
        $idle = max(1, ($settings ?? Settings::load())->int('lesson_idle_minutes')) * 60;
        $row = self::latest($db, $room);
        return $row === null || $now - (int) $row['last_seen'] > $idle ? null : (int) $row['id'];
    }

    /** A new lesson of the room, with no names and no mail; the room's phones' next polls join it. */
    public static function startNew(Store $db, int $now, ?Room $room = null): int
    {
        return $db->insert('INSERT INTO kurivo_lessons (room, started_at, last_seen) VALUES (?, ?, ?)',
            [($room ?? Room::default())->id, $now, $now]);
    }

    /** The name of Store::lock() under which a room's lesson is started. */
    public static function lockName(?Room $room = null): string
    {
        $room ??= Room::default();
        return $room->isDefault() ? 'lesson' : 'lesson:' . $room->id;
    }

    /** A phone of the lesson was served. */
    public static function keepAlive(Store $db, int $lessonId, int $now): void
    {
        $db->run('UPDATE kurivo_lessons SET last_seen = ? WHERE id = ? AND last_seen < ?', [$now, $lessonId, $now]);
    }

    /**
     * Frees a name: the next PC that polls with it takes it, with the mail
     * still waiting for it, and a PC refused under it may be told again.
     * False when no PC held the name.
     */
    public static function releaseName(Store $db, int $lessonId, string $name): bool
    {
        $gone = $db->run('DELETE FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lessonId, $name])->rowCount();
        $db->run('DELETE FROM kurivo_refused WHERE lesson_id = ? AND name = ?', [$lessonId, $name]);
        return $gone > 0;
    }

    /** Whether the teacher barred this PC (address) for the lesson. */
    public static function barred(Store $db, int $lessonId, string $address): bool
    {
        return $db->one('SELECT 1 AS x FROM kurivo_barred WHERE lesson_id = ? AND address = ?', [$lessonId, $address]) !== null;
    }

    /** @return list<string> the names of the lesson, in the address list's order (PC2 before PC10) */
    public static function names(Store $db, int $lessonId): array
    {
        $names = array_map('strval',
            $db->run('SELECT name FROM kurivo_phones WHERE lesson_id = ?', [$lessonId])->fetchAll(\PDO::FETCH_COLUMN));
        // The order of self::order() from two sorts in C, a third of the time
        // of usort() for a school's 1000 names: byte order first, and PHP's
        // sort is stable, so names equal in natural order keep it.
        sort($names, SORT_STRING);
        sort($names, SORT_NATURAL | SORT_FLAG_CASE);
        return $names;
    }

    /**
     * The phones of the lesson, in the address list's order.
     *
     * @return list<array{name: string, address: string, last_seen: int}>
     */
    public static function phones(Store $db, int $lessonId): array
    {
        $phones = array_map(
            static fn (array $r): array => ['name' => (string) $r['name'], 'address' => (string) $r['address'],
                                            'last_seen' => (int) $r['last_seen']],
            $db->all('SELECT name, address, last_seen FROM kurivo_phones WHERE lesson_id = ?', [$lessonId])
        );
        usort($phones, static fn (array $a, array $b): int => self::order($a['name'], $b['name']));
        return $phones;
    }

    private static function order(string $a, string $b): int
    {
        return strnatcasecmp($a, $b) ?: strcmp($a, $b);
    }

    /**
     * The room's newest lesson (running or not), null before its first.
     *
     * @return array{id: int, started_at: int, last_seen: int}|null
     */
    public static function latest(Store $db, ?Room $room = null): ?array
    {
        $row = $db->one('SELECT id, started_at, last_seen FROM kurivo_lessons WHERE room = ? ORDER BY id DESC LIMIT 1',
            [($room ?? Room::default())->id]);
        return $row === null ? null
            : ['id' => (int) $row['id'], 'started_at' => (int) $row['started_at'], 'last_seen' => (int) $row['last_seen']];
    }
}
