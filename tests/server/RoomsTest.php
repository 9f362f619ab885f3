<?php
declare(strict_types=1);

use Kurivo\Answer;
use Kurivo\Lessons;
use Kurivo\Room;
use Kurivo\Store;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\OldSchema;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/**
 * Several computer rooms on one server: each room's phones see their own
 * lesson, address list and mail, and only those, even under the same names;
 * a room's lesson ends and starts on its own; no room is the default room.
 */
final class RoomsTest extends TestCase
{
    private const T0 = 1_700_000_000;

    private Fixture $fx;
    private Store $db;
    /** @var array<string, Webmail> by room name */
    private array $rooms = [];
    /** @var array<string, string> the acknowledgement each phone brings next, by "room name" */
    private array $acks = [];
    /** @var array<string, list<string>> the subjects each phone received, by "room name" */
    private array $got = [];

    protected function setUp(): void
    {
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo', 'lesson_idle_minutes' => 30]);
    }

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    private function open(): void
    {
        $this->db = Store::open($this->fx->settings());
        $this->rooms = [];
    }

    private function room(string $room): Webmail
    {
        return $this->rooms[$room] ??= new Webmail($this->db, $this->fx->settings(), null,
            Room::fromQuery(['room' => $room]));
    }

    /** A PC's address: the rooms have their own networks, so the same name comes from different PCs. */
    private static function pc(string $room, string $name): string
    {
        return '10.' . (crc32($room) % 200) . '.0.' . (int) substr($name, 2);
    }

    /** A request of the phone; $lost: its answer never reaches the phone. */
    private function poll(string $room, string $name, int $t, string $to = '', string $subject = '',
                          bool $lost = false): Answer
    {
        $key = "$room $name";
        $a = $this->room($room)->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => '本文',
            'ack' => $this->acks[$key] ?? ''], self::pc($room, $name), $t);
        if (!$lost) {
            $this->acks[$key] = $a->ack;
            $this->got[$key] = [...($this->got[$key] ?? []), ...self::subjects($a)];
        }
        return $a;
    }

    /** @return list<string> */
    private static function subjects(Answer $a): array
    {
        return array_column($a->mails, 'subject');
    }

    /** @return array<string, array{array<mixed>, string}> */
    public static function wellFormed(): array
    {
        return [
            'no room' => [[], ''],
            'an empty room' => [['room' => ''], ''],
            'a class' => [['room' => '2-1'], '2-1'],
            'letters, dot and underscore' => [['room' => 'PC.room_B'], 'PC.room_B'],
            '32 characters' => [['room' => str_repeat('a', 32)], str_repeat('a', 32)],
        ];
    }

    /** @dataProvider wellFormed */
    public function testRoomIsReadFromTheQuery(array $query, string $id): void
    {
        $room = Room::fromQuery($query);
        $this->assertSame($id, $room->id);
        $this->assertSame($id === '' ? '既定の教室' : $id, $room->label());
        $this->assertSame($id === '' ? '' : "room=$id", $room->param());
    }

    /** @return array<string, array{mixed}> */
    public static function malformed(): array
    {
        return [
            'a path' => ['../x'],
            'a blank' => ['a b'],
            '33 characters' => [str_repeat('a', 33)],
            'an array (room[]=)' => [['2-1']],
            'markup' => ['<script>'],
            'a NUL byte' => ["\0"],
            'a trailing line feed' => ["2-1\n"],
            'a leading dot' => ['.x'],
            'a leading hyphen' => ['-x'],
            'full-width digits' => ['２-１'],
            'a name the phone rewrites in its webmail address' => ['index.php'],
        ];
    }

    /** @dataProvider malformed */
    public function testMalformedRoomIsRefusedNotTakenForTheDefault(mixed $value): void
    {
        $this->expectException(\InvalidArgumentException::class);
        Room::fromQuery(['room' => $value]);
    }

    /** @return array<string, array{string, string, string}> */
    public static function links(): array
    {
        return [
            'a page' => ['2-1', 'matome.php', 'matome.php?room=2-1'],
            'a page with a query' => ['2-1', 'webmail.php?ack=ab12', 'webmail.php?ack=ab12&room=2-1'],
            'a fragment stays last' => ['2-1', '../../index.php#top', '../../index.php?room=2-1#top'],
            'the default room leaves links alone' => ['', 'webmail.php?ack=ab12', 'webmail.php?ack=ab12'],
        ];
    }

    /** @dataProvider links */
    public function testLinksCarryTheRoom(string $room, string $link, string $expected): void
    {
        $this->assertSame($expected, Room::fromQuery(['room' => $room])->withQuery($link));
    }

    public function testMailLinksToTheServerCarryTheRoom(): void
    {
        $text = "登録は\n{base}lessons/spam/member.php\nまたは {base}lessons/chain/index.php?x=1 へ。\nhttp://example.invalid/a.php";
        $this->assertSame(
            "登録は\n{base}lessons/spam/member.php?room=2-1\nまたは {base}lessons/chain/index.php?x=1&room=2-1 へ。\nhttp://example.invalid/a.php",
            Room::fromQuery(['room' => '2-1'])->inLinks($text));
        $this->assertSame($text, Room::default()->inLinks($text));
    }

    /**
     * Two rooms with the same names, their phones polling in turn, answers
     * lost now and then: each phone gets the mails of its own room, each
     * exactly once, and each room's list holds only its own phones.
     */
    public function testTwoRoomsWithTheSameNamesSeeOnlyTheirOwnListAndMail(): void
    {
        $this->open();
        $names = ['2-1' => ['PC01', 'PC02', 'PC03'], '2-2' => ['PC01', 'PC02']];
        $t = self::T0;
        foreach ($names as $room => $list) {
            foreach ($list as $n) {
                $this->poll($room, $n, $t);
            }
        }
        $sends = [
            ['2-1', 'PC01', 'PC02', 'A: 1 to 2'], ['2-2', 'PC01', 'PC02', 'B: 1 to 2'],
            ['2-2', 'PC02', 'PC01', 'B: 2 to 1'], ['2-1', 'PC03', 'PC01', 'A: 3 to 1'],
            ['2-1', 'PC01', 'PC02', 'A: 1 to 2 again'],
        ];
        foreach ($sends as [$room, $from, $to, $subject]) {
            $this->assertTrue($this->poll($room, $from, ++$t, $to, $subject)->sent, $subject);
        }
        // A name only the other room has is not in this lesson.
        $refused = $this->poll('2-2', 'PC01', ++$t, 'PC03', 'B: to a phone of 2-1');
        $this->assertFalse($refused->sent);

        for ($round = 0; $round < 6; $round++) {
            foreach ($names as $room => $list) {
                foreach ($list as $n) {
                    $a = $this->poll($room, $n, ++$t, lost: $round % 2 === 0);
                    $this->assertSame($list, $a->names, "$room $n");
                }
            }
        }
        $this->assertSame([
            '2-1 PC01' => ['A: 3 to 1'],
            '2-1 PC02' => ['A: 1 to 2', 'A: 1 to 2 again'],
            '2-2 PC01' => ['B: 2 to 1', '届かなかったメール: B: to a phone of 2-1'],
            '2-2 PC02' => ['B: 1 to 2'],
        ], array_filter($this->got));
        // A quiet poll (nothing to write) answers from its own room too,
        // whichever room's lesson is the newest.
        foreach ($names as $room => $list) {
            $this->assertSame($list, $this->poll($room, 'PC01', $t + 1)->names, $room);
        }
        $this->assertSame(0, (int) $this->db->one(
            'SELECT COUNT(*) AS n FROM kurivo_mails WHERE delivered_at IS NULL')['n']);
    }

    /**
     * The teacher of one room starts a new lesson, and another room's lesson
     * runs out of time: the other rooms keep their lesson and their mail.
     */
    public function testARoomsLessonEndsAndStartsOnItsOwn(): void
    {
        $this->open();
        $t = self::T0;
        foreach (['2-1', '2-2', ''] as $room) {
            $this->poll($room, 'PC01', $t);
            $this->poll($room, 'PC02', $t);
            $this->assertTrue($this->poll($room, 'PC01', $t, 'PC02', "to PC02 of '$room'")->sent);
        }
        $kept = Lessons::latest($this->db, Room::fromQuery(['room' => '2-2']));
        $default = Lessons::latest($this->db);

        $new = $this->db->transaction(fn (): int => Lessons::startNew($this->db, $t + 5, Room::fromQuery(['room' => '2-1'])));
        $a = $this->poll('2-1', 'PC02', $t + 6);
        $this->assertSame(['PC02'], $a->names, 'the new lesson of 2-1 starts with no names');
        $this->assertSame([], $a->mails);
        $this->assertSame($new, Lessons::latest($this->db, Room::fromQuery(['room' => '2-1']))['id']);

        $this->assertSame(["to PC02 of '2-2'"], self::subjects($this->poll('2-2', 'PC02', $t + 7)));
        $this->assertSame(['PC01', 'PC02'], $this->poll('2-2', 'PC02', $t + 7)->names);
        $this->assertSame($kept['id'], Lessons::latest($this->db, Room::fromQuery(['room' => '2-2']))['id']);

        // The default room idles past its lesson's end while 2-2 goes on.
        $late = $t + 31 * 60;
        $this->poll('2-2', 'PC01', $late - 60);
        $this->assertSame(['PC01'], $this->poll('', 'PC01', $late)->names);
        $this->assertNotSame($default['id'], Lessons::latest($this->db)['id']);
        $this->assertSame($kept['id'], Lessons::latest($this->db, Room::fromQuery(['room' => '2-2']))['id']);
        $this->assertSame(['PC01', 'PC02'], $this->poll('2-2', 'PC01', $late)->names);
    }

    /** Today's url.txt lines name no room: they are the default room, whichever way they say it. */
    public function testTheDefaultRoomIsTheAddressWithoutARoom(): void
    {
        $this->open();
        $settings = $this->fx->settings();
        $plain = new Webmail($this->db, $settings, null);
        $empty = new Webmail($this->db, $settings, null, Room::fromQuery(['room' => '']));
        $absent = new Webmail($this->db, $settings, null, Room::fromQuery([]));
        $plain->handle(['from' => 'PC01'], '10.0.0.1', self::T0);
        $this->assertTrue($empty->handle(['from' => 'PC02', 'to' => 'PC01', 'subject' => 'hi', 'body' => 'b'],
            '10.0.0.2', self::T0)->sent);
        $a = $absent->handle(['from' => 'PC01'], '10.0.0.1', self::T0 + 1);
        $this->assertSame(['PC01', 'PC02'], $a->names);
        $this->assertSame(['hi'], self::subjects($a));
        $this->assertSame([['room' => '']], $this->db->all('SELECT room FROM kurivo_lessons'));
        // A room that is named is another room.
        $this->assertSame(['PC01'], $this->poll('x', 'PC01', self::T0 + 2)->names);
    }

    /**
     * A database made before rooms: its lessons become the default room's,
     * and the running lesson goes on with its names and waiting mail.
     */
    public function testDatabaseOfTheOldSchemaKeepsItsLessonsInTheDefaultRoom(): void
    {
        $s = $this->fx->settings();
        $user = $s->string('db_user');
        $pass = $s->string('db_password');
        $pdo = new \PDO($s->dsn(), $user === '' ? null : $user, $pass === '' ? null : $pass,
            [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
        OldSchema::create($pdo);
        $t = self::T0;
        $pdo->exec("INSERT INTO kurivo_lessons (started_at, last_seen) VALUES ($t - 7200, $t - 7000), ($t - 600, $t - 10)");
        $lesson = (int) $pdo->query('SELECT MAX(id) FROM kurivo_lessons')->fetchColumn();
        $pdo->exec("INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen) VALUES
            ($lesson, 'PC01', '10.0.0.1', 3, $t - 600, $t - 10), ($lesson, 'PC02', '10.0.0.2', 3, $t - 600, $t - 10)");
        $pdo->exec("INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
            VALUES ($lesson, 'PC01', 'PC02', 'before the upgrade', 'b', $t - 20)");
        $pdo = null;

        $this->open();
        $this->assertSame([['room' => ''], ['room' => '']], $this->db->all('SELECT room FROM kurivo_lessons ORDER BY id'));
        $w = new Webmail($this->db, $s, null);
        $a = $w->handle(['from' => 'PC02'], '10.0.0.2', $t);
        $this->assertSame(['PC01', 'PC02'], $a->names);
        $this->assertSame(['before the upgrade'], self::subjects($a));
        $this->assertSame($lesson, Lessons::latest($this->db)['id']);
        // A room gets a lesson of its own, and the next opening changes nothing.
        $this->assertSame(['PC01'], $this->poll('2-1', 'PC01', $t)->names);
        $this->open();
        $this->assertSame(['PC01', 'PC02'], $w->handle(['from' => 'PC01'], '10.0.0.1', $t + 1)->names);
        $this->assertSame(['', '', '2-1'], array_column($this->db->all('SELECT room FROM kurivo_lessons ORDER BY id'), 'room'));
    }
}
