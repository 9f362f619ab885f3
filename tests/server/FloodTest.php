<?php
declare(strict_types=1);

use Kurivo\Answer;
use Kurivo\Room;
use Kurivo\Store;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Lesson;
use Kurivo\Teacher\Recorder;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/**
 * One PC of the class doing the same thing over and over: what is stored
 * stays the same size however long it goes on, so the teacher's page can
 * still be refreshed every 3 seconds.
 */
final class FloodTest extends TestCase
{
    private const T0 = 1712000000;
    private Fixture $fx;
    private Store $db;

    protected function setUp(): void
    {
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo']);
        $this->db = Store::open($this->fx->settings());
        Schema::ensure($this->db);
    }

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    private function webmail(?Room $room = null): Webmail
    {
        return new Webmail($this->db, $this->fx->settings(), null, $room);
    }

    private function poll(string $ip, string $from, int $t = self::T0, ?Room $room = null): Answer
    {
        return $this->webmail($room)->handle(['from' => $from], $ip, $t);
    }

    private function rows(string $sql, array $params = []): int
    {
        return (int) $this->db->one($sql, $params)['n'];
    }

    /** @return int bytes of the teacher's state as the page fetches it */
    private function stateBytes(int $now, ?Room $room = null): int
    {
        $s = $this->fx->settings();
        $state = (new Classroom($this->db, $s, Scenarios::load(Scenarios::file($s)), $room))->state($now);
        return strlen(json_encode($state, JSON_UNESCAPED_UNICODE));
    }

    /** @return array<string, array{int}> */
    public static function floods(): array
    {
        return ['100 times' => [100], '1000 times' => [1000]];
    }

    /**
     * A PC that holds a name asks under name after name (a taken one, a
     * look-alike, the teacher's, a second name of its own): each answer says
     * why, but only the first few refusals are kept as notices.
     *
     * @dataProvider floods
     */
    public function testRefusedNamesLeaveAFewNoticesOnly(int $times): void
    {
        $this->poll('10.0.0.1', 'PC01');
        $this->poll('10.0.0.2', 'PC02');
        $kinds = ['PC02', 'PCO2', '先生', 'せんせい'];
        for ($i = 0; $i < $times; $i++) {
            $name = $i < count($kinds) ? $kinds[$i] : 'X' . $i;
            $a = $this->poll('10.0.0.1', $name, self::T0 + intdiv($i, 10));
            $this->assertCount(1, $a->messages, $name);
        }
        $cap = $this->fx->settings()->int('max_name_notices');
        $this->assertSame(10, $cap);
        $this->assertSame(['notices' => $cap, 'refused PCs' => $cap, 'phones' => 2], [
            'notices' => $this->rows("SELECT COUNT(*) AS n FROM kurivo_mails WHERE sender = 'kurivo-server'"),
            'refused PCs' => $this->rows('SELECT COUNT(*) AS n FROM kurivo_refused'),
            'phones' => $this->rows('SELECT COUNT(*) AS n FROM kurivo_phones'),
        ]);
        // Another PC refused afterwards is still told.
        $this->assertSame(['kurivo-server'], array_column($this->poll('10.0.0.3', 'PC02', self::T0 + 200)->mails, 'sender'));
    }

    /** The same flood, ten times longer, leaves the teacher's state as large as before. */
    public function testTheTeachersStateDoesNotGrowWithAFlood(): void
    {
        $sizes = [];
        foreach ([100, 1000] as $times) {
            $this->tearDown();
            $this->setUp();
            $this->poll('10.0.0.1', 'PC01');
            for ($i = 0; $i < $times; $i++) {
                $this->poll('10.0.0.1', 'X' . $i, self::T0 + intdiv($i, 10));
            }
            // Page loads past the cap of steps, far apart in time.
            for ($i = 0; $i < 10 * $times; $i++) {
                Recorder::record($this->db, '10.0.0.1', 'spam.offer', [], self::T0 + $i * Recorder::REPEAT_SECONDS);
            }
            $sizes[$times] = $this->stateBytes(self::T0 + 20000 * Recorder::REPEAT_SECONDS);
        }
        $this->assertLessThan(150000, $sizes[1000]);
        $this->assertEqualsWithDelta($sizes[100], $sizes[1000], $sizes[100] * 0.05, json_encode($sizes));
    }

    /**
     * A lesson page reloaded: one step per page and phone in a short
     * interval, and no more than a cap in all, forms sent included.
     */
    public function testAReloadedPageIsOneStep(): void
    {
        $this->poll('10.0.0.1', 'PC01');
        for ($i = 0; $i < 5000; $i++) {
            Recorder::record($this->db, '10.0.0.1', 'spam.offer', [], self::T0 + intdiv($i, 600));
        }
        // 5000 loads in 8 seconds: the first only.
        $this->assertSame(1, $this->rows('SELECT COUNT(*) AS n FROM kurivo_events'));
        $this->assertTrue(Recorder::record($this->db, '10.0.0.1', 'spam.offer', [], self::T0 + Recorder::REPEAT_SECONDS));
        // Another page, and another PC, are steps of their own.
        $this->assertTrue(Recorder::record($this->db, '10.0.0.1', 'spam.signup', [], self::T0 + 1));
        $this->assertTrue(Recorder::record($this->db, '10.0.0.2', 'spam.offer', [], self::T0 + 1));
        $this->assertSame(4, $this->rows('SELECT COUNT(*) AS n FROM kurivo_events'));
        // A form sent twice is two answers; it counts against the cap all the same.
        foreach ([1, 2] as $_) {
            $this->assertTrue(Recorder::record($this->db, '10.0.0.1', 'chain.answer', ['forward' => true], self::T0 + 2, null, false));
        }
        $this->assertSame(6, $this->rows('SELECT COUNT(*) AS n FROM kurivo_events'));

        // Loads spread out over hours end at the cap.
        $kinds = array_keys(\Kurivo\Teacher\Steps::EVENTS);
        for ($i = 0; $i < 2 * Recorder::MAX_PER_PC; $i++) {
            Recorder::record($this->db, '10.0.0.1', $kinds[$i % count($kinds)], [], self::T0 + 100 + $i * Recorder::REPEAT_SECONDS);
        }
        $this->assertSame(Recorder::MAX_PER_PC,
            $this->rows("SELECT COUNT(*) AS n FROM kurivo_events WHERE address = '10.0.0.1'"));
    }

    /**
     * One PC asking in room after room: a page load starts no room's lesson,
     * a PC takes part in a few rooms at once only, and the teacher's room bar
     * lists the rooms that have phones.
     */
    public function testOnePcOpensAFewRoomsOnly(): void
    {
        $rooms = array_map(static fn (int $i): Room => Room::fromQuery(['room' => "r$i"]), range(1, 50));
        foreach ($rooms as $room) {
            $this->assertSame([], $this->poll('10.0.0.1', '', self::T0, $room)->names);
        }
        $this->assertSame(0, $this->rows('SELECT COUNT(*) AS n FROM kurivo_lessons'));
        foreach ($rooms as $i => $room) {
            $a = $this->poll('10.0.0.1', 'PC01', self::T0 + 1, $room);
            $this->assertSame($i < 3 ? [] : ['このパソコンは、ほかの3つの教室の授業ですでに使われています。この教室では使えません。先生に知らせてください。'],
                $a->messages, $room->id);
        }
        $this->assertSame(3, $this->rows('SELECT COUNT(*) AS n FROM kurivo_lessons'));
        // Another PC opens a room of its own, and the PC may join that room's running lesson.
        $this->assertSame([], $this->poll('10.0.0.2', 'PC02', self::T0 + 2, $rooms[10])->messages);
        $this->assertSame([], $this->poll('10.0.0.1', 'PC01', self::T0 + 3, $rooms[10])->messages);
        $this->assertSame(4, $this->rows('SELECT COUNT(*) AS n FROM kurivo_lessons'));
        // Refusals count as taking part: they cannot open rooms either.
        foreach (array_slice($rooms, 20) as $room) {
            $this->poll('10.0.0.3', 'spam_MaiI', self::T0 + 4, $room);
        }
        $this->assertSame(7, $this->rows('SELECT COUNT(*) AS n FROM kurivo_lessons'));

        // A room is offered on the teacher's page when its lesson has phones.
        $empty = Room::fromQuery(['room' => 'r30']);
        $this->assertSame(['', 'r1', 'r2', 'r3', 'r11'],
            array_map(static fn (Room $r): string => $r->id, Lesson::rooms($this->db, self::T0 + 5, Room::default())));
        // Once the PC's lessons are idle it may open others.
        $later = self::T0 + 61 * 60 + 10;
        $this->assertSame([], $this->poll('10.0.0.1', 'PC01', $later, $empty)->messages);
    }

    /** With names not bound to PCs (a demonstration), one PC still holds a bounded number of them. */
    public function testUnboundNamesOfOnePcAreCapped(): void
    {
        $this->fx->remove();
        $this->fx = new Fixture(['bind_sender' => false, 'max_names_per_pc' => 5]);
        $this->db = Store::open($this->fx->settings());
        for ($i = 1; $i <= 50; $i++) {
            $this->poll('10.0.0.1', "PC$i");
        }
        $this->assertSame(5, $this->rows('SELECT COUNT(*) AS n FROM kurivo_phones'));
        $this->assertSame(['このパソコンで使える名前は5個までです。'], $this->poll('10.0.0.1', 'PC99')->messages);
        $this->assertSame([], $this->poll('10.0.0.2', 'PC99')->messages);
    }
}
