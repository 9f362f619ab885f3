<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * One request to the webmail page: bind the sender, take the acknowledgement
 * of the previous answer, store a mail, and choose the mails for this answer.
 *
 * A mail counts as delivered only when the phone's next request returns the
 * acknowledgement of the answer that listed it; mails of an answer that was
 * never acknowledged are listed again.
 */
final class Webmail
{
    public function __construct(
        private readonly Store $db,
        private readonly Settings $settings,
        private readonly ?SpamReplies $spam,
    ) {
    }

    /**
     * @param array{from?: string, to?: string, subject?: string, body?: string, ack?: string} $in
     * @param string $base the server's address for links in mails, "http://host/path/"
     */
    public function handle(array $in, string $address, int $now, string $base = ''): Answer
    {
        $field = static fn (string $k): string => MailText::clean((string) ($in[$k] ?? ''));
        $from = $field('from');
        $to = $field('to');
        $subject = $field('subject');
        $body = $field('body');
        $ack = (string) ($in['ack'] ?? '');

        return $this->db->transaction(function () use ($from, $to, $subject, $body, $ack, $address, $now, $base): Answer {
            $answer = new Answer();
            $lesson = $this->lesson($now);

            if ($from === '') {
                if ($to !== '') {
                    $answer->messages[] = '差出人がないため、メールは送っていません。';
                }
            } elseif (($problem = $this->badName($from, '差出人')) !== null) {
                $answer->messages[] = $problem;
            } elseif (!$this->claim($lesson, $from, $address, $now)) {
                $answer->messages[] = "「{$from}」は別のパソコンが使っている名前です。"
                    . 'この画面ではメールを送ることも読むこともできません。';
            } else {
                $this->serve($answer, $lesson, $from, $to, $subject, $body, $ack, $now, $base);
            }

            $answer->names = $this->names($lesson);
            return $answer;
        });
    }

    private function serve(Answer $answer, int $lesson, string $from, string $to, string $subject,
                           string $body, string $ack, int $now, string $base): void
    {
        if ($ack !== '') {
            $this->acknowledge($lesson, $from, $ack, $now);
        }
        $this->db->run(
            'UPDATE kurivo_phones SET polls = polls + 1, last_seen = ? WHERE lesson_id = ? AND name = ?',
            [$now, $lesson, $from]
        );
        $polls = (int) $this->db->one(
            'SELECT polls FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $from]
        )['polls'];

        if ($to !== '') {
            $this->send($answer, $lesson, $from, $to, $subject, $body, $polls, $now, $base);
        }
        SpamReplies::deliverDue($this->db, $lesson, $from, $polls, $now);
        if (Teacher\Pause::holds($this->db)) { return; } // the teacher paused all mail: it waits

        $rows = $this->db->all(
            'SELECT id, sender, subject, body, created_at FROM kurivo_mails
             WHERE lesson_id = ? AND recipient = ? AND delivered_at IS NULL
             ORDER BY id LIMIT ' . max(1, $this->settings->int('mails_per_answer')),
            [$lesson, $from]
        );
        if ($rows === []) {
            return;
        }
        $answer->ack = bin2hex(random_bytes(16));
        $zone = $this->settings->timezone();
        $ids = [];
        foreach ($rows as $r) {
            $ids[] = (int) $r['id'];
            $answer->mails[] = [
                'sender' => (string) $r['sender'],
                'date' => MailText::date((int) $r['created_at'], $zone),
                'subject' => (string) $r['subject'],
                'body' => (string) $r['body'],
            ];
        }
        foreach ($ids as $id) {
            $this->db->run('INSERT INTO kurivo_listed (token, mail_id) VALUES (?, ?)', [$answer->ack, $id]);
        }
    }

    /**
     * The phone loaded the answer with this token: its mails are delivered.
     * Each answer keeps its own list, because a mail may stand in several
     * answers (one lost, one loaded) and the one the phone kept is not always
     * the last one the server made.
     */
    private function acknowledge(int $lesson, string $phone, string $token, int $now): void
    {
        $done = $this->db->run(
            'UPDATE kurivo_mails SET delivered_at = ?
             WHERE lesson_id = ? AND recipient = ? AND delivered_at IS NULL
               AND id IN (SELECT mail_id FROM kurivo_listed WHERE token = ?)',
            [$now, $lesson, $phone, $token]
        )->rowCount();
        if ($done > 0) {
            // The lists of answers that never arrived are not needed for delivered mails.
            $this->db->run(
                'DELETE FROM kurivo_listed WHERE mail_id IN
                   (SELECT id FROM kurivo_mails WHERE lesson_id = ? AND recipient = ? AND delivered_at IS NOT NULL)',
                [$lesson, $phone]
            );
        }
    }

    private function send(Answer $answer, int $lesson, string $from, string $to, string $subject,
                          string $body, int $polls, int $now, string $base): void
    {
        $problem = $this->badName($to, '宛先', allowReserved: true)
            ?? $this->tooLong($subject, 'max_subject_length', '件名')
            ?? $this->tooLong($body, 'max_body_length', '本文');
        if ($problem !== null) {
            $answer->messages[] = $problem . 'メールは送っていません。';
            return;
        }
        $this->db->run(
            'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
             VALUES (?, ?, ?, ?, ?, ?)',
            [$lesson, $from, $to, $subject, $body, $now]
        );
        $answer->sent = true;
        if ($to === SpamReplies::SENDER && $this->spam !== null) {
            $this->spam->register($this->db, $lesson, $from, $polls, $now, $base);
        }
    }

    /** The lesson now running; a new one begins after the configured idle time. */
    private function lesson(int $now): int
    {
        $row = $this->db->one('SELECT id, last_seen FROM kurivo_lessons ORDER BY id DESC LIMIT 1');
        $idle = max(1, $this->settings->int('lesson_idle_minutes')) * 60;
        if ($row === null || $now - (int) $row['last_seen'] > $idle) {
            // Phones arriving together must not each start a lesson: the first
            // one starts it, the others find it once they get the lock.
            $this->db->lock('lesson');
            $row = $this->db->one('SELECT id, last_seen FROM kurivo_lessons ORDER BY id DESC LIMIT 1');
            if ($row === null || $now - (int) $row['last_seen'] > $idle) {
                return $this->db->insert('INSERT INTO kurivo_lessons (started_at, last_seen) VALUES (?, ?)', [$now, $now]);
            }
        }
        $this->db->run('UPDATE kurivo_lessons SET last_seen = ? WHERE id = ?', [$now, $row['id']]);
        return (int) $row['id'];
    }

    /** Takes the name for this address, or tells that another address holds it. */
    private function claim(int $lesson, string $name, string $address, int $now): bool
    {
        $row = $this->db->one(
            'SELECT address FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]
        );
        if ($row === null) {
            $this->db->run(
                'INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen)
                 VALUES (?, ?, ?, 0, ?, ?)',
                [$lesson, $name, $address, $now, $now]
            );
            return true;
        }
        return !$this->settings->bool('bind_sender') || $row['address'] === $address;
    }

    /** @return list<string> the phones of the lesson, PC2 before PC10 */
    private function names(int $lesson): array
    {
        $names = array_map(
            'strval',
            $this->db->run('SELECT name FROM kurivo_phones WHERE lesson_id = ?', [$lesson])->fetchAll(\PDO::FETCH_COLUMN)
        );
        usort($names, static fn (string $a, string $b): int => strnatcasecmp($a, $b) ?: strcmp($a, $b));
        return $names;
    }

    /**
     * A phone name must fit the address list: no '#' (it would mix with the
     * markers), no control characters, and not the text of the list's end.
     */
    private function badName(string $name, string $label, bool $allowReserved = false): ?string
    {
        $max = $this->settings->int('max_name_length');
        if (mb_strlen($name) > $max) {
            return "{$label}が長すぎます（{$max}文字まで）。";
        }
        if (str_contains($name, '#') || preg_match('/[\x00-\x1F\x7F]/', $name)
            || $name === trim(MailText::NAMES_END, '#')) {
            return "{$label}に使えない文字があります。";
        }
        if (!$allowReserved && $name === SpamReplies::SENDER) {
            return "「{$name}」は差出人に使えない名前です。";
        }
        return null;
    }

    private function tooLong(string $text, string $key, string $label): ?string
    {
        $max = $this->settings->int($key);
        $len = mb_strlen($text);
        return $len > $max ? "{$label}が長すぎます（{$len}文字、{$max}文字まで）。" : null;
    }
}
