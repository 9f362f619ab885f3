<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Store;
use PDOException;

/**
 * The teacher's tables beside the webmail's: sessions and failed logins (so
 * that a web node keeps nothing of its own), the steps the lesson pages
 * record, the switches of each room's class (the mail pause) and the names
 * the teacher wrote from.
 *
 * Created on first use by the teacher's pages and the step recorder, outside
 * any transaction (MySQL commits on CREATE TABLE).
 */
final class Schema
{
    // The table made last: a database from an older version lacks it, and gets the new tables.
    private const PROBE = 'kurivo_teacher_room_notes';
    private const ROOM_FLAGS = 'kurivo_teacher_room_flags';
    private const TABLES = ['kurivo_teacher_sessions', 'kurivo_teacher_throttle', 'kurivo_events', 'kurivo_teacher_senders',
                            self::ROOM_FLAGS, 'kurivo_teacher_listed', self::PROBE];
    /** The switches of a server that knew one room only: they are the default room's. */
    public const OLD_FLAGS = 'kurivo_teacher_flags';

    public static function ensure(Store $db): void
    {
        try {
            // Every table in one statement: a database lacking any (an older version's) gets the missing ones.
            $db->pdo->query('SELECT 1 FROM ' . implode(', ', self::TABLES) . ' WHERE 1 = 0');
            return;
        } catch (PDOException) {
            // first use: create the tables below
        }
        $old = self::has($db, self::OLD_FLAGS);
        foreach (self::statements($db->driver) as $sql) {
            try {
                $db->pdo->exec($sql);
            } catch (PDOException $e) {
                // MySQL has no CREATE INDEX IF NOT EXISTS: an earlier, unfinished run made it.
                if (!($db->driver === 'mysql' && str_contains($sql, 'INDEX') && ($e->errorInfo[1] ?? 0) === 1061)) {
                    throw $e;
                }
            }
        }
        if ($old) {
            self::takeOverOldFlags($db);
        }
    }

    /**
     * The old pause (a flag without a room) goes on holding the default room.
     * Two first requests may both copy: the second finds the row there.
     */
    private static function takeOverOldFlags(Store $db): void
    {
        try {
            $db->pdo->exec('INSERT INTO ' . self::ROOM_FLAGS . " (room, name, value)
                SELECT '', f.name, f.value FROM " . self::OLD_FLAGS . " f
                WHERE f.value <> '' AND NOT EXISTS (SELECT 1 FROM " . self::ROOM_FLAGS . " r WHERE r.room = '' AND r.name = f.name)");
        } catch (PDOException $e) {
            // 23000 (MySQL, SQLite) / 23505 (PostgreSQL): the other request's copy came first.
            if (!in_array((string) $e->getCode(), ['23000', '23505'], true)) {
                throw $e;
            }
        }
    }

    /**
     * Whether the tables are there, asked without an error: inside the
     * webmail's transaction a failed statement would abort it on PostgreSQL.
     */
    public static function exists(Store $db): bool
    {
        return self::has($db, 'kurivo_teacher_senders');
    }

    /** Whether the room switches are there (a database of an older version may have only the old ones). */
    public static function hasRoomFlags(Store $db): bool
    {
        return self::has($db, self::ROOM_FLAGS);
    }

    /** Whether the room notes and the listing times are there (the tables of this version). */
    public static function hasNotes(Store $db): bool
    {
        return self::has($db, self::PROBE);
    }

    /** Whether a table is there, asked without an error (see exists()). */
    public static function has(Store $db, string $table): bool
    {
        $sql = match ($db->driver) {
            'sqlite' => "SELECT 1 AS x FROM sqlite_master WHERE type = 'table' AND name = ?",
            'pgsql' => 'SELECT 1 AS x FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?',
            default => 'SELECT 1 AS x FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = ?',
        };
        return $db->one($sql, [$table]) !== null;
    }

    /** @return list<string> */
    private static function statements(string $driver): array
    {
        [$id, $text, $name] = match ($driver) {
            'pgsql' => ['BIGSERIAL PRIMARY KEY', 'TEXT', 'VARCHAR(64)'],
            'mysql' => ['BIGINT AUTO_INCREMENT PRIMARY KEY', 'MEDIUMTEXT', 'VARCHAR(64)'],
            default => ['INTEGER PRIMARY KEY AUTOINCREMENT', 'TEXT', 'VARCHAR(64)'],
        };
        $tail = $driver === 'mysql' ? ' ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin' : '';
        $index = 'CREATE INDEX kurivo_events_lesson ON kurivo_events (lesson_id, id)';
        $listedIndex = 'CREATE INDEX kurivo_teacher_listed_mail ON kurivo_teacher_listed (mail_id)';
        if ($driver !== 'mysql') {
            $index = str_replace('CREATE INDEX', 'CREATE INDEX IF NOT EXISTS', $index);
            $listedIndex = str_replace('CREATE INDEX', 'CREATE INDEX IF NOT EXISTS', $listedIndex);
        }
        return [
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_sessions (
                token_hash VARCHAR(64) NOT NULL PRIMARY KEY,
                csrf VARCHAR(64) NOT NULL,
                address $name NOT NULL,
                created_at BIGINT NOT NULL,
                last_seen BIGINT NOT NULL
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_throttle (
                address $name NOT NULL PRIMARY KEY,
                failures INTEGER NOT NULL,
                last_failure BIGINT NOT NULL
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_events (
                id $id,
                lesson_id BIGINT NOT NULL,
                phone $name NOT NULL,
                address $name NOT NULL,
                kind VARCHAR(40) NOT NULL,
                detail $text NOT NULL,
                created_at BIGINT NOT NULL,
                mail_seen BIGINT NOT NULL
            )$tail",
            $index,
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_senders (
                lesson_id BIGINT NOT NULL,
                name $name NOT NULL,
                scenario VARCHAR(40) NOT NULL,
                PRIMARY KEY (lesson_id, name, scenario)
            )$tail",
            // room: '' for the default room, as in kurivo_lessons.
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_room_flags (
                room VARCHAR(32) NOT NULL,
                name VARCHAR(40) NOT NULL,
                value $name NOT NULL,
                PRIMARY KEY (room, name)
            )$tail",
            // When an answer listed a mail: the phone has it from then on (delivered_at is the next
            // request's acknowledgement). No key: two answers may list one mail, and neither may fail.
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_listed (
                mail_id BIGINT NOT NULL,
                listed_at BIGINT NOT NULL
            )$tail",
            $listedIndex,
            // Longer texts per room: the address the room's phones reach the server by, the teacher's hold.
            "CREATE TABLE IF NOT EXISTS kurivo_teacher_room_notes (
                room VARCHAR(32) NOT NULL,
                name VARCHAR(80) NOT NULL,
                value $text NOT NULL,
                set_at BIGINT NOT NULL,
                PRIMARY KEY (room, name)
            )$tail",
        ];
    }
}
