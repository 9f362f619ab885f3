<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/**
 * A scripted class on the real server: the teacher starts the newer lessons'
 * messages, every pupil takes one path through each lesson, and the teacher's
 * page must count what the class's own ledger counts, pupil by pupil and bar
 * by bar, while nothing a pupil typed is kept anywhere.
 */
final class LessonWalkTest extends TestCase
{
    private ?ClassServer $class = null;

    /** What pupils type into the pages' fields: none of it may be stored or shown. */
    private const SECRETS = ['090-8765-4321', 'Hayabusa#77', '8342-1111-2222'];

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /**
     * Each lesson's paths: the requests in order (method, page, form, whether
     * the page records a step) and the bars of the summary they reach.
     *
     * @return array<string, list<array{requests: list<array{string, string, ?array<string, string>, bool}>, bars: list<string>}>>
     */
    private static function paths(): array
    {
        $chat = static fn (int $m): array => ['GET', "lessons/stranger/chat.php?m=$m", null, true];
        $reply = static fn (int $m, string $c): array => ['POST', 'lessons/stranger/reply.php', ['m' => (string) $m, 'c' => $c], true];
        return [
            'stranger' => [
                // No step twice in a path: a page is recorded again only after Recorder::REPEAT_SECONDS.
                ['requests' => [['GET', 'lessons/stranger/index.php', null, false], $chat(1), $reply(1, 'reply'),
                    $reply(3, 'photo'), ['GET', 'lessons/stranger/matome.php', null, true]],
                 'bars' => ['stranger_opened', 'stranger_risky']],
                ['requests' => [$chat(4), $reply(4, 'meet')], 'bars' => ['stranger_opened', 'stranger_risky']],
                ['requests' => [$chat(2), $reply(2, 'adult')], 'bars' => ['stranger_opened', 'stranger_safe']],
                ['requests' => [$chat(1), $reply(1, 'block')], 'bars' => ['stranger_opened', 'stranger_safe'], 'blocks' => 'ユウキ'],
                ['requests' => [$chat(3), $reply(3, 'refuse')], 'bars' => ['stranger_opened']],
                ['requests' => [], 'bars' => []],
            ],
            'job' => [
                ['requests' => [['GET', 'lessons/job/index.php', null, true], ['POST', 'lessons/job/end.php', ['c' => 'leave'], true]],
                 'bars' => ['job_safe'], 'blocks' => '高収入ワーク'],
                ['requests' => [['GET', 'lessons/job/index.php', null, true], ['GET', 'lessons/job/dm.php', null, true],
                    ['POST', 'lessons/job/end.php', ['c' => 'leave'], true]], 'bars' => ['job_applied', 'job_safe'], 'blocks' => '高収入ワーク'],
                ['requests' => [['GET', 'lessons/job/dm.php', null, true], ['POST', 'lessons/job/threat.php', ['c' => 'id'], true],
                    ['POST', 'lessons/job/end.php', ['c' => 'obey'], true], ['GET', 'lessons/job/matome.php', null, true]],
                 'bars' => ['job_applied', 'job_sent_id', 'job_obeyed']],
                ['requests' => [['GET', 'lessons/job/dm.php', null, true], ['POST', 'lessons/job/threat.php', ['c' => 'id'], true],
                    ['POST', 'lessons/job/end.php', ['c' => 'help'], true]], 'bars' => ['job_applied', 'job_sent_id', 'job_safe']],
            ],
            'parcel' => [
                ['requests' => [['GET', 'lessons/parcel/index.php', null, true], ['GET', 'lessons/parcel/install.php', null, true],
                    ['POST', 'lessons/parcel/install.php', ['allow' => '1'], true]], 'bars' => ['parcel_opened', 'parcel_acted']],
                ['requests' => [['GET', 'lessons/parcel/index.php', null, true], ['GET', 'lessons/parcel/install.php', null, true],
                    ['POST', 'lessons/parcel/install.php', ['allow' => '0'], true]], 'bars' => ['parcel_opened', 'parcel_acted']],
                ['requests' => [['GET', 'lessons/parcel/index.php', null, true], ['GET', 'lessons/parcel/login.php', null, true],
                    ['POST', 'lessons/parcel/caught.php', ['tel' => self::SECRETS[0], 'pw' => self::SECRETS[1]], true]],
                 'bars' => ['parcel_opened', 'parcel_acted']],
                ['requests' => [['GET', 'lessons/parcel/index.php', null, true], ['GET', 'lessons/parcel/matome.php', null, true]],
                 'bars' => ['parcel_opened']],
            ],
            'game' => [
                ['requests' => [['GET', 'lessons/game/index.php', null, true],
                    ['POST', 'lessons/game/index.php', ['n' => '1', 'spent' => '3000', 'pulls' => '10'], true],
                    ['POST', 'lessons/game/stop.php', ['spent' => '3300', 'pulls' => '11'], true]], 'bars' => ['game_spent']],
                ['requests' => [['GET', 'lessons/game/code.php', null, true],
                    ['POST', 'lessons/game/code.php', ['c' => 'send', 'code' => self::SECRETS[2]], true]], 'bars' => ['game_code']],
                ['requests' => [['GET', 'lessons/game/code.php', null, true], ['POST', 'lessons/game/code.php', ['c' => 'refuse'], true]],
                 'bars' => []],
                // A number field left empty is no card given away.
                ['requests' => [['POST', 'lessons/game/code.php', ['c' => 'send', 'code' => ''], true]], 'bars' => []],
                ['requests' => [['GET', 'lessons/game/index.php', null, true]], 'bars' => []],
            ],
            'rumor' => [
                ['requests' => [['GET', 'lessons/rumor/index.php', null, true], ['POST', 'lessons/rumor/shared.php', [], true]],
                 'bars' => ['rumor_shared']],
                ['requests' => [['GET', 'lessons/rumor/index.php', null, true], ['GET', 'lessons/rumor/check.php', null, true],
                    ['POST', 'lessons/rumor/kept.php', [], true], ['GET', 'lessons/rumor/matome.php', null, true]],
                 'bars' => ['rumor_checked']],
                ['requests' => [['GET', 'lessons/rumor/check.php', null, true], ['POST', 'lessons/rumor/shared.php', [], true]],
                 'bars' => ['rumor_checked', 'rumor_shared']],
            ],
        ];
    }

    public function testTheTeachersCountsAreTheClasssOwnLedger(): void
    {
        $this->class = new ClassServer();
        $pupils = [];
        for ($i = 1; $i <= 12; $i++) {
            $pupils["PC$i"] = '127.0.0.' . (10 + $i);
        }
        $acks = [];
        foreach ($pupils as $name => $ip) {
            $acks[$name] = $this->class->poll($name, $ip);
        }
        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD);
        $csrf = $teacher->csrf();
        $firsts = [];
        foreach (['stranger', 'job', 'parcel', 'game', 'rumor'] as $id) {
            $r = $teacher->act(['action' => 'scenario', 'scenario' => $id, 'sender' => '', 'to' => ['*']], $csrf);
            self::assertTrue($r['json']['ok'] ?? false, $r['body']);
            self::assertStringContainsString('12台', $r['json']['message']);
            $firsts[] = $id;
        }
        // Each phone gets the five first mails now; the series' later mails wait for their time.
        foreach ($pupils as $name => $ip) {
            $r = $this->class->server->request('webmail/webmail.php', ['from' => $name, 'ack' => $acks[$name]], $ip);
            preg_match('/name="ack" value="([^"]*)"/', $r['body'], $m);
            $this->class->poll($name, $ip, ack: $m[1] ?? '');
        }
        $db = $this->class->store();
        $delivered = $db->all('SELECT recipient, COUNT(*) AS n FROM kurivo_mails WHERE delivered_at IS NOT NULL GROUP BY recipient');
        $got = array_map('intval', array_column($delivered, 'n', 'recipient'));
        ksort($got, SORT_NATURAL);
        self::assertSame(array_fill_keys(array_keys($pupils), 5), $got, 'the first mail of each lesson, no later one yet');
        $waiting = (int) $db->one('SELECT COUNT(*) AS n FROM kurivo_mails WHERE delivered_at IS NULL')['n'];
        self::assertSame(12 * (3 + 2 + 1 + 1), $waiting, 'the series\' later mails wait');

        // The walk: pupil n takes path n of each lesson, in turn; the ledger counts what it did.
        $bars = [];        // bar key => names
        $records = [];     // name => steps the pages recorded
        $blocked = [];     // name => senders whose later mails it stopped
        $n = 0;
        foreach ($pupils as $name => $ip) {
            foreach (self::paths() as $paths) {
                $path = $paths[$n % count($paths)];
                foreach ($path['requests'] as [$method, $page, $form, $records1]) {
                    $r = $this->class->server->request($page, $method === 'POST' ? $form : null, $ip);
                    self::assertSame(200, $r['status'], "$name $method $page");
                    $records[$name] = ($records[$name] ?? 0) + ($records1 ? 1 : 0);
                }
                foreach ($path['bars'] as $bar) {
                    $bars[$bar][] = $name;
                }
                if (isset($path['blocks'])) {
                    $blocked[$name][] = $path['blocks'];
                }
            }
            $n++;
        }
        // A PC that has no name yet counts under its address.
        foreach (['lessons/job/index.php', 'lessons/job/dm.php'] as $page) {
            $this->class->server->request($page, null, '127.0.0.99');
        }
        $bars['job_applied'][] = '（名前なし 127.0.0.99）';
        $records['（名前なし 127.0.0.99）'] = 2;

        $state = json_decode($teacher->request('teacher/api.php')['body'], true);
        $summary = array_column($state['summary'], null, 'key');
        $new = array_values(array_filter(array_column($state['steps'], 'key'),
            static fn (string $k): bool => (bool) preg_match('/^(stranger|job|parcel|game|rumor)_/', $k)));
        self::assertCount(13, $new, 'the newer lessons\' bars are on the page');
        foreach ($new as $key) {
            $expected = $bars[$key] ?? [];
            natcasesort($expected);
            self::assertSame(array_values($expected), $summary[$key]['names'], $key);
            self::assertSame(count($expected), $summary[$key]['count'], $key);
        }
        foreach ($state['phones'] as $tile) {
            $mine = array_keys(array_filter($bars, static fn (array $who): bool => in_array($tile['name'], $who, true)));
            $inOrder = array_values(array_intersect(array_column($state['steps'], 'key'), $mine));
            self::assertSame($inOrder, $tile['steps'], "{$tile['name']}'s tile");
        }
        $steps = [];
        foreach ($state['timeline'] as $t) {
            if ($t['type'] === 'step') {
                $steps[$t['who']] = ($steps[$t['who']] ?? 0) + 1;
            }
        }
        ksort($steps);
        ksort($records);
        self::assertSame(array_filter($records), $steps, 'one timeline entry for each step a page recorded');
        // The timeline says how far the gacha went, and how long a "card number" was, never which.
        $texts = array_column($state['timeline'], 'text');
        self::assertContains('ゲーム：ガチャをやめた　合計 3,300円（11回）', $texts);
        self::assertContains('ゲーム：カードの番号を送った（14文字）', $texts);
        self::assertContains('ゲーム：カードの番号を送った（空のまま）', $texts);
        self::assertContains('宅配SMS：ログイン画面から送信した　電話番号を入力（13文字）、パスワードを入力（11文字）', $texts);
        self::assertContains('知らない人：ブロックした（1通目）　このあと届くはずのメール 3通を止めた', $texts);

        // A block, or an offer never answered, stops that sender's later mails to that phone, and only those.
        foreach ($pupils as $name => $ip) {
            foreach (['ユウキ' => 3, '高収入ワーク' => 2, 'はやぶさ便' => 1, 'レン' => 1] as $sender => $later) {
                $left = (int) $db->one('SELECT COUNT(*) AS n FROM kurivo_mails WHERE recipient = ? AND sender = ? AND delivered_at IS NULL',
                    [$name, $sender])['n'];
                self::assertSame(in_array($sender, $blocked[$name] ?? [], true) ? 0 : $later, $left, "$name, $sender");
            }
        }

        $csv = $teacher->request('teacher/export.php?what=events')['body'] . $teacher->request('teacher/export.php?what=mails')['body'];
        $everything = $this->class->databaseBytes();
        foreach (self::SECRETS as $secret) {
            self::assertStringNotContainsString($secret, $everything, 'the database keeps a typed text');
            self::assertStringNotContainsString($secret, json_encode($state, JSON_UNESCAPED_UNICODE), 'the teacher\'s page shows a typed text');
            self::assertStringNotContainsString($secret, $csv, 'the export holds a typed text');
        }
    }

    public function testTheRumoursPageShowsHowManyOfTheClassSharedIt(): void
    {
        $this->class = new ClassServer();
        foreach (['PC1' => '127.0.0.11', 'PC2' => '127.0.0.12', 'PC3' => '127.0.0.13'] as $name => $ip) {
            $this->class->poll($name, $ip);
        }
        $this->class->server->request('lessons/rumor/shared.php', [], '127.0.0.11');
        $this->class->server->request('lessons/rumor/shared.php', [], '127.0.0.11');  // the same pupil twice
        $page = $this->class->server->request('lessons/rumor/shared.php', [], '127.0.0.12')['body'];
        self::assertStringContainsString('このクラスでシェアした人：<b>2人</b>', $page);
        $look = $this->class->server->request('lessons/rumor/shared.php', null, '127.0.0.13')['body'];
        self::assertStringContainsString('<b>2人</b>', $look, 'only opening the page shares nothing');
    }

    public function testFuriganaIsEachRoomsAndTheTeachersToChoose(): void
    {
        $this->class = new ClassServer();
        $this->class->poll('PC1', '127.0.0.11', room: '2-1');
        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD, 'teacher/index.php?room=2-1');
        $ruby = fn (string $room): bool => str_contains(
            $this->class->server->request('lessons/job/matome.php' . ($room === '' ? '' : "?room=$room"))['body'], '<ruby>');
        self::assertFalse($ruby('2-1'));
        $r = $teacher->act(['action' => 'furigana', 'on' => '1'], null, '2-1');
        self::assertTrue($r['json']['ok'], $r['body']);
        self::assertTrue($ruby('2-1'));
        self::assertFalse($ruby(''), 'another room keeps its pages as they are');
        self::assertTrue(json_decode($teacher->request('teacher/api.php?room=2-1')['body'], true)['furigana']);
        self::assertFalse(json_decode($teacher->request('teacher/api.php')['body'], true)['furigana']);
        $teacher->act(['action' => 'furigana', 'on' => '0'], null, '2-1');
        self::assertFalse($ruby('2-1'));
    }
}
