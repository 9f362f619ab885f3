<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Lessons;
use Kurivo\Room;
use Kurivo\Store;

/**
 * The lesson the teacher looks at and runs: the room's newest one, which is
 * the one the room's phones' polls keep alive. Starting a lesson and
 * releasing a name go through the webmail's own lesson rules, so that the
 * teacher's buttons and the phones agree.
 */
final class Lesson
{
    /** Rooms whose lesson was seen this recently are offered on the teacher's page. */
    public const ROOM_HOURS = 12;

    /**
     * @param ?Room $room null: the default room
     * @return array{id: int, started_at: int}|null the room's newest lesson, null before its first
     */
    public static function latest(Store $db, ?Room $room = null): ?array
    {
        $row = Lessons::latest($db, $room);
        return $row === null ? null : ['id' => $row['id'], 'started_at' => $row['started_at']];
    }

    /** @return array{id: int, started_at: int, last_seen: int}|null a lesson of the room by its id */
    public static function ofRoom(Store $db, Room $room, int $id): ?array
    {
        $row = $db->one('SELECT id, started_at, last_seen FROM kurivo_lessons WHERE id = ? AND room = ?', [$id, $room->id]);
        return $row === null ? null : array_map('intval', $row);
    }

    /**
     * The room's lessons, newest first, each with how many phones it had.
     *
     * @return list<array{id: int, started_at: int, last_seen: int, phones: int}>
     */
    public static function ofRoomAll(Store $db, Room $room): array
    {
        return array_map(static fn (array $r): array => array_map('intval', $r), $db->all(
            'SELECT l.id, l.started_at, l.last_seen, (SELECT COUNT(*) FROM kurivo_phones p WHERE p.lesson_id = l.id) AS phones
             FROM kurivo_lessons l WHERE l.room = ? ORDER BY l.id DESC', [$room->id]));
    }

    /**
     * Deletes an earlier lesson of the room with everything it kept. The
     * newest lesson stays: the room's phones are in it.
     */
    public static function delete(Store $db, Room $room, int $id): bool
    {
        $newest = self::latest($db, $room);
        if ($newest === null || $newest['id'] === $id || self::ofRoom($db, $room, $id) === null) {
            return false;
        }
        $mails = 'SELECT id FROM kurivo_mails WHERE lesson_id = ?';
        $db->run("DELETE FROM kurivo_listed WHERE mail_id IN ($mails)", [$id]);
        if (Schema::hasNotes($db)) {
            $db->run("DELETE FROM kurivo_teacher_listed WHERE mail_id IN ($mails)", [$id]);
        }
        foreach (['kurivo_mails', 'kurivo_phones', 'kurivo_spam', 'kurivo_refused', 'kurivo_events', 'kurivo_teacher_senders'] as $t) {
            $db->run("DELETE FROM $t WHERE lesson_id = ?", [$id]);
        }
        $db->run('DELETE FROM kurivo_lessons WHERE id = ?', [$id]);
        return true;
    }

    /** A new, empty lesson of the room: no names, no mail, no steps. Returns its id. */
    public static function startNew(Store $db, int $now, Room $room): int
    {
        // Under the room's lesson lock: a phone that finds the room idle at this moment joins this lesson, not one of its own.
        $db->lock(Lessons::lockName($room));
        return Lessons::startNew($db, $now, $room);
    }

    /** Frees a pupil's name, so that another PC (or the same after a restart) may take it. */
    public static function releaseName(Store $db, int $lesson, string $name): void
    {
        Lessons::releaseName($db, $lesson, $name);
    }

    /**
     * The rooms to offer: the default room, every room with a lesson seen in
     * the last ROOM_HOURS hours that has phones, and the room the teacher is on, in the
     * order a teacher reads room names (2-2 before 2-10).
     *
     * @return list<Room>
     */
    public static function rooms(Store $db, int $now, Room $current): array
    {
        // Only rooms whose lesson has phones: a room asked for by a page load alone is no room in use.
        $ids = array_map('strval', $db->run(
            'SELECT DISTINCT l.room FROM kurivo_lessons l
             WHERE l.last_seen >= ? AND EXISTS (SELECT 1 FROM kurivo_phones p WHERE p.lesson_id = l.id)',
            [$now - self::ROOM_HOURS * 3600])->fetchAll(\PDO::FETCH_COLUMN));
        $ids[] = $current->id;
        $ids = array_values(array_unique(array_filter($ids, static fn (string $id): bool => $id !== '')));
        usort($ids, static fn (string $a, string $b): int => strnatcasecmp($a, $b) ?: strcmp($a, $b));
        $rooms = [Room::default()];
        foreach ($ids as $id) {
            try {
                $rooms[] = Room::fromQuery(['room' => $id]);
            } catch (\InvalidArgumentException) {
                // not a room a page could have made: nothing to offer
            }
        }
        return $rooms;
    }
}
