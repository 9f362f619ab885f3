<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\MailText;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\SpamReplies;
use Kurivo\Store;

/**
 * Everything the teacher's page shows of a room's newest lesson, read in one
 * go: the phones, their steps, the timeline, the mails and the chain mails'
 * spread; and the rooms the teacher may switch to.
 */
final class Classroom
{
    /**
     * A phone that polled within this many seconds is online. A quiet phone's
     * last_seen is written once a minute (Lessons::KEEP_ALIVE_SECONDS), and it
     * polls every 20 seconds.
     */
    public const ONLINE_SECONDS = \Kurivo\Lessons::KEEP_ALIVE_SECONDS + 30;

    private readonly Room $room;

    /** @param ?Room $room null: the default room */
    public function __construct(
        private readonly Store $db,
        private readonly Settings $settings,
        private readonly Scenarios $scenarios,
        ?Room $room = null,
    ) {
        $this->room = $room ?? Room::default();
    }

    /**
     * @param ?int $lessonId an earlier lesson of the room, shown as it ended; null: the newest
     * @return array<string, mixed>
     */
    public function state(int $now, ?int $lessonId = null): array
    {
        $zone = $this->settings->timezone();
        $newest = Lesson::latest($this->db, $this->room);
        $lesson = $lessonId === null || ($newest !== null && $newest['id'] === $lessonId)
            ? $newest : Lesson::ofRoom($this->db, $this->room, $lessonId);
        if ($lessonId !== null && $lesson === null) {
            throw new Refused('その授業はこの教室にありません。');
        }
        $current = $lesson === null || $newest === null || $lesson['id'] === $newest['id'];
        $holds = RoomNotes::holds($this->db, $this->room);
        $base = [
            'lessons' => array_map(static fn (array $l): array => $l + [
                'started' => MailText::date($l['started_at'], $zone), 'ended' => MailText::date($l['last_seen'], $zone)],
                Lesson::ofRoomAll($this->db, $this->room)),
            'current' => $current,
            'hold' => isset($holds['']) ? $holds[''] + ['time' => MailText::date($holds['']['since'], $zone)] : null,
            'held' => array_keys(array_diff_key($holds, ['' => 0])),
            'now' => $now,
            'room' => self::roomOut($this->room),
            'rooms' => array_map([self::class, 'roomOut'], Lesson::rooms($this->db, $now, $this->room)),
            'paused' => Pause::since($this->db, $this->room) !== null,
            'furigana' => $this->furigana(),
            'steps' => Steps::SUMMARY,
            'scenarios' => array_map(static fn (array $s): array => [
                'id' => $s['id'], 'title' => $s['title'], 'sender' => $s['sender'], 'subject' => $s['subject'],
                'body' => $s['body'], 'chain' => $s['lineage'] !== [],
                'follow_ups' => array_map(static fn (array $f): array => ['after_seconds' => $f['after_seconds'],
                    'subject' => $f['subject'], 'body' => $f['body']], $s['follow_ups'])], $this->scenarios->list),
        ];
        if ($lesson === null) {
            return $base + ['lesson' => null, 'phones' => [], 'timeline' => [], 'mails' => [], 'spread' => [], 'summary' => [],
                            'pupils' => 0, 'refused' => [], 'barred' => []];
        }
        $id = $lesson['id'];
        $phones = $this->db->all(
            'SELECT name, address, polls, first_seen, last_seen FROM kurivo_phones WHERE lesson_id = ?', [$id]
        );
        usort($phones, static fn (array $a, array $b): int => strnatcasecmp((string) $a['name'], (string) $b['name'])
            ?: strcmp((string) $a['name'], (string) $b['name']));
        $names = array_map(static fn (array $p): string => (string) $p['name'], $phones);

        $mails = $this->db->all(
            'SELECT m.id, m.sender, m.recipient, m.subject, m.body, m.created_at, m.delivered_at,
                    (SELECT COUNT(*) FROM kurivo_listed l WHERE l.mail_id = m.id) AS listed
             FROM kurivo_mails m WHERE m.lesson_id = ? ORDER BY m.id', [$id]
        );
        $events = $this->db->all(
            'SELECT id, phone, address, kind, detail, created_at, mail_seen FROM kurivo_events WHERE lesson_id = ? ORDER BY id', [$id]
        );

        $reached = [];   // who => [step key => first time]
        $timeline = [];
        $reach = static function (string $who, string $step, int $at) use (&$reached): void {
            if (!isset($reached[$who][$step]) || $reached[$who][$step] > $at) {
                $reached[$who][$step] = $at;
            }
        };
        foreach ($events as $e) {
            $who = self::who((string) $e['phone'], (string) $e['address']);
            $detail = json_decode((string) $e['detail'], true) ?: [];
            foreach (Steps::reachedBy((string) $e['kind'], $detail) as $step) {
                $reach($who, $step, (int) $e['created_at']);
            }
            $timeline[] = ['at' => (int) $e['created_at'], 'who' => $who, 'type' => 'step',
                           'text' => Steps::describe((string) $e['kind'], $detail),
                           'order' => [(int) $e['mail_seen'], 2, (int) $e['id']]];
        }

        $fakes = Senders::fakes($this->db, $this->scenarios, $this->settings, $id);
        // A notice to a PC refused under a name went to that PC, not to the name's owner (or the teacher).
        $refusedPc = array_column($this->db->all(
            'SELECT mail_id, address FROM kurivo_refused WHERE lesson_id = ?', [$id]), 'address', 'mail_id');
        // The spam replies that name a bill: the thank-you mail before them does not count as billed.
        $bills = Bills::of($this->db, $this->settings, $id);
        $arrived = Listing::arrivals($this->db, $id);
        $sent = [];
        $received = [];
        $mailRows = [];
        foreach ($mails as $m) {
            $from = (string) $m['sender'];
            $to = (string) $m['recipient'];
            $at = (int) $m['created_at'];
            // On the phone from the answer that listed it, not from the acknowledgement a poll later.
            $delivered = $m['delivered_at'] === null ? null : ($arrived[(int) $m['id']] ?? (int) $m['delivered_at']);
            $sent[$from] = ($sent[$from] ?? 0) + 1;
            $gotIt = isset($refusedPc[(int) $m['id']]) ? self::who('', (string) $refusedPc[(int) $m['id']]) : $to;
            if ($delivered !== null && $gotIt === $to) {
                $received[$to] = ($received[$to] ?? 0) + 1;
            }
            if ($to === SpamReplies::SENDER) {
                $reach($from, 'spam_registered', $at);
                $timeline[] = ['at' => $at, 'who' => $from, 'type' => 'step',
                               'text' => '迷惑メール：登録メールを送った', 'order' => [(int) $m['id'], 0, 0]];
            } elseif (isset($fakes[$to]) && in_array($from, $names, true)) {
                $reach($from, 'scam_replied', $at);
                $timeline[] = ['at' => $at, 'who' => $from, 'type' => 'step',
                               'text' => "シナリオメール：「{$fakes[$to]}」の差出人 {$to} に返信した「{$m['subject']}」",
                               'order' => [(int) $m['id'], 0, 0]];
            } else {
                $timeline[] = ['at' => $at, 'who' => $from, 'type' => 'sent',
                               'text' => "メールを送った → {$gotIt}「{$m['subject']}」", 'order' => [(int) $m['id'], 0, 0]];
            }
            if ($delivered !== null) {
                $spam = $from === SpamReplies::SENDER;
                if ($spam && $bills->carriesBill($to, (string) $m['subject'], (string) $m['body'])) {
                    $reach($to, 'spam_billed', $delivered);
                }
                $timeline[] = ['at' => $delivered, 'who' => $gotIt, 'type' => $spam ? 'step' : 'received',
                               'text' => ($spam ? '迷惑メール：返信が届いた' : "メールが届いた ← {$from}") . "「{$m['subject']}」",
                               'order' => [(int) $m['id'], 1, 0]];
            }
            $mailRows[] = [
                'id' => (int) $m['id'], 'sender' => $from, 'recipient' => $to,
                'subject' => (string) $m['subject'], 'body' => (string) $m['body'],
                'time' => MailText::date($at, $zone), 'at' => $at,
                'delivered' => $delivered === null ? null : MailText::date($delivered, $zone),
                'listed' => (int) $m['listed'] > 0,
            ];
        }

        $spread = [];
        $teacher = array_values(array_diff(Senders::of($this->db, $this->settings, $id), array_keys($fakes)));
        foreach ($this->scenarios->chains() as $s) {
            $tree = Spread::of($s, $mails, $names, $teacher);
            foreach ($tree['edges'] as $edge) {
                if (in_array($edge['from'], $tree['forwarded'], true)) {
                    $reach($edge['from'], 'chain_forwarded', $edge['at']);
                }
                if ($edge['delivered'] !== null) {
                    $reach($edge['to'], 'chain_received', $arrived[$edge['id']] ?? $edge['delivered']);
                }
            }
            $spread[] = ['id' => $s['id'], 'title' => $s['title']] + $tree;
        }

        $tiles = [];
        foreach ($phones as $p) {
            $n = (string) $p['name'];
            $last = (int) $p['last_seen'];
            $tiles[] = [
                'name' => $n,
                'address' => (string) $p['address'],
                'online' => $now - $last <= self::ONLINE_SECONDS,
                'last_seen' => MailText::date($last, $zone),
                'seconds_ago' => max(0, $now - $last),
                'sent' => $sent[$n] ?? 0,
                'received' => $received[$n] ?? 0,
                'steps' => array_values(array_filter(array_column(Steps::SUMMARY, 'key'),
                    static fn (string $k): bool => isset($reached[$n][$k]))),
                // When each step was first reached, for the pupil-by-step table.
                'reached' => array_map(static fn (int $t): string => MailText::date($t, $zone), $reached[$n] ?? []),
                'held' => isset($holds[$n]) || isset($holds['']),
            ];
        }

        $summary = [];
        foreach (Steps::SUMMARY as $step) {
            $who = [];
            foreach ($reached as $n => $steps) {
                if (isset($steps[$step['key']])) {
                    $who[] = $n;
                }
            }
            natcasesort($who);
            $summary[] = $step + ['count' => count($who), 'names' => array_values($who)];
        }

        // A series mail still waiting for its time is not on the timeline yet (the mail list shows it).
        $soon = $now + \Kurivo\Webmail::SERIES_EARLY_SECONDS;
        $timeline = array_values(array_filter($timeline, static fn (array $t): bool => $t['at'] <= $soon));
        // By the second; within one second, steps after the mails that existed when they were taken.
        usort($timeline, static fn (array $a, array $b): int => [$a['at'], ...$a['order']] <=> [$b['at'], ...$b['order']]);
        foreach ($timeline as &$t) {
            $t['time'] = MailText::date($t['at'], $zone);
            unset($t['order']);
        }
        unset($t);

        // The PCs refused under a name another PC holds (or nobody, yet): the
        // teacher may give it to one of them, or bar a PC for the lesson.
        $holders = array_column($phones, 'address', 'name');
        $refused = [];
        foreach ($this->db->all('SELECT address, name, created_at FROM kurivo_refused WHERE lesson_id = ? ORDER BY created_at, address',
                [$id]) as $r) {
            $holder = $holders[(string) $r['name']] ?? null;
            if ($holder !== null && (string) $holder === (string) $r['address']) {
                continue;
            }
            $refused[] = ['name' => (string) $r['name'], 'address' => (string) $r['address'],
                'holder' => $holder === null ? null : (string) $holder, 'time' => MailText::date((int) $r['created_at'], $zone)];
        }
        $barred = array_map(static fn (array $b): array => ['address' => (string) $b['address'],
            'time' => MailText::date((int) $b['created_at'], $zone)],
            $this->db->all('SELECT address, created_at FROM kurivo_barred WHERE lesson_id = ? ORDER BY created_at', [$id]));

        return $base + [
            'refused' => $refused,
            'barred' => $barred,
            'lesson' => ['id' => $id, 'started' => MailText::date($lesson['started_at'], $zone), 'started_at' => $lesson['started_at']],
            'phones' => $tiles,
            'timeline' => $timeline,
            'mails' => $mailRows,
            'spread' => $spread,
            'summary' => $summary,
            'pupils' => count($phones),
        ];
    }

    /** Whether the room's lesson pages show ふりがな. */
    private function furigana(): bool
    {
        if (!Schema::hasRoomFlags($this->db)) {
            return false;
        }
        $row = $this->db->one('SELECT value FROM kurivo_teacher_room_flags WHERE room = ? AND name = ?',
            [$this->room->id, \Kurivo\Furigana::FLAG]);
        return $row !== null && $row['value'] === '1';
    }

    /** @return array{id: string, label: string, query: string} a room as the page links to it */
    public static function roomOut(Room $room): array
    {
        return ['id' => $room->id, 'label' => $room->label(), 'query' => $room->param()];
    }

    /** The name a step is counted under: the phone's, or the address of a PC that has none yet. */
    public static function who(string $phone, string $address): string
    {
        return $phone !== '' ? $phone : "（名前なし {$address}）";
    }
}
