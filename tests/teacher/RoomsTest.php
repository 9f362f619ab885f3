<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Room;
use Kurivo\SpamReplies;
use Kurivo\Store;
use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Csv;
use Kurivo\Teacher\Lesson;
use Kurivo\Teacher\Pause;
use Kurivo\Teacher\Recorder;
use Kurivo\Teacher\Refused;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Tests\Fixture;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/**
 * Two computer rooms on one server at once, against the webmail as their
 * phones use it: each teacher's view sees its own room and acts on it alone.
 * Both rooms' PCs carry the same names (PC2, PC3), so that anything read or
 * changed by name in the wrong room shows.
 */
final class RoomsTest extends TestCase
{
    private const ROOMS = ['2-1' => '10.0.1.', '2-2' => '10.0.2.'];

    private Fixture $fixture;
    private Store $db;
    private Scenarios $scenarios;
    /** @var array<string, Webmail> by room id */
    private array $webmail = [];
    /** @var array<string, string> the last acknowledgement per room and phone */
    private array $acks = [];

    protected function setUp(): void
    {
        $this->fixture = new Fixture([], ['replies' => [
            ['after_polls' => 1, 'after_minutes' => 0, 'subject' => '登録ありがとう', 'body' => '{name} 様 {base}lessons/spam/member.php'],
        ]]);
        $this->db = Store::open($this->fixture->settings());
        Schema::ensure($this->db);
        $this->scenarios = Scenarios::fromArray(['scenarios' => [[
            'id' => 'chain', 'title' => 'チェーンメール', 'sender' => 'ひみつの友だち', 'subject' => '【拡散希望】幸せのメール',
            'body' => ['5人に回さないと不幸になります', '{base}lessons/chain/index.php'], 'lineage' => ['5人に回さないと'],
        ]]]);
    }

    protected function tearDown(): void
    {
        $this->fixture->remove();
    }

    private static function room(string $id): Room
    {
        return Room::fromQuery(['room' => $id]);
    }

    /** @return list<string> subjects of the mails this poll handed out */
    private function poll(string $room, string $name, int $now, string $to = '', string $subject = ''): array
    {
        $this->webmail[$room] ??= new Webmail($this->db, $this->fixture->settings(),
            SpamReplies::load($this->fixture->settings()->path('spam_replies')), self::room($room));
        $address = (self::ROOMS[$room] ?? '10.0.0.') . substr($name, 2);
        $a = $this->webmail[$room]->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => '本文',
            'ack' => $this->acks[$room . '/' . $name] ?? ''], $address, $now, 'http://server/');
        $this->acks[$room . '/' . $name] = $a->ack;
        return array_column($a->mails, 'subject');
    }

    private function actions(string $room, int $now): Actions
    {
        return new Actions($this->db, $this->fixture->settings(), $this->scenarios, $now, self::room($room));
    }

    /** @return array<string, mixed> */
    private function state(string $room, int $now): array
    {
        return (new Classroom($this->db, $this->fixture->settings(), $this->scenarios, self::room($room)))->state($now);
    }

    /**
     * Both rooms mid-lesson: PC2 and PC3 in each, and in 2-2 also PC9; in
     * each room PC3 has written PC2 a mail not yet delivered, and PC2 opened
     * a lesson page.
     */
    private function twoRooms(): void
    {
        foreach (array_keys(self::ROOMS) as $room) {
            $this->poll($room, 'PC2', 100);
            $this->poll($room, 'PC3', 100);
            $this->poll($room, 'PC3', 101, 'PC2', "{$room}のメール");
            self::assertTrue(Recorder::record($this->db, self::ROOMS[$room] . '2', 'oneclick.bill', [], 102, self::room($room)));
        }
        $this->poll('2-2', 'PC9', 100);
    }

    /** What a room's teacher sees and what its phones are still owed: all an action elsewhere must leave alone. */
    private function seen(string $room, int $now): array
    {
        $s = $this->state($room, $now);
        $lesson = Lesson::latest($this->db, self::room($room));
        return [
            'lesson' => $s['lesson'],
            'paused' => $s['paused'],
            'phones' => array_map(static fn (array $p): array => [$p['name'], $p['address'], $p['steps']], $s['phones']),
            'mails' => array_map(static fn (array $m): array => [$m['id'], $m['sender'], $m['recipient'], $m['subject'],
                                                                  $m['body'], $m['delivered']], $s['mails']),
            'timeline' => $s['timeline'],
            'spam' => $this->db->all('SELECT phone, step, subject FROM kurivo_spam WHERE lesson_id = ? ORDER BY phone, step',
                [$lesson['id'] ?? 0]),
        ];
    }

    public function testEachRoomsViewShowsItsOwnPhonesMailsAndStepsOnly(): void
    {
        $this->twoRooms();
        foreach (self::ROOMS as $room => $net) {
            $s = $this->state($room, 103);
            self::assertSame(['id' => $room, 'label' => $room, 'query' => 'room=' . $room], $s['room']);
            $phones = array_column($s['phones'], 'address', 'name');
            self::assertSame($room === '2-2' ? ['PC2', 'PC3', 'PC9'] : ['PC2', 'PC3'], array_keys($phones));
            foreach ($phones as $address) {
                self::assertStringStartsWith($net, $address);
            }
            self::assertSame(["{$room}のメール"], array_column($s['mails'], 'subject'));
            $tiles = array_column($s['phones'], null, 'name');
            self::assertSame([1, 0], [$tiles['PC3']['sent'], $tiles['PC2']['received']]);
            self::assertSame(['oneclick_bill'], $tiles['PC2']['steps']);
            $steps = array_values(array_filter($s['timeline'], static fn (array $t): bool => $t['type'] === 'step'));
            self::assertSame(['PC2'], array_column($steps, 'who'));
            self::assertSame(1, array_column($s['summary'], 'count', 'key')['oneclick_bill']);
        }
        // The default room has had no phone: no lesson at all, nothing of the others.
        $default = $this->state('', 103);
        self::assertNull($default['lesson']);
        self::assertSame([[], [], []], [$default['phones'], $default['mails'], $default['timeline']]);
        self::assertSame('既定の教室', $default['room']['label']);
    }

    public function testAStepOfAPcWithoutAPhoneInThePagesRoomIsNotPutOnTheSameNameInAnother(): void
    {
        $this->twoRooms();
        // 10.0.1.2 is PC2 of 2-1; a page of room 2-2 opened from it knows no name for it there.
        self::assertTrue(Recorder::record($this->db, '10.0.1.2', 'virus.warning', [], 104, self::room('2-2')));
        $pc2 = array_column($this->state('2-2', 105)['phones'], null, 'name')['PC2'];
        self::assertSame(['oneclick_bill'], $pc2['steps']);
        $in21 = array_column($this->state('2-1', 105)['phones'], null, 'name')['PC2'];
        self::assertSame(['oneclick_bill'], $in21['steps']);
        $who = array_column(array_filter($this->state('2-2', 105)['timeline'],
            static fn (array $t): bool => str_contains($t['text'], 'ウイルス')), 'who');
        self::assertSame([Classroom::who('', '10.0.1.2')], array_values($who));
        // A room without a lesson records nothing.
        self::assertFalse(Recorder::record($this->db, '10.0.1.2', 'virus.warning', [], 106, self::room('3-1')));
    }

    /**
     * The teacher's actions in room 2-1, each with what shows that it was done there.
     *
     * @return array<string, array{\Closure(Actions, self): string, \Closure(self): void}>
     */
    public static function actionsInOneRoom(): array
    {
        $mailId = static fn (self $t, string $room): int => (int) $t->state($room, 110)['mails'][0]['id'];
        return [
            'pause' => [
                static fn (Actions $a): string => $a->pause(true),
                static function (self $t): void {
                    self::assertTrue($t->state('2-1', 120)['paused']);
                    self::assertSame([], $t->poll('2-1', 'PC2', 121));
                },
            ],
            'new lesson' => [
                static fn (Actions $a): string => $a->newLesson(),
                static function (self $t): void {
                    self::assertSame([[], []], [$t->state('2-1', 120)['phones'], $t->state('2-1', 120)['mails']]);
                },
            ],
            'free a name' => [
                static fn (Actions $a): string => $a->releaseName('PC2'),
                static fn (self $t) => self::assertSame(['PC3'], array_column($t->state('2-1', 120)['phones'], 'name')),
            ],
            'start the spam series' => [
                static fn (Actions $a): string => $a->startSpam('PC2', 'http://server/'),
                static function (self $t): void {
                    self::assertContains('登録ありがとう', [...$t->poll('2-1', 'PC2', 120), ...$t->poll('2-1', 'PC2', 121)]);
                    $body = $t->db->one("SELECT body FROM kurivo_mails WHERE subject = '登録ありがとう'")['body'];
                    self::assertStringContainsString('http://server/lessons/spam/member.php?room=2-1', (string) $body);
                },
            ],
            'a mail to the class' => [
                static fn (Actions $a): string => $a->send('先生', ['*'], '先生から', ''),
                static fn (self $t) => self::assertSame(['2-1のメール', '先生から'], $t->poll('2-1', 'PC2', 120)),
            ],
            'a scenario mail spread to the class' => [
                static fn (Actions $a): string => $a->sendScenario('chain', '', ['*'], 'http://server/'),
                static function (self $t): void {
                    $mails = array_column($t->state('2-1', 120)['mails'], null, 'recipient');
                    self::assertStringContainsString('http://server/lessons/chain/index.php?room=2-1', $mails['PC3']['body']);
                    self::assertSame(['ひみつの友だち', 'PC2', 'PC3'],
                        array_column($t->state('2-1', 120)['spread'][0]['nodes'], 'name'));
                },
            ],
            'the export' => [
                static fn (Actions $a, self $t): string => Csv::mails($t->state('2-1', 111)) . Csv::events($t->state('2-1', 111)),
                static function (self $t): void {
                    $csv = Csv::mails($t->state('2-1', 120)) . Csv::events($t->state('2-1', 120));
                    self::assertStringContainsString('2-1のメール', $csv);
                    self::assertStringNotContainsString('2-2のメール', $csv);
                },
            ],
            'withdraw a mail' => [
                static fn (Actions $a, self $t): string => $a->withdraw($mailId($t, '2-1')),
                static fn (self $t) => self::assertSame([], $t->state('2-1', 120)['mails']),
            ],
        ];
    }

    /** @dataProvider actionsInOneRoom */
    public function testAnActionInOneRoomLeavesTheOtherRoomAsItWas(\Closure $act, \Closure $done): void
    {
        $this->twoRooms();
        $before = $this->seen('2-2', 110);
        self::assertNotSame('', $act($this->actions('2-1', 111), $this));
        $done($this);
        self::assertSame($before, $this->seen('2-2', 110));
        // And the other room's mail still flows to the phones that have it waiting.
        self::assertSame(['2-2のメール'], $this->poll('2-2', 'PC2', 130));
    }

    /**
     * What a teacher on room 2-1 cannot reach in room 2-2 by its name or number.
     *
     * @return array<string, array{\Closure(Actions, int): string, string}>
     */
    public static function actionsOnAnotherRoomsThings(): array
    {
        return [
            'withdraw the other room\'s mail' => [static fn (Actions $a, int $mail): string => $a->withdraw($mail), 'この授業にありません'],
            'free a name only the other room has' => [static fn (Actions $a): string => $a->releaseName('PC9'), 'この授業にいません'],
            'spam a phone only the other room has' => [static fn (Actions $a): string => $a->startSpam('PC9', ''), 'この授業にいません'],
            'mail a phone only the other room has' => [static fn (Actions $a): string => $a->send('先生', ['PC9'], '件名', ''), 'この授業にいません'],
        ];
    }

    /** @dataProvider actionsOnAnotherRoomsThings */
    public function testNothingOfAnotherRoomCanBeReachedFromThisRoomsView(\Closure $act, string $refusal): void
    {
        $this->twoRooms();
        $before = [$this->seen('2-1', 110), $this->seen('2-2', 110)];
        $other = (int) $this->state('2-2', 110)['mails'][0]['id'];
        try {
            $act($this->actions('2-1', 111), $other);
            self::fail('done in the wrong room');
        } catch (Refused $e) {
            self::assertStringContainsString($refusal, $e->getMessage());
        }
        self::assertSame($before, [$this->seen('2-1', 110), $this->seen('2-2', 110)]);
    }

    public function testARoomWithoutALessonRefusesTheActionsThatNeedOne(): void
    {
        $this->twoRooms();
        $before = $this->seen('2-1', 110);
        try {
            $this->actions('3-1', 111)->send('先生', ['*'], '件名', '');
            self::fail('sent in a room without a lesson');
        } catch (Refused $e) {
            self::assertStringContainsString('この教室にはまだ授業がありません', $e->getMessage());
        }
        self::assertSame($before, $this->seen('2-1', 110));
    }

    public function testThePageOffersTheDefaultRoomTheRoomsInUseAndTheOneItIsOn(): void
    {
        $now = 100000;
        foreach (['2-10' => 0, '2-2' => 11 * 3600, '2-1' => 60, '2-3' => 13 * 3600] as $room => $ago) {
            $this->poll($room, 'PC2', $now - $ago);
        }
        $ids = array_map(static fn (Room $r): string => $r->id, Lesson::rooms($this->db, $now, self::room('3-1')));
        self::assertSame(['', '2-1', '2-2', '2-10', '3-1'], $ids, 'a room last seen 13 hours ago is not offered');
        self::assertSame(['', '2-1', '2-2', '2-10'],
            array_column($this->state('2-1', $now)['rooms'], 'id'), 'no room twice');
        self::assertSame(['既定の教室', ''], [$this->state('2-1', $now)['rooms'][0]['label'], $this->state('2-1', $now)['rooms'][0]['query']]);
    }

    /**
     * A database of the version that knew one room: its pause has no room. It
     * is the default room's, before the teacher's page is opened after the
     * update and after.
     */
    public function testTheOldPauseHoldsTheDefaultRoomOnly(): void
    {
        $this->db->pdo->exec('DROP TABLE kurivo_teacher_room_flags');
        $this->db->pdo->exec('CREATE TABLE kurivo_teacher_flags (name VARCHAR(40) NOT NULL PRIMARY KEY, value VARCHAR(64) NOT NULL)');
        $this->db->pdo->exec("INSERT INTO kurivo_teacher_flags (name, value) VALUES ('pause', '90')");
        foreach (['', '2-1'] as $room) {
            $this->poll($room, 'PC2', 100);
            $this->poll($room, 'PC3', 100, 'PC2', "{$room}のメール");
        }
        // The webmail, before the teacher's tables are brought up to date.
        self::assertTrue(Pause::holds($this->db));
        self::assertFalse(Pause::holds($this->db, self::room('2-1')));
        self::assertSame([], $this->poll('', 'PC2', 101));
        self::assertSame(['2-1のメール'], $this->poll('2-1', 'PC2', 101));

        Schema::ensure($this->db);
        self::assertTrue(Schema::hasRoomFlags($this->db));
        self::assertSame(90, Pause::since($this->db, Room::default()));
        self::assertTrue($this->state('', 102)['paused']);
        self::assertFalse($this->state('2-1', 102)['paused']);
        self::assertSame([], $this->poll('', 'PC2', 103));

        // The teacher ends it on the default room's page, and it stays ended.
        $this->actions('', 104)->pause(false);
        Schema::ensure($this->db);
        self::assertFalse($this->state('', 105)['paused']);
        self::assertSame(['のメール'], $this->poll('', 'PC2', 106));
    }

    public function testANewDatabaseHasNoOldFlagsAndNoRoomIsPaused(): void
    {
        self::assertFalse(Schema::has($this->db, Schema::OLD_FLAGS));
        foreach (['', '2-1'] as $room) {
            self::assertFalse(Pause::holds($this->db, self::room($room)));
        }
        Pause::set($this->db, self::room('2-1'), true, 100);
        self::assertSame([null, 100], [Pause::since($this->db, Room::default()), Pause::since($this->db, self::room('2-1'))]);
    }
}
