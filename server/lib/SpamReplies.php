<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * The spam lesson's scripted follow-ups: a mail to SENDER starts, for the
 * phone that sent it, the sequence of replies read from the teacher's data
 * file. Each reply is due once the phone has polled after_polls times and
 * after_minutes have passed since the registration mail.
 */
final class SpamReplies
{
    public const SENDER = 'spam_Mail';

    /** @param list<array{after_polls: int, after_minutes: float, subject: string, body: string}> $steps */
    private function __construct(public readonly array $steps)
    {
    }

    public static function load(string $file): self
    {
        $json = @file_get_contents($file);
        if ($json === false) {
            throw new \RuntimeException("cannot read the spam replies file $file");
        }
        try {
            $data = json_decode($json, true, 16, JSON_THROW_ON_ERROR);
        } catch (\JsonException $e) {
            throw new \RuntimeException("the spam replies file $file is not valid JSON: " . $e->getMessage());
        }
        return self::fromArray(is_array($data) ? $data : [], $file);
    }

    /** @param array<mixed> $data */
    public static function fromArray(array $data, string $origin = 'spam replies'): self
    {
        $replies = $data['replies'] ?? null;
        if (!is_array($replies)) {
            throw new \RuntimeException("$origin: \"replies\" must be a list");
        }
        $steps = [];
        foreach (array_values($replies) as $i => $r) {
            $n = $i + 1;
            if (!is_array($r) || !is_string($r['subject'] ?? null)) {
                throw new \RuntimeException("$origin: reply $n needs a \"subject\" text");
            }
            $body = $r['body'] ?? '';
            if (is_array($body)) {
                $body = implode("\n", array_map('strval', $body));
            }
            if (!is_string($body)) {
                throw new \RuntimeException("$origin: reply $n: \"body\" must be a text or a list of lines");
            }
            $polls = $r['after_polls'] ?? 0;
            $minutes = $r['after_minutes'] ?? 0;
            if (!is_int($polls) || $polls < 0 || !is_numeric($minutes) || $minutes < 0) {
                throw new \RuntimeException("$origin: reply $n: after_polls and after_minutes must be numbers of 0 or more");
            }
            $steps[] = [
                'after_polls' => $polls,
                'after_minutes' => (float) $minutes,
                'subject' => MailText::clean($r['subject']),
                'body' => MailText::clean($body),
            ];
        }
        return new self($steps);
    }

    /**
     * Plans the replies for $phone, unless a sequence already runs for it in
     * this lesson (a second registration does not start the threats anew).
     * The replies' links to the server name the phone's room, so that the
     * member page finds the phone's lesson.
     */
    public function register(Store $db, int $lesson, string $phone, int $polls, int $now, string $base,
                             ?Room $room = null): void
    {
        $room ??= Room::default();
        if ($db->one('SELECT 1 AS x FROM kurivo_spam WHERE lesson_id = ? AND phone = ?', [$lesson, $phone]) !== null) {
            return;
        }
        $vars = ['{name}' => $phone, '{base}' => $base];
        foreach ($this->steps as $i => $s) {
            $db->run(
                'INSERT INTO kurivo_spam (lesson_id, phone, step, due_polls, due_at, subject, body, sent)
                 VALUES (?, ?, ?, ?, ?, ?, ?, 0)',
                [$lesson, $phone, $i, $polls + $s['after_polls'], $now + (int) round($s['after_minutes'] * 60),
                 strtr($room->inLinks($s['subject']), $vars), strtr($room->inLinks($s['body']), $vars)]
            );
        }
    }

    /** Turns the replies that are due into mails from SENDER, in their order. */
    public static function deliverDue(Store $db, int $lesson, string $phone, int $polls, int $now): void
    {
        $due = $db->all(
            'SELECT step, subject, body FROM kurivo_spam
             WHERE lesson_id = ? AND phone = ? AND sent = 0 AND due_polls <= ? AND due_at <= ?
             ORDER BY step',
            [$lesson, $phone, $polls, $now]
        );
        foreach ($due as $row) {
            // Marked first: of two polls of the phone at once (PostgreSQL,
            // MariaDB), only the one that marks the step sends the reply.
            $marked = $db->run(
                'UPDATE kurivo_spam SET sent = 1 WHERE lesson_id = ? AND phone = ? AND step = ? AND sent = 0',
                [$lesson, $phone, $row['step']]
            )->rowCount();
            if ($marked === 1) {
                $db->run(
                    'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
                     VALUES (?, ?, ?, ?, ?, ?)',
                    [$lesson, self::SENDER, $phone, $row['subject'], $row['body'], $now]
                );
            }
        }
    }
}
