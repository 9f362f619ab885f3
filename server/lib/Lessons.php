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
        if ($gone > 0) {
            self::namesChanged($db, $lessonId);
        }
        return $gone > 0;
    }

    /** Whether the teacher barred this PC (address) for the lesson. */
    public static function barred(Store $db, int $lessonId, string $address): bool
    {
        return $db->one('SELECT 1 AS x FROM kurivo_barred WHERE lesson_id = ? AND address = ?', [$lessonId, $address]) !== null;
    }

    /**
     * Inside the transaction that adds or frees a name: the sorted lists kept
     * for the lesson (names()) are no longer its names.
     */
    public static function namesChanged(Store $db, int $lessonId): void
    {
        $db->run('UPDATE kurivo_lessons SET names_version = names_version + 1 WHERE id = ?', [$lessonId]);
    }

    /**
     * The lesson's names as names() gives them, kept by the web server between
     * requests (APCu, shared by the PHP workers of one server) under the
     * lesson and its names_version, so that a poll of a school's thousands of
     * phones does not read and sort them all. Without APCu (the command line,
     * a PHP without the extension) they are read every time.
     *
     * $version is the names_version read by this request; $keep false inside
     * a transaction that itself changed the names, whose list must not be
     * kept under a version that a rollback would hand to the next change.
     *
     * @param string $stamp what else tells this lesson from another of the same id (its start)
     * @return array{list<string>, string} the names and the key they are kept under ('' when not kept)
     */
    public static function cachedNames(Store $db, int $lessonId, string $stamp, int $version, bool $keep = true): array
    {
        self::$apcu ??= function_exists('apcu_enabled') && apcu_enabled();
        if (!self::$apcu) {
            return [self::names($db, $lessonId), ''];
        }
        $key = "kurivo.names.{$db->cacheKey}.$lessonId.$stamp.$version";
        $kept = apcu_fetch($key, $hit);
        // Kept as one text, a line a name (a name holds no line break): taken
        // apart, it costs a third of an array's unserialising.
        if ($hit && is_string($kept)) {
            return [$kept === '' ? [] : explode("\n", $kept), $key];
        }
        $names = self::names($db, $lessonId);
        $text = implode("\n", $names);
        if (!$keep || count($names) !== substr_count($text, "\n") + ($names === [] ? 0 : 1)) {
            return [$names, ''];
        }
        // A list read after a later change is still the newer one: a key
        // holds its version's names or newer ones, never older.
        apcu_store($key, $text, 3600);
        return [$names, $key];
    }

    private static ?bool $apcu = null;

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
