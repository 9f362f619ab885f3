<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Store;

/**
 * The teacher's pause of all mail, for a moment of discussion: while it is
 * on, the webmail page still takes mails but hands none out. The webmail
 * asks holds() once per poll.
 */
final class Pause
{
    public static function holds(Store $db): bool
    {
        // Before the teacher's page was first opened there is nothing to ask.
        if (!Schema::exists($db)) {
            return false;
        }
        return $db->one("SELECT value FROM kurivo_teacher_flags WHERE name = 'pause' AND value <> ''") !== null;
    }

    public static function set(Store $db, bool $on, int $now): void
    {
        $db->run("DELETE FROM kurivo_teacher_flags WHERE name = 'pause'");
        if ($on) {
            $db->run("INSERT INTO kurivo_teacher_flags (name, value) VALUES ('pause', ?)", [(string) $now]);
        }
    }

    /** The time the pause began, or null. */
    public static function since(Store $db): ?int
    {
        $row = $db->one("SELECT value FROM kurivo_teacher_flags WHERE name = 'pause'");
        return $row === null || $row['value'] === '' ? null : (int) $row['value'];
    }
}
