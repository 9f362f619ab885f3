<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Room;
use Kurivo\Store;

/**
 * The teacher's pause of a room's mail, for a moment of discussion: while it
 * is on, the room's webmail page still takes mails but hands none out. The
 * other rooms go on. The webmail asks holds() once per poll.
 */
final class Pause
{
    private const FLAG = 'pause';

    /** @param ?Room $room null: the default room */
    public static function holds(Store $db, ?Room $room = null): bool
    {
        return self::since($db, $room) !== null;
    }

    public static function set(Store $db, Room $room, bool $on, int $now): void
    {
        $db->run('DELETE FROM kurivo_teacher_room_flags WHERE room = ? AND name = ?', [$room->id, self::FLAG]);
        if ($on) {
            $db->run('INSERT INTO kurivo_teacher_room_flags (room, name, value) VALUES (?, ?, ?)',
                [$room->id, self::FLAG, (string) $now]);
        }
    }

    /**
     * The time the room's pause began, or null. Asked without an error inside
     * the webmail's transaction, also of a database whose teacher's tables are
     * not made yet or are those of a server that knew one room only.
     *
     * @param ?Room $room null: the default room
     */
    public static function since(Store $db, ?Room $room = null): ?int
    {
        $room ??= Room::default();
        if (Schema::hasRoomFlags($db)) {
            $row = $db->one('SELECT value FROM kurivo_teacher_room_flags WHERE room = ? AND name = ?', [$room->id, self::FLAG]);
        } elseif ($room->isDefault() && Schema::has($db, Schema::OLD_FLAGS)) {
            // Not taken over yet (the teacher's page was not opened since the update): the old pause is the default room's.
            $row = $db->one('SELECT value FROM ' . Schema::OLD_FLAGS . ' WHERE name = ?', [self::FLAG]);
        } else {
            return null;
        }
        return $row === null || $row['value'] === '' ? null : (int) $row['value'];
    }
}
