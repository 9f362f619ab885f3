<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Store;

/**
 * The lesson the teacher looks at and runs: the newest one, which is the one
 * the phones' polls keep alive. Starting a lesson and releasing a name go
 * through the webmail's own lesson rules where the server has them, so that
 * the teacher's buttons and the phones agree.
 */
final class Lesson
{
    /** @return array{id: int, started_at: int}|null the newest lesson, null before the first */
    public static function latest(Store $db): ?array
    {
        $row = $db->one('SELECT id, started_at FROM kurivo_lessons ORDER BY id DESC LIMIT 1');
        return $row === null ? null : ['id' => (int) $row['id'], 'started_at' => (int) $row['started_at']];
    }

    /** A new, empty lesson: no names, no mail, no steps. Returns its id. */
    public static function startNew(Store $db, int $now): int
    {
        if (class_exists(\Kurivo\Lessons::class) && method_exists(\Kurivo\Lessons::class, 'startNew')) {
            $id = \Kurivo\Lessons::startNew($db, $now);
            return is_array($id) ? (int) ($id['id'] ?? 0) : (int) $id;
        }
        return $db->insert('INSERT INTO kurivo_lessons (started_at, last_seen) VALUES (?, ?)', [$now, $now]);
    }

    /** Frees a pupil's name, so that another PC (or the same after a restart) may take it. */
    public static function releaseName(Store $db, int $lesson, string $name): void
    {
        if (class_exists(\Kurivo\Lessons::class) && method_exists(\Kurivo\Lessons::class, 'releaseName')) {
            \Kurivo\Lessons::releaseName($db, $lesson, $name);
            return;
        }
        $db->run('DELETE FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]);
    }
}
