<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/**
 * The teacher's pages of two rooms on one server, over HTTP as a browser
 * uses them: the room in the address decides what is shown and done, and a
 * malformed room is refused before anything is read or written.
 */
final class RoomsHttpTest extends TestCase
{
    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /** Rooms 2-1 (PCs 127.0.1.x) and 2-2 (127.0.2.x), each with PC2 and PC3, and PC3 has written PC2. */
    private function twoRooms(): void
    {
        $this->class = new ClassServer();
        foreach (['2-1' => '127.0.1.', '2-2' => '127.0.2.'] as $room => $net) {
            $this->class->poll('PC2', $net . '2', room: $room);
            $this->class->poll('PC3', $net . '3', 'PC2', "{$room}のメール", '本文', room: $room);
        }
    }

    /** @return array<string, mixed> the class's state as the page of a room gets it */
    private static function state(Browserless $c, string $room): array
    {
        $r = $c->request('teacher/api.php?room=' . $room);
        self::assertSame(200, $r['status'], $r['body']);
        return json_decode($r['body'], true);
    }

    public function testOneLogInServesEveryRoomAndEachPageShowsAndExportsItsOwnClass(): void
    {
        $this->twoRooms();
        $c = $this->class->client();
        // Logging in from a room's page comes back to that room.
        $r = $c->logIn(ClassServer::PASSWORD, 'teacher/index.php?room=2-2');
        self::assertSame(303, $r['status']);
        self::assertContains('Location: /teacher/?room=2-2', $r['headers']);

        foreach (['2-1' => '127.0.1.', '2-2' => '127.0.2.'] as $room => $net) {
            $s = self::state($c, $room);
            self::assertSame($room, $s['room']['id']);
            self::assertSame(['PC2' => $net . '2', 'PC3' => $net . '3'], array_column($s['phones'], 'address', 'name'));
            self::assertSame(["{$room}のメール"], array_column($s['mails'], 'subject'));
            self::assertSame(['', '2-1', '2-2'], array_column($s['rooms'], 'id'));

            $csv = $c->request("teacher/export.php?what=mails&room=$room");
            self::assertSame(200, $csv['status']);
            self::assertStringContainsString("{$room}のメール", $csv['body']);
            self::assertStringNotContainsString('のメール', str_replace("{$room}のメール", '', $csv['body']));
            self::assertMatchesRegularExpression("/^Content-Disposition: attachment; filename=\"kurivo-mails-{$room}-\\d{8}-\\d{6}\\.csv\"/m",
                implode("\n", $csv['headers']));
        }
        // The default room has no lesson: nothing of the others.
        $default = self::state($c, '');
        self::assertSame([null, [], []], [$default['lesson'], $default['phones'], $default['mails']]);
    }

    public function testEveryLinkFormAndRequestOfARoomsPageKeepsTheRoom(): void
    {
        $this->twoRooms();
        $c = $this->class->client();
        $c->logIn(ClassServer::PASSWORD);
        $page = $c->request('teacher/index.php?room=2-1')['body'];
        self::assertStringContainsString('<span id="room" class="roomname">教室 2-1</span>', $page);
        self::assertStringContainsString('data-room="room=2-1"', $page, 'the script asks the API with the room');
        $doc = new \DOMDocument();
        @$doc->loadHTML('<?xml encoding="UTF-8">' . $page);
        $xp = new \DOMXPath($doc);
        $own = [];
        foreach ($xp->query('//a[@href] | //form[@action]') as $node) {
            if ($xp->query('ancestor::nav[@class="rooms"]', $node)->length === 0) { // not the links to the rooms
                $own[] = $node->getAttribute($node->nodeName === 'a' ? 'href' : 'action');
            }
        }
        sort($own);
        self::assertSame(['export.php?what=events&room=2-1', 'export.php?what=mails&room=2-1', 'export.php?what=table&room=2-1',
            'index.php?room=2-1', 'seats.php?room=2-1', 'summary.php?room=2-1'], $own,
            'the log-out, the summary, the seat sheet and the three CSV links');
        $switcher = [];
        foreach ($xp->query('//nav[@class="rooms"]//a') as $a) {
            $switcher[$a->textContent] = [$a->getAttribute('href'), $a->getAttribute('aria-current')];
        }
        self::assertSame(['既定の教室' => ['index.php', ''], '2-1' => ['index.php?room=2-1', 'page'], '2-2' => ['index.php?room=2-2', '']],
            $switcher);
        $field = $xp->query('//form[@id="roomform"]//input[@name="room"]')->item(0);
        self::assertNotNull($field, 'a field to type another room');

        $summary = $c->request('teacher/summary.php?room=2-2')['body'];
        self::assertStringContainsString('data-room="room=2-2"', $summary);
        self::assertStringContainsString('href="index.php?room=2-2"', $summary);

        // The seat sheet's codes open the room's phone; its form stays in the room.
        $seats = $c->request('teacher/seats.php?room=2-2&prefix=PC&from=1&to=2')['body'];
        self::assertStringContainsString('href="index.php?room=2-2"', $seats);
        self::assertStringContainsString('<input type="hidden" name="room" value="2-2">', $seats);
        self::assertStringContainsString('phone/?room=2-2&amp;name=PC2"', $seats);
        self::assertStringNotContainsString('room=2-1', $seats);
    }

    public function testAnActionThroughARoomsPageActsOnThatRoomOnly(): void
    {
        $this->twoRooms();
        $c = $this->class->client();
        $c->logIn(ClassServer::PASSWORD);
        $r = $c->act(['action' => 'pause', 'on' => '1'], room: '2-1');
        self::assertSame(200, $r['status'], $r['body']);
        self::assertStringContainsString('教室「2-1」', $r['json']['message']);
        self::assertSame([true, false, false], [self::state($c, '2-1')['paused'], self::state($c, '2-2')['paused'], self::state($c, '')['paused']]);
        // PC2 of 2-2 gets its mail; PC2 of 2-1, under the same name, waits.
        foreach (['2-2' => '127.0.2.2', '2-1' => '127.0.1.2'] as $room => $from) {
            $ack = $this->class->poll('PC2', $from, room: $room);
            $this->class->poll('PC2', $from, ack: $ack, room: $room); // the answer that listed the mail is acknowledged
        }
        self::assertNotNull(self::state($c, '2-2')['mails'][0]['delivered']);
        self::assertNull(self::state($c, '2-1')['mails'][0]['delivered']);

        $before = self::state($c, '2-1');
        $c->act(['action' => 'new_lesson'], room: '2-2');
        self::assertSame([], self::state($c, '2-2')['phones']);
        $after = self::state($c, '2-1');
        // seconds_ago counts on with the clock between the two readings.
        $still = static fn (array $phones): array => array_map(static function (array $p): array {
            unset($p['seconds_ago']);
            return $p;
        }, $phones);
        self::assertSame([$before['lesson'], $still($before['phones']), $before['mails']],
            [$after['lesson'], $still($after['phones']), $after['mails']]);
    }

    public function testALessonPageOfARoomRecordsTheStepInThatRoom(): void
    {
        $this->twoRooms();
        $page = $this->class->server->request('lessons/oneclick/bill.php?room=2-2', null, '127.0.2.3');
        self::assertSame(200, $page['status']);
        $c = $this->class->client();
        $c->logIn(ClassServer::PASSWORD);
        $steps = static fn (string $room): array => array_column(self::state($c, $room)['phones'], 'steps', 'name');
        self::assertSame(['PC2' => [], 'PC3' => ['oneclick_bill']], $steps('2-2'));
        self::assertSame(['PC2' => [], 'PC3' => []], $steps('2-1'));
    }

    /** @return array<string, array{string, ?array<string, string>}> */
    public static function teacherRequests(): array
    {
        return [
            'the page' => ['teacher/index.php', null],
            'the log-in' => ['teacher/index.php', ['action' => 'login', 'password' => ClassServer::PASSWORD]],
            'the log-out' => ['teacher/index.php', ['action' => 'logout']],
            'the class\'s state' => ['teacher/api.php', null],
            'an action' => ['teacher/api.php', ['action' => 'new_lesson']],
            'the export' => ['teacher/export.php?what=mails', null],
            'the summary' => ['teacher/summary.php', null],
            'the seat sheet' => ['teacher/seats.php?to=3', null],
        ];
    }

    /**
     * @dataProvider teacherRequests
     * @param ?array<string, string> $form with the page's CSRF token added
     */
    public function testAMalformedRoomIsRefusedAndTouchesNothing(string $path, ?array $form): void
    {
        $this->twoRooms();
        $c = $this->class->client();
        $c->logIn(ClassServer::PASSWORD);
        $csrf = $c->csrf();
        $db = $this->class->store();
        // An old session, so that any use of it would be written down.
        $db->run('UPDATE kurivo_teacher_sessions SET last_seen = last_seen - 600');
        $before = self::snapshot($db);
        $malformed = ['../2-1', '2%201', '-2', str_repeat('a', 33), '%EF%BC%92-1', '2-1%00', '2-1%0A', '2/1', "2-1'"];
        foreach ($malformed as $room) {
            $url = $path . (str_contains($path, '?') ? '&' : '?') . 'room=' . $room;
            $r = $c->request($url, $form === null ? null : $form + ['csrf' => $csrf]);
            self::assertSame(400, $r['status'], "$url: " . $r['body']);
            self::assertStringContainsString('教室の名前が正しくありません', str_starts_with($r['body'], '{')
                ? (string) json_decode($r['body'], true)['error'] : $r['body'], $url);
        }
        // A list where one name is wanted.
        $r = $c->request($path . (str_contains($path, '?') ? '&' : '?') . 'room[]=2-1', $form === null ? null : $form + ['csrf' => $csrf]);
        self::assertSame(400, $r['status'], $r['body']);
        self::assertSame($before, self::snapshot($db));
        self::assertArrayHasKey('kurivo_teacher', $c->cookies, 'the log-out was not done either');
    }

    /** @return array<string, mixed> */
    private static function snapshot(\Kurivo\Store $db): array
    {
        return [
            'lessons' => $db->all('SELECT id, room, last_seen FROM kurivo_lessons ORDER BY id'),
            'phones' => $db->all('SELECT lesson_id, name, last_seen FROM kurivo_phones ORDER BY lesson_id, name'),
            'mails' => $db->all('SELECT id, delivered_at FROM kurivo_mails ORDER BY id'),
            'flags' => $db->all('SELECT room, name, value FROM kurivo_teacher_room_flags ORDER BY room, name'),
            'sessions' => $db->all('SELECT token_hash, last_seen FROM kurivo_teacher_sessions ORDER BY token_hash'),
            'throttle' => $db->all('SELECT address, failures FROM kurivo_teacher_throttle ORDER BY address'),
        ];
    }
}
