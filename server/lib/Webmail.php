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
 *
 * A send the server does not store comes back to its sender as a returned
 * mail from Names::SYSTEM in the answer to that send, as mail systems return
 * undeliverable mail: the phone shows "sent" whatever the page says.
 */
final class Webmail
{
    /** What a PC the teacher barred for the lesson is answered. */
    public const BARRED = 'このパソコンは、先生がこの授業で止めています。先生に知らせてください。';

    /**
     * The later mails of a teacher's series are stored with the time they are
     * due and handed out from then on. A mail is handed out up to this long
     * before its time, so that the clocks of several web nodes (or a request
     * that took its time a moment before another stored a mail) never hold an
     * ordinary mail back for a poll; a series' steps lie minutes apart.
     */
    public const SERIES_EARLY_SECONDS = 30;

    /** The room whose lesson this request belongs to: its phones, their mail and no other room's. */
    private readonly Room $room;

    /** @param ?Room $room null: the default room */
    public function __construct(
        private readonly Store $db,
        private readonly Settings $settings,
        private readonly ?SpamReplies $spam,
        ?Room $room = null,
    ) {
        $this->room = $room ?? Room::default();
    }

    /**
     * @param array{from?: string, to?: string, subject?: string, body?: string, ack?: string, sendid?: string} $in
     * @param string $base the server's address for links in mails, "http://host/path/"
     */
    public function handle(array $in, string $address, int $now, string $base = ''): Answer
    {
        $raw = static fn (string $k): string => str_replace(["\r\n", "\r"], "\n", mb_scrub((string) ($in[$k] ?? ''), 'UTF-8'));
        // Names are judged as sent: one that the phones would show otherwise is refused, not mended.
        $from = $raw('from');
        $to = $raw('to');
        $subject = MailText::clean($raw('subject'));
        $body = MailText::clean($raw('body'));
        $ack = (string) ($in['ack'] ?? '');
        // The phone's id of the mail it sends, the same for every attempt; a
        // value the phones never make is no id at all.
        $sendId = (string) ($in['sendid'] ?? '');
        $sendId = preg_match('/^[0-9A-Za-z-]{1,64}$/D', $sendId) ? $sendId : '';

        if ($to === '' && $from !== '' && ($quiet = $this->quietPoll($from, $address, $now)) !== null) {
            return $quiet;
        }
        return $this->db->transaction(function () use ($from, $to, $subject, $body, $ack, $sendId, $address, $now, $base): Answer {
            $this->namesChanged = false; // a retried transaction starts again
            $answer = new Answer();
            $running = Lessons::running($this->db, $now, $this->settings, $this->room);
            if ($running !== null && Lessons::barred($this->db, $running, $address)) {
                // Barred by the teacher: the PC is answered, and nothing of it is kept.
                $answer->messages[] = self::BARRED;
                $this->listNames($answer, $running);
                return $answer;
            }
            $problem = $from === '' ? ($to !== '' ? '差出人がないため、メールは送っていません。' : null) : $this->senderProblem($from);
            if ($from === '' || $problem !== null || ($running === null && ($problem = $this->roomsFull($address, $now)) !== null)) {
                // Nothing to keep: such a request starts no lesson (a page load, or
                // one PC knocking at room after room, would leave one behind each time).
                if ($problem !== null) {
                    $answer->messages[] = $problem;
                }
                if ($running !== null) {
                    $this->listNames($answer, $running);
                }
                return $answer;
            }
            $lesson = Lessons::current($this->db, $now, $this->settings, $this->room);

            if (($refusal = $this->claim($lesson, $from, $address, $now)) !== null) {
                [$why, $forGood] = $refusal;
                $answer->messages[] = $why;
                if ($why !== self::BARRED) {
                    $this->noticeOfRefusedName($answer, $lesson, $from, $address, $why, $forGood, $now);
                }
            } else {
                Lessons::keepAlive($this->db, $lesson, $now);
                $this->serve($answer, $lesson, $from, $to, $subject, $body, $ack, $now, $base, $sendId);
            }

            $this->listNames($answer, $lesson);
            return $answer;
        });
    }

    /**
     * A request whose fields PHP could not read (too large, too many): the
     * phone of this address, if it holds a name, gets its poll and a returned
     * mail saying why; $ack is the copy the form's address carries.
     */
    public function handleUnreadable(string $reason, string $ack, string $address, int $now): Answer
    {
        return $this->db->transaction(function () use ($reason, $ack, $address, $now): Answer {
            $this->namesChanged = false;
            // Only a running lesson: a request that cannot be read starts none.
            $lesson = Lessons::running($this->db, $now, $this->settings, $this->room);
            $held = $lesson !== null && $this->settings->bool('bind_sender')
                ? $this->db->all('SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ?', [$lesson, $address])
                : [];
            $answer = new Answer();
            $answer->messages[] = $reason . 'メールは送っていません。';
            $notice = self::notice('', $reason, '送るメールを短くして、もう一度送ってください。');
            if (count($held) === 1) {
                $name = (string) $held[0]['name'];
                Lessons::keepAlive($this->db, $lesson, $now);
                $this->returnToSender($answer, $lesson, $name, $notice, $now);
                $this->serve($answer, $lesson, $name, '', '', '', $ack, $now, '');
            } else {
                // No name to keep it under: it is shown in this answer only.
                $answer->mails[] = ['sender' => Names::SYSTEM, 'date' => MailText::date($now, $this->settings->timezone())]
                    + $notice;
                $answer->ack = $ack;
            }
            if ($lesson === null) {
                $answer->names = [];
            } else {
                $this->listNames($answer, $lesson);
            }
            return $answer;
        });
    }

    /** Set by claim() when this request's transaction added a name. */
    private bool $namesChanged = false;

    /** The lesson's names into the answer, from the list the server keeps while they stay the same. */
    private function listNames(Answer $answer, int $lesson): void
    {
        $row = $this->db->one('SELECT started_at, names_version FROM kurivo_lessons WHERE id = ?', [$lesson]);
        [$answer->names, $answer->namesKey] = Lessons::cachedNames($this->db, $lesson, (string) ($row['started_at'] ?? ''),
            (int) ($row['names_version'] ?? 0), !$this->namesChanged);
    }

    /**
     * Most polls change nothing: a known phone with no mail waiting (so its
     * acknowledgement, if any, has nothing left to record) and no spam reply
     * to come. Those are answered from reads alone, without the write lock
     * that SQLite gives to one request at a time and without row locks
     * elsewhere; only when its keep-alive or the lesson's is due does such a
     * poll write them, in a transaction of those two rows and nothing else.
     * Null: the poll has something else to write and takes the full path. A
     * mail that arrives between these reads comes with the next poll, 20
     * seconds later.
     */
    private function quietPoll(string $from, string $address, int $now): ?Answer
    {
        if ($this->senderProblem($from) !== null) {
            return null;
        }
        // The room's lesson (as Lessons::latest), the phone in it and whether
        // anything waits for it, in one statement (one round trip to a database server).
        $phone = $this->db->one(
            'SELECT l.id, l.started_at, l.names_version, l.last_seen AS lesson_seen, p.address, p.last_seen,
                    EXISTS (SELECT 1 FROM kurivo_mails m
                            WHERE m.lesson_id = p.lesson_id AND m.recipient = p.name AND m.delivered_at IS NULL) AS mail,
                    EXISTS (SELECT 1 FROM kurivo_spam s WHERE s.lesson_id = p.lesson_id AND s.phone = p.name AND s.sent = 0) AS spam
             FROM (SELECT id, started_at, names_version, last_seen FROM kurivo_lessons WHERE room = ? ORDER BY id DESC LIMIT 1) l
             LEFT JOIN kurivo_phones p ON p.lesson_id = l.id AND p.name = ?',
            [$this->room->id, $from]
        );
        if ($phone === null) {
            return null;
        }
        $id = (int) $phone['id'];
        // A lesson idle for so long that the next poll starts a new one: the full path starts it.
        if ($now - (int) $phone['lesson_seen'] > max(1, $this->settings->int('lesson_idle_minutes')) * 60) {
            return null;
        }
        if ($phone['last_seen'] === null
            || ($this->settings->bool('bind_sender') && $phone['address'] !== $address)
            || (bool) $phone['mail'] || (bool) $phone['spam']) {
            return null;
        }
        $fresh = $this->keepAliveAfter($id, $from);
        $phoneDue = $now - (int) $phone['last_seen'] >= $fresh;
        $lessonDue = $now - (int) $phone['lesson_seen'] >= $fresh;
        if ($phoneDue || $lessonDue) {
            // As the full path writes them, without its reads inside the lock.
            $this->db->transaction(function () use ($id, $from, $now, $phoneDue, $lessonDue): void {
                if ($phoneDue) {
                    $this->db->run('UPDATE kurivo_phones SET polls = polls + 1, last_seen = ? WHERE lesson_id = ? AND name = ?',
                        [$now, $id, $from]);
                }
                if ($lessonDue) {
                    Lessons::keepAlive($this->db, $id, $now);
                }
            });
        }
        $answer = new Answer();
        [$answer->names, $answer->namesKey] = Lessons::cachedNames($this->db, $id, (string) $phone['started_at'],
            (int) $phone['names_version']);
        return $answer;
    }

    /**
     * How old this phone's keep-alive (and the lesson's, as this phone sees
     * it) may grow before a poll writes it again: between half and all of
     * Lessons::KEEP_ALIVE_SECONDS, fixed for each name of a lesson. Phones
     * that first polled in the same second would otherwise all write in the
     * same second a minute later, one after the other on SQLite.
     */
    public function keepAliveAfter(int $lesson, string $name): int
    {
        $fresh = min(Lessons::KEEP_ALIVE_SECONDS, max(1, $this->settings->int('lesson_idle_minutes')) * 30);
        $spread = intdiv($fresh, 2);
        return $fresh - crc32($lesson . "\n" . $name) % ($spread + 1);
    }

    private function serve(Answer $answer, int $lesson, string $from, string $to, string $subject,
                           string $body, string $ack, int $now, string $base, string $sendId = ''): void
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
            $this->sendOnce($answer, $lesson, $from, $to, $subject, $body, $polls, $now, $base, $sendId);
        }
        SpamReplies::deliverDue($this->db, $lesson, $from, $polls, $now);
        if (Teacher\Pause::holds($this->db, $this->room)) { return; } // the teacher paused all mail: it waits

        // Locked until the answer's list is kept: the teacher's withdrawal of
        // one of them waits, then sees it listed (or it went first, and the
        // mail is not here).
        $rows = $this->db->all(
            // A later mail of a teacher's series waits for its time (see SERIES_EARLY_SECONDS).
            'SELECT id, sender, subject, body, created_at FROM kurivo_mails
             WHERE lesson_id = ? AND recipient = ? AND delivered_at IS NULL AND created_at <= ?
             ORDER BY id LIMIT ' . max(1, $this->settings->int('mails_per_answer')) . $this->db->forUpdate(),
            [$lesson, $from, $now + self::SERIES_EARLY_SECONDS]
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
        Teacher\Listing::record($this->db, $ids, $now);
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
            // The lists of answers that never arrived are not needed for the
            // mails now delivered. Their ids are read first: a subquery on the
            // mails here would lock them on MariaDB, and two polls would deadlock.
            $ids = array_map('intval', $this->db->run('SELECT mail_id FROM kurivo_listed WHERE token = ?', [$token])
                ->fetchAll(\PDO::FETCH_COLUMN));
            if ($ids !== []) {
                $this->db->run('DELETE FROM kurivo_listed WHERE mail_id IN (' . implode(',', array_fill(0, count($ids), '?')) . ')',
                    $ids);
            }
        }
    }

    /**
     * A send whose answer was lost (a cut connection, an answer slower than
     * the phone waits) comes again with the same id: it is taken once, and the
     * repeat is answered as the first was. Without an id every send is new.
     */
    private function sendOnce(Answer $answer, int $lesson, string $from, string $to, string $subject,
                              string $body, int $polls, int $now, string $base, string $sendId): void
    {
        if ($sendId !== '') {
            $first = $this->db->one(
                'SELECT stored FROM kurivo_sends WHERE lesson_id = ? AND phone = ? AND send_id = ?',
                [$lesson, $from, $sendId]
            );
            if ($first !== null) {
                // A refused first send's returned mail is still listed until acknowledged.
                $answer->sent = (bool) $first['stored'];
                return;
            }
        }
        $this->send($answer, $lesson, $from, $to, $subject, $body, $polls, $now, $base);
        if ($sendId !== '') {
            $this->db->run(
                'INSERT INTO kurivo_sends (lesson_id, phone, send_id, stored, created_at) VALUES (?, ?, ?, ?, ?)',
                [$lesson, $from, $sendId, $answer->sent ? 1 : 0, $now]
            );
        }
    }

    private function send(Answer $answer, int $lesson, string $from, string $to, string $subject,
                          string $body, int $polls, int $now, string $base): void
    {
        // A mail to the teacher (a reply to 先生, or to a scenario mail's sender)
        // is read on the teacher's page: it counts as delivered when stored.
        $teacher = false;
        $known = $to === SpamReplies::SENDER || $this->inLesson($lesson, $to)
            || ($teacher = Teacher\Senders::isTeachers($this->db, $this->settings, $lesson, $to));
        [$problem, $advice] = $this->sendProblem($lesson, $from, $to, $subject, $body, $now, $known) ?? [null, ''];
        if ($problem !== null) {
            $answer->messages[] = $problem . 'メールは送っていません。';
            $this->returnToSender($answer, $lesson, $from, self::notice($subject, $problem, $advice, $to), $now);
            return;
        }
        $this->db->run(
            'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at, delivered_at)
             VALUES (?, ?, ?, ?, ?, ?, ?)',
            [$lesson, $from, $to, $subject, $body, $now, $teacher ? $now : null]
        );
        $answer->sent = true;
        if ($to === SpamReplies::SENDER && $this->spam !== null) {
            $this->spam->register($this->db, $lesson, $from, $polls, $now, $base, $this->room);
        }
    }

    /** @return array{string, string}|null why the mail is not stored, and what the pupil can do */
    private function sendProblem(int $lesson, string $from, string $to, string $subject, string $body, int $now,
                                 bool $known): ?array
    {
        $bad = Names::problem($to, $this->settings->int('max_name_length'), '宛先');
        if ($bad !== null) {
            return [$bad, '宛先は宛先の一覧から選んでください。'];
        }
        foreach ([[$subject, 'max_subject_length', '件名'], [$body, 'max_body_length', '本文']] as [$text, $key, $label]) {
            $max = $this->settings->int($key);
            $len = mb_strlen($text);
            if ($len > $max) {
                return ["{$label}が長すぎます（{$len}文字、{$max}文字まで）。", "{$label}を短くして、もう一度送ってください。"];
            }
        }
        if (!$known) {
            return ["宛先「{$to}」の携帯電話はこの授業にありません。", '宛先は宛先の一覧から選んでください。'];
        }
        $perMinute = $this->settings->int('max_sends_per_minute');
        $sent = (int) $this->db->one(
            'SELECT COUNT(*) AS n FROM kurivo_mails WHERE lesson_id = ? AND sender = ? AND created_at > ?',
            [$lesson, $from, $now - 60]
        )['n'];
        if ($perMinute > 0 && $sent >= $perMinute) {
            return ["1分間に送れるメールは{$perMinute}通までです。", '少し待ってから、もう一度送ってください。'];
        }
        $cap = $this->settings->int('max_waiting_mails');
        $waiting = (int) $this->db->one(
            'SELECT COUNT(*) AS n FROM kurivo_mails WHERE lesson_id = ? AND recipient = ? AND delivered_at IS NULL',
            [$lesson, $to]
        )['n'];
        if ($cap > 0 && $waiting >= $cap) {
            return ["「{$to}」には読まれていないメールが{$cap}通たまっています。",
                '相手がメールを読んでから、もう一度送ってください。'];
        }
        return null;
    }

    private function inLesson(int $lesson, string $name): bool
    {
        return $this->db->one('SELECT 1 AS x FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]) !== null;
    }

    /**
     * A returned mail: subject and body in plain Japanese, quoting the
     * subject of the mail that was not delivered.
     *
     * @return array{subject: string, body: string}
     */
    public static function notice(string $subject, string $why, string $advice, string $to = ''): array
    {
        $quoted = mb_strlen($subject) > 30 ? mb_substr($subject, 0, 30) . '…' : $subject;
        $lines = ['あなたが送ったメールは、相手に届いていません。', ''];
        if ($to !== '' && Names::problem($to, 64, '') === null) {
            $lines[] = "宛先: {$to}";
        }
        $lines[] = $subject === '' ? '件名: （なし）' : "件名: 「{$quoted}」";
        array_push($lines, '', "理由: {$why}", $advice, '', '（このメールはサーバーが自動で送っています）');
        return [
            'subject' => $subject === '' ? '届かなかったメール' : "届かなかったメール: {$quoted}",
            'body' => implode("\n", $lines),
        ];
    }

    /**
     * Stores the returned mail for the sender, to be listed with its other
     * mail. At most max_sends_per_minute of them a minute, so that a flood of
     * refused sends does not become a flood of notices.
     *
     * @param array{subject: string, body: string} $notice
     */
    private function returnToSender(Answer $answer, int $lesson, string $to, array $notice, int $now): void
    {
        $recent = (int) $this->db->one(
            'SELECT COUNT(*) AS n FROM kurivo_mails WHERE lesson_id = ? AND sender = ? AND recipient = ? AND created_at > ?',
            [$lesson, Names::SYSTEM, $to, $now - 60]
        )['n'];
        $perMinute = $this->settings->int('max_sends_per_minute');
        if ($recent >= ($perMinute > 0 ? $perMinute : Settings::DEFAULTS['max_sends_per_minute'])) {
            return;
        }
        $this->db->run(
            'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
             VALUES (?, ?, ?, ?, ?, ?)',
            [$lesson, Names::SYSTEM, $to, MailText::clean($notice['subject']), MailText::clean($notice['body']), $now]
        );
    }

    /**
     * Why this PC may not start the room's lesson, or null: it is in the
     * running lessons of max_rooms_per_pc other rooms already (holds a name
     * there, or was refused one), so that one PC cannot open room after room.
     * Asked only when the room has no running lesson (joining one opens no room).
     */
    private function roomsFull(string $address, int $now): ?string
    {
        $max = $this->settings->int('max_rooms_per_pc');
        if ($max <= 0) {
            return null;
        }
        // Two rooms opened by one PC at the same moment are counted one after the other.
        $this->db->lock('rooms:' . $address);
        $idle = max(1, $this->settings->int('lesson_idle_minutes')) * 60;
        $n = (int) $this->db->one(
            'SELECT COUNT(DISTINCT l.room) AS n FROM kurivo_lessons l
             WHERE l.room <> ? AND l.last_seen >= ?
               AND l.id = (SELECT MAX(l2.id) FROM kurivo_lessons l2 WHERE l2.room = l.room)
               AND (EXISTS (SELECT 1 FROM kurivo_phones p WHERE p.lesson_id = l.id AND p.address = ?)
                    OR EXISTS (SELECT 1 FROM kurivo_refused r WHERE r.lesson_id = l.id AND r.address = ?))',
            [$this->room->id, $now - $idle, $address, $address]
        )['n'];
        return $n < $max ? null
            : "このパソコンは、ほかの{$n}つの教室の授業ですでに使われています。この教室では使えません。先生に知らせてください。";
    }

    /**
     * A PC refused under a name cannot have a mailbox under it: it gets the
     * notice in this answer, once per address and name. The notice is kept,
     * as delivered, for the teacher; kurivo_refused says which PC got it.
     * $forGood: no PC can ever have the name (the teacher's, or one like the
     * server's own), so the teacher cannot free it either.
     */
    private function noticeOfRefusedName(Answer $answer, int $lesson, string $name, string $address,
                                         string $refusal, bool $forGood, int $now): void
    {
        if ($this->db->one('SELECT 1 AS x FROM kurivo_refused WHERE lesson_id = ? AND address = ? AND name = ?',
                [$lesson, $address, $name]) !== null) {
            return;
        }
        // A PC asking under name after name is told for the first few only, as
        // returned mails are capped: the teacher's list stays readable.
        $cap = $this->settings->int('max_name_notices');
        if ($cap > 0 && (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_refused WHERE lesson_id = ? AND address = ?',
                [$lesson, $address])['n'] >= $cap) {
            return;
        }
        $subject = "名前「{$name}」は使えません";
        // The page's words for it, less the one about "this screen".
        $what = $forGood ? [
            'この名前は、どの携帯電話でも使えません。',
            'この携帯電話の名前を、ほかの名前に変えてください。',
            '名前の変え方がわからないときは、先生に聞いてください。',
        ] : [
            '先生に次のことを伝えてください。',
            "「この携帯電話の名前は {$name} です。」",
            "「パソコンのアドレスは {$address} です。」",
            '先生が名前を空けるか、この携帯電話の名前を変えると使えるようになります。',
        ];
        $body = implode("\n", [
            str_replace('この画面ではメールを送ることも読むこともできません。', '', $refusal), '',
            'このままでは、メールを送ることも受け取ることもできません。',
            ...$what, '',
            '（このメールはサーバーが自動で送っています）',
        ]);
        $id = $this->db->insert(
            'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at, delivered_at)
             VALUES (?, ?, ?, ?, ?, ?, ?)',
            [$lesson, Names::SYSTEM, $name, MailText::clean($subject), MailText::clean($body), $now, $now]
        );
        $this->db->run(
            'INSERT INTO kurivo_refused (lesson_id, address, name, mail_id, created_at) VALUES (?, ?, ?, ?, ?)',
            [$lesson, $address, $name, $id, $now]
        );
        $answer->mails[] = ['sender' => Names::SYSTEM, 'date' => MailText::date($now, $this->settings->timezone()),
            'subject' => MailText::clean($subject), 'body' => MailText::clean($body)];
    }

    /**
     * Takes the name for this address, or says why not: another PC holds it,
     * this PC holds another name already (while names are bound to PCs), or
     * it looks like a name of the lesson. The refusal comes with whether it
     * is for good: the name is, or looks like, one no PC may ever take.
     *
     * @return array{string, bool}|null
     */
    private function claim(int $lesson, string $name, string $address, int $now): ?array
    {
        $bind = $this->settings->bool('bind_sender');
        $holder = fn (): ?array => $this->db->one(
            'SELECT address FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]);
        $taken = "「{$name}」は別のパソコンが使っている名前です。この画面ではメールを送ることも読むこともできません。";
        if (($row = $holder()) === null) {
            // A new name: two PCs claiming look-alikes (or one PC two names)
            // at the same moment are judged one after the other; the names of
            // other lessons (other rooms) do not wait for them.
            $this->db->lock('names:' . $lesson);
            $row = $holder();
            // The teacher may have barred this PC while it waited for the lock.
            if (Lessons::barred($this->db, $lesson, $address)) {
                return [self::BARRED, true];
            }
        }
        if ($row !== null) {
            return !$bind || $row['address'] === $address ? null : [$taken, false];
        }
        $phones = Lessons::phones($this->db, $lesson);
        if ($bind) {
            foreach ($phones as $p) {
                if ($p['address'] === $address) {
                    return ["このパソコンはすでに「{$p['name']}」の名前で使われています。"
                        . '1台のパソコンで使える名前は1つです。', false];
                }
            }
        } elseif (($max = $this->settings->int('max_names_per_pc')) > 0
            && count(array_filter($phones, static fn (array $p): bool => $p['address'] === $address)) >= $max) {
            // Several phones on one PC (a demonstration), but not without end.
            return ["このパソコンで使える名前は{$max}個までです。", false];
        }
        // The teacher's names too, before the teacher first writes from them.
        $teacher = Teacher\Senders::of($this->db, $this->settings, $lesson);
        $like = in_array($name, $teacher, true) ? $name
            : (Names::lookAlikeOf($name, $teacher) ?? Names::holdsWordOf($name, $teacher));
        if ($like !== null) {
            return ["「{$name}」は" . ($like === $name ? '先生がメールに使う名前のため' : "先生がメールに使う名前「{$like}」とまぎらわしいため")
                . '使えません。ほかの名前にしてください。', true];
        }
        $word = Names::holdsWordOf($name, Teacher\Senders::words($this->settings));
        if ($word !== null) {
            return ["「{$name}」は先生を表すことば「{$word}」をふくむため使えません。ほかの名前にしてください。", true];
        }
        $like = Names::lookAlikeOf($name, [...Names::RESERVED, ...array_column($phones, 'name')]);
        if ($like !== null) {
            return ["「{$name}」は、すでにある名前「{$like}」とまぎらわしいため使えません。",
                in_array($like, Names::RESERVED, true)];
        }
        $this->db->run(
            'INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen)
             VALUES (?, ?, ?, 0, ?, ?)',
            [$lesson, $name, $address, $now, $now]
        );
        Lessons::namesChanged($this->db, $lesson);
        $this->namesChanged = true;
        return null;
    }

    /** A sender name must fit the address list and read the same on every phone. */
    private function senderProblem(string $name): ?string
    {
        $problem = Names::problem($name, $this->settings->int('max_name_length'), '差出人')
            ?? Names::unreadable($name, '差出人');
        if ($problem === null && in_array($name, Names::RESERVED, true)) {
            return "「{$name}」は差出人に使えない名前です。";
        }
        return $problem;
    }
}
