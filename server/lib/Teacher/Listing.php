<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Store;

/**
 * When an answer listed a mail. The phone takes a mail from the answer that
 * lists it; the server learns it only from the next request's
 * acknowledgement, a poll (about 20 seconds) later. The teacher's page shows
 * the listing of the answer the phone kept: the last one before that
 * acknowledgement.
 */
final class Listing
{
    /**
     * Inside the webmail's transaction; a database whose teacher's tables are
     * not made yet is asked without an error and records nothing.
     *
     * @param list<int> $ids
     */
    public static function record(Store $db, array $ids, int $now): void
    {
        if ($ids === [] || !Schema::hasNotes($db)) {
            return;
        }
        foreach ($ids as $id) {
            $db->run('INSERT INTO kurivo_teacher_listed (mail_id, listed_at) VALUES (?, ?)', [$id, $now]);
        }
    }

    /**
     * The time each delivered mail of the lesson reached its phone: the last
     * listing at or before its delivery, else the delivery itself (a mail to
     * the teacher, or one delivered before listings were kept).
     *
     * @return array<int, int> mail id => time
     */
    public static function arrivals(Store $db, int $lesson): array
    {
        if (!Schema::hasNotes($db)) {
            return [];
        }
        $rows = $db->all(
            'SELECT m.id, MAX(l.listed_at) AS at FROM kurivo_mails m
             JOIN kurivo_teacher_listed l ON l.mail_id = m.id AND l.listed_at <= m.delivered_at
             WHERE m.lesson_id = ? AND m.delivered_at IS NOT NULL GROUP BY m.id', [$lesson]);
        return array_map('intval', array_column($rows, 'at', 'id'));
    }
}
