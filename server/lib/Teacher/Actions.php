<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\MailText;
use Kurivo\Names;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\SpamReplies;
use Kurivo\Store;

/**
 * What the teacher's buttons do, in one room: its lesson, its phones, its
 * pause. Each returns a message for the teacher; a refusal throws Refused
 * with the reason, in Japanese.
 */
final class Actions
{
    private readonly Room $room;

    /** @param ?Room $room null: the default room */
    public function __construct(
        private readonly Store $db,
        private readonly Settings $settings,
        private readonly Scenarios $scenarios,
        private readonly int $now,
        ?Room $room = null,
    ) {
        $this->room = $room ?? Room::default();
    }

    /** @param list<string> $to */
    public function send(string $sender, array $to, string $subject, string $body): string
    {
        $sender = self::asSent($sender);
        $subject = MailText::clean($subject);
        $body = MailText::clean($body);
        return $this->db->transaction(function () use ($sender, $to, $subject, $body): string {
            $lesson = $this->lessonId();
            $to = $this->recipients($lesson, $to, $sender);
            $this->checkLength($subject, 'max_subject_length', 100, '件名');
            $this->checkLength($body, 'max_body_length', 2000, '本文');
            foreach ($to as $name) {
                $this->insertMail($lesson, $sender, $name, $subject, $body);
            }
            Senders::record($this->db, $lesson, $sender, '');
            return count($to) . '台にメールを送りました。';
        });
    }

    /** @param list<string> $to */
    public function sendScenario(string $id, string $sender, array $to, string $base): string
    {
        $s = $this->scenarios->find($id);
        if ($s === null) {
            throw new Refused('そのシナリオメールはありません。');
        }
        $sender = self::asSent($sender) ?: $s['sender'];
        return $this->db->transaction(function () use ($s, $sender, $to, $base): string {
            $lesson = $this->lessonId();
            $to = $this->recipients($lesson, $to, $sender);
            // Its links lead to the lesson pages of this room, which record the pupil's steps here.
            $subject = $this->room->inLinks($s['subject']);
            $body = $this->room->inLinks($s['body']);
            foreach ($to as $name) {
                $this->insertMail($lesson, $sender, $name, Scenarios::fill($subject, $name, $base),
                    Scenarios::fill($body, $name, $base));
                // The series' later mails wait in the store, each until its time: the teacher sees them
                // in the mail list (and may take one back), a pupil's block on a lesson page stops them.
                foreach ($s['follow_ups'] as $f) {
                    $this->insertMail($lesson, $sender, $name, Scenarios::fill($this->room->inLinks($f['subject']), $name, $base),
                        Scenarios::fill($this->room->inLinks($f['body']), $name, $base), $this->now + $f['after_seconds']);
                }
            }
            Senders::record($this->db, $lesson, $sender, $s['id']);
            $later = $s['follow_ups'] === [] ? ''
                : '（このあと' . count($s['follow_ups']) . '通が' . self::minutes(max(array_column($s['follow_ups'], 'after_seconds')))
                  . 'までに届きます）';
            return "「{$s['title']}」を" . count($to) . '台に送りました。' . $later;
        });
    }

    /**
     * Takes back a mail that no answer has listed yet. A listed mail may
     * already be on the phone's screen, so it stays (and is said so).
     */
    public function withdraw(int $mail): string
    {
        return $this->db->transaction(function () use ($mail): string {
            // The mail's row is locked first: a poll listing it at this moment
            // either has kept its list (seen below) or waits and finds it gone.
            $row = $this->db->one(
                'SELECT delivered_at FROM kurivo_mails WHERE id = ? AND lesson_id = ?' . $this->db->forUpdate(),
                [$mail, $this->lessonId()]
            );
            if ($row === null) {
                throw new Refused('そのメールはこの授業にありません。');
            }
            if ($row['delivered_at'] !== null) {
                throw new Refused('そのメールはもう届いています。取り消せません。');
            }
            if ($this->db->one('SELECT 1 AS x FROM kurivo_listed WHERE mail_id = ?', [$mail]) !== null) {
                throw new Refused('そのメールは携帯に送り出し中で、もう表示されたかもしれません。取り消せません。');
            }
            $this->db->run('DELETE FROM kurivo_mails WHERE id = ? AND delivered_at IS NULL', [$mail]);
            return 'メールを取り消しました。';
        });
    }

    public function newLesson(): string
    {
        $this->db->transaction(fn (): int => Lesson::startNew($this->db, $this->now, $this->room));
        return $this->where() . 'で新しい授業を始めました。アドレス帳とメールは空になりました。';
    }

    public function releaseName(string $name): string
    {
        return $this->db->transaction(function () use ($name): string {
            $lesson = $this->lessonId();
            if ($this->db->one('SELECT 1 AS x FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]) === null) {
                throw new Refused("「{$name}」という携帯はこの授業にいません。");
            }
            Lesson::releaseName($this->db, $lesson, $name);
            return "「{$name}」の名前を解放しました。次にこの名前を使ったパソコンのものになります。";
        });
    }

    /**
     * Gives a name to the PC the teacher chooses (one refused under it, as
     * the class view lists them): whoever held it loses it, the mail waiting
     * for the name stays with it.
     */
    public function giveName(string $name, string $address): string
    {
        return $this->db->transaction(function () use ($name, $address): string {
            $lesson = $this->lessonId();
            // As a PC claiming a name: one after the other (Webmail::claim).
            $this->db->lock('names:' . $lesson);
            if ($address === '' || \Kurivo\Lessons::barred($this->db, $lesson, $address)) {
                throw new Refused("パソコン {$address} は止めてあります。先に止めるのをやめてください。");
            }
            if ($this->db->one('SELECT 1 AS x FROM kurivo_refused WHERE lesson_id = ? AND address = ? AND name = ?',
                    [$lesson, $address, $name]) === null) {
                throw new Refused("パソコン {$address} は「{$name}」を使おうとしていません。");
            }
            $own = $this->db->one('SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ? AND name <> ?',
                [$lesson, $address, $name]);
            if ($own !== null && $this->settings->bool('bind_sender')) {
                throw new Refused("パソコン {$address} は「{$own['name']}」を使っています。先にその名前を解放してください。");
            }
            $this->db->run('DELETE FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]);
            $this->db->run('DELETE FROM kurivo_refused WHERE lesson_id = ? AND address = ? AND name = ?', [$lesson, $address, $name]);
            $this->db->run(
                'INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen) VALUES (?, ?, ?, 0, ?, ?)',
                [$lesson, $name, $address, $this->now, $this->now]
            );
            \Kurivo\Lessons::namesChanged($this->db, $lesson);
            return "「{$name}」をパソコン {$address} に渡しました。";
        });
    }

    /**
     * Bars a PC (address) for the lesson: it loses its names, and its
     * requests change nothing (no name, no mail, no step) until the lesson
     * ends or the teacher lifts it.
     */
    public function bar(string $address, bool $on = true): string
    {
        return $this->db->transaction(function () use ($address, $on): string {
            $lesson = $this->lessonId();
            $this->db->lock('names:' . $lesson);
            if (!$on) {
                $this->db->run('DELETE FROM kurivo_barred WHERE lesson_id = ? AND address = ?', [$lesson, $address]);
                return "パソコン {$address} を止めるのをやめました。";
            }
            if ($address === '' || mb_strlen($address) > 64) {
                throw new Refused('止めるパソコンのアドレスがありません。');
            }
            if (!\Kurivo\Lessons::barred($this->db, $lesson, $address)) {
                $this->db->run('INSERT INTO kurivo_barred (lesson_id, address, created_at) VALUES (?, ?, ?)',
                    [$lesson, $address, $this->now]);
            }
            $names = array_map('strval', $this->db->run('SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ?',
                [$lesson, $address])->fetchAll(\PDO::FETCH_COLUMN));
            // Its names are free; the PCs refused under them stay listed, so the
            // teacher can give the name at once (or the PC takes it at its next poll).
            $this->db->run('DELETE FROM kurivo_phones WHERE lesson_id = ? AND address = ?', [$lesson, $address]);
            $this->db->run('DELETE FROM kurivo_refused WHERE lesson_id = ? AND address = ?', [$lesson, $address]);
            if ($names !== []) {
                \Kurivo\Lessons::namesChanged($this->db, $lesson);
            }
            return "パソコン {$address} をこの授業のあいだ止めました。" . ($names === [] ? ''
                : '名前「' . implode('」「', $names) . '」は空きました。');
        });
    }

    /** Starts the spam lesson's replies for a phone, as if it had sent the registration mail. */
    public function startSpam(string $name, string $base): string
    {
        $file = $this->settings->path('spam_replies');
        try {
            $spam = SpamReplies::load($file);
        } catch (\RuntimeException $e) {
            throw new Refused('迷惑メールの返信データが読めません：' . $e->getMessage());
        }
        return $this->db->transaction(function () use ($name, $spam, $base): string {
            $lesson = $this->lessonId();
            $row = $this->db->one('SELECT polls FROM kurivo_phones WHERE lesson_id = ? AND name = ?', [$lesson, $name]);
            if ($row === null) {
                throw new Refused("「{$name}」という携帯はこの授業にいません。");
            }
            if ($this->db->one('SELECT 1 AS x FROM kurivo_spam WHERE lesson_id = ? AND phone = ?', [$lesson, $name]) !== null) {
                throw new Refused("「{$name}」にはもう迷惑メールが始まっています。");
            }
            $spam->register($this->db, $lesson, $name, (int) $row['polls'], $this->now, $base, $this->room);
            return "「{$name}」に迷惑メールの返信を始めました。";
        });
    }

    public function pause(bool $on): string
    {
        $this->db->transaction(fn () => Pause::set($this->db, $this->room, $on, $this->now));
        return $this->where() . ($on ? 'のメールを一時停止しました。送られたメールは、再開するまで届きません。' : 'のメールを再開しました。');
    }

    /**
     * Holds every phone of the room ($to empty) or the phones named: each
     * shows the text full-screen and takes no key until released. Mail goes
     * on arriving meanwhile; the phone keeps it.
     *
     * @param list<string> $to
     */
    public function hold(string $text, array $to): string
    {
        $text = trim(MailText::clean($text));
        if ($text === '') {
            $text = '先生の話を聞きましょう。';
        }
        $this->checkLength($text, 'max_subject_length', 100, '表示する文');
        $lesson = $this->lessonId();
        $phones = array_map('strval', $this->db->run('SELECT name FROM kurivo_phones WHERE lesson_id = ?', [$lesson])
            ->fetchAll(\PDO::FETCH_COLUMN));
        $to = array_values(array_unique($to));
        foreach ($to as $name) {
            if (!in_array($name, $phones, true)) {
                throw new Refused("「{$name}」という携帯はこの授業にいません。");
            }
        }
        RoomNotes::hold($this->db, $this->room, $to, $text, $this->now);
        return ($to === [] ? $this->where() . 'のすべての携帯' : count($to) . '台の携帯')
            . 'に「' . $text . '」を表示します（次にメールを確認したとき。20秒ほどで）。';
    }

    public function releaseHold(): string
    {
        RoomNotes::release($this->db, $this->room);
        return $this->where() . 'の携帯の表示を解除しました（次にメールを確認したとき）。';
    }

    /** Deletes an earlier lesson of the room with its records and mails. */
    public function deleteLesson(int $id): string
    {
        $lesson = Lesson::ofRoom($this->db, $this->room, $id);
        if ($lesson === null) {
            throw new Refused('その授業はこの教室にありません。');
        }
        $done = $this->db->transaction(fn (): bool => Lesson::delete($this->db, $this->room, $id));
        if (!$done) {
            throw new Refused('いまの授業は消せません。新しい授業を始めてから消してください。');
        }
        return MailText::date($lesson['started_at'], $this->settings->timezone()) . ' に始まった授業を消しました。';
    }

    /** ふりがな on every lesson page of the room, from the pupils' next page on. */
    public function furigana(bool $on): string
    {
        $this->db->transaction(fn () => \Kurivo\Furigana::set($this->db, $this->room, $on));
        return $this->where() . ($on ? 'の教材ページにふりがなをつけました。次に開いたページからつきます。'
            : 'の教材ページのふりがなを消しました。');
    }

    /** The room, as the teacher's messages name it. */
    private function where(): string
    {
        return $this->room->isDefault() ? $this->room->label() : '教室「' . $this->room->label() . '」';
    }

    private function lessonId(): int
    {
        $lesson = Lesson::latest($this->db, $this->room);
        if ($lesson === null) {
            throw new Refused('この教室にはまだ授業がありません。携帯がメールを確認すると始まります。');
        }
        return $lesson['id'];
    }

    /**
     * The recipients, each a phone of the lesson; ['*'] means every phone.
     *
     * @param list<string> $to
     * @return list<string>
     */
    private function recipients(int $lesson, array $to, string $sender): array
    {
        // Judged against the names of the moment: a PC claiming the same name now waits (Webmail::claim).
        $this->db->lock('names');
        $phones = array_map('strval', $this->db->run(
            'SELECT name FROM kurivo_phones WHERE lesson_id = ?', [$lesson])->fetchAll(\PDO::FETCH_COLUMN));
        $this->checkSender($sender, $phones);
        $to = in_array('*', $to, true) ? $phones : array_values(array_unique(array_map('strval', $to)));
        if ($to === []) {
            throw new Refused('宛先を選んでください。');
        }
        foreach ($to as $name) {
            if (!in_array($name, $phones, true)) {
                throw new Refused("「{$name}」という携帯はこの授業にいません。");
            }
        }
        natcasesort($to);
        return array_values($to);
    }

    /** A name is judged as typed: one the phones would show otherwise is refused, not mended. */
    private static function asSent(string $name): string
    {
        return trim(mb_scrub($name, 'UTF-8'), " \t\n\r");
    }

    /** @param list<string> $phones */
    private function checkSender(string $sender, array $phones): void
    {
        $max = $this->settings->int('max_name_length') ?: 15;
        if ($sender === '') {
            throw new Refused('差出人の名前を入れてください。');
        }
        if (mb_strlen($sender) > $max) {
            throw new Refused("差出人の名前が長すぎます（{$max}文字まで）。");
        }
        // The phones show a sender as they show a phone name: the same rules hold.
        $problem = Names::problem($sender, $max, '差出人');
        if ($problem !== null) {
            throw new Refused($problem);
        }
        if (in_array($sender, Names::RESERVED, true) || Names::lookAlikeOf($sender, Names::RESERVED) !== null) {
            throw new Refused("「{$sender}」は差出人に使えません。");
        }
        $pupil = in_array($sender, $phones, true) ? $sender : Names::lookAlikeOf($sender, $phones);
        if ($pupil !== null) {
            // A mail would pass for the pupil's own.
            throw new Refused("「{$sender}」は生徒の携帯の名前（{$pupil}）と見分けがつきません。ほかの名前にしてください。");
        }
    }

    private function checkLength(string $text, string $key, int $default, string $label): void
    {
        $max = $this->settings->int($key) ?: $default;
        if (mb_strlen($text) > $max) {
            throw new Refused("{$label}が長すぎます（{$max}文字まで）。");
        }
    }

    /** @param ?int $at when the mail is due (the webmail hands out no mail before its time); null: now */
    private function insertMail(int $lesson, string $sender, string $to, string $subject, string $body, ?int $at = null): void
    {
        $this->db->run(
            'INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at) VALUES (?, ?, ?, ?, ?, ?)',
            [$lesson, $sender, $to, $subject, $body, $at ?? $this->now]
        );
    }

    /** "3分後", "1分30秒後": when a series' last mail is due. */
    private static function minutes(int $seconds): string
    {
        $m = intdiv($seconds, 60);
        $s = $seconds % 60;
        return ($m > 0 ? "{$m}分" : '') . ($s > 0 || $m === 0 ? "{$s}秒" : '') . '後';
    }
}
