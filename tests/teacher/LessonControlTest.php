<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\SpamReplies;
use Kurivo\Store;
use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Refused;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Tests\Fixture;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/** The teacher's controls of the running lesson, against the webmail as the phones use it. */
final class LessonControlTest extends TestCase
{
    private Fixture $fixture;
    private Store $db;
    private Webmail $webmail;
    /** @var array<string, string> the last acknowledgement per phone */
    private array $acks = [];

    protected function setUp(): void
    {
        $this->fixture = new Fixture([], ['replies' => [
            ['after_polls' => 2, 'after_minutes' => 0, 'subject' => '登録ありがとう', 'body' => '{name} 様'],
        ]]);
        $this->db = Store::open($this->fixture->settings());
        $this->webmail = new Webmail($this->db, $this->fixture->settings(),
            SpamReplies::load($this->fixture->settings()->path('spam_replies')));
    }

    protected function tearDown(): void
    {
        $this->fixture->remove();
    }

    /** @return list<string> subjects of the mails this poll handed out */
    private function poll(string $name, int $now, string $to = '', string $subject = '', string $address = ''): array
    {
        $a = $this->webmail->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => '本文',
                                     'ack' => $this->acks[$name] ?? ''], $address ?: 'addr-' . $name, $now);
        $this->acks[$name] = $a->ack;
        return array_column($a->mails, 'subject');
    }

    private function actions(int $now): Actions
    {
        Schema::ensure($this->db);
        return new Actions($this->db, $this->fixture->settings(), Scenarios::fromArray(['scenarios' => []]), $now);
    }

    private function state(int $now): array
    {
        Schema::ensure($this->db);
        return (new Classroom($this->db, $this->fixture->settings(), Scenarios::fromArray(['scenarios' => []])))->state($now);
    }

    /**
     * A scenario series: the first mail at once, each later one from its time
     * on (up to Webmail::SERIES_EARLY_SECONDS early), shown to the teacher as
     * waiting and not yet on the timeline; a pupil's block stops the later
     * mails of that phone only.
     */
    public function testASeriesSendsItsLaterMailsAtTheirTimeAndABlockStopsThem(): void
    {
        $series = Scenarios::fromArray(['scenarios' => [['id' => 'x', 'title' => '知らない人', 'sender' => 'ミカ',
            'subject' => 'はじめまして', 'body' => '{base}lessons/stranger/chat.php?m=1', 'follow_ups' => [
                ['after_minutes' => 2, 'subject' => 'ひみつ', 'body' => '{base}lessons/stranger/chat.php?m=2'],
                ['after_minutes' => 4, 'subject' => '会おう', 'body' => '{base}lessons/stranger/chat.php?m=4'],
            ]]]]);
        $t0 = 1000;
        $this->poll('PC2', $t0);
        $this->poll('PC3', $t0);
        Schema::ensure($this->db);
        $sent = (new Actions($this->db, $this->fixture->settings(), $series, $t0))->sendScenario('x', '', ['*'], 'http://h/');
        self::assertSame('「知らない人」を2台に送りました。（このあと2通が4分後までに届きます）', $sent);
        $early = Webmail::SERIES_EARLY_SECONDS;
        self::assertSame(['はじめまして'], $this->poll('PC2', $t0 + 1));
        self::assertSame([], $this->poll('PC2', $t0 + 120 - $early - 1), 'not before its time');
        self::assertSame(['ひみつ'], $this->poll('PC2', $t0 + 120 - $early));
        self::assertSame([], $this->poll('PC2', $t0 + 121));

        $state = (new Classroom($this->db, $this->fixture->settings(), $series))->state($t0 + 130);
        $waiting = array_values(array_filter($state['mails'], static fn (array $m): bool => $m['delivered'] === null));
        self::assertSame([['PC2', '会おう'], ['PC3', 'はじめまして'], ['PC3', 'ひみつ'], ['PC3', '会おう']],
            array_map(static fn (array $m): array => [$m['recipient'], $m['subject']], $waiting));
        self::assertSame([], array_filter($state['timeline'], static fn (array $t): bool => str_contains($t['text'], '会おう')),
            'a mail still to come is not on the timeline');

        // PC2 blocks the sender: its last mail never comes; PC3's series goes on.
        self::assertSame(1, $this->db->transaction(fn (): int => \Kurivo\Teacher\FollowUps::stopIn(
            $this->db, $this->fixture->settings(), 'x', \Kurivo\Room::default(), 'addr-PC2')));
        self::assertSame([], $this->poll('PC2', $t0 + 300));
        self::assertSame(['はじめまして', 'ひみつ', '会おう'], $this->poll('PC3', $t0 + 300));
    }

    public function testWithoutTheTeachersTablesTheWebmailWorksAsBefore(): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 100, 'PC2', 'こんにちは');
        self::assertSame(['こんにちは'], $this->poll('PC2', 101));
        self::assertFalse(Schema::exists($this->db));
    }

    public function testANewLessonStartsWithNoNamesNoMailAndNoRecords(): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 100, 'PC2', '前のクラスのメール');
        Schema::ensure($this->db);
        self::assertTrue(\Kurivo\Teacher\Recorder::record($this->db, 'addr-PC2', 'spam.offer', [], 101));
        $old = $this->state(102)['lesson']['id'];

        self::assertStringContainsString('新しい授業', $this->actions(200)->newLesson());
        $a = $this->webmail->handle(['from' => 'PC2'], 'addr-PC2', 201);
        self::assertSame(['PC2'], $a->names);
        self::assertSame([], $a->mails, 'the old class\'s mail stays behind');
        $state = $this->state(202);
        self::assertNotSame($old, $state['lesson']['id']);
        self::assertSame(['PC2'], array_column($state['phones'], 'name'));
        self::assertSame([[], []], [$state['mails'], $state['timeline']]);
    }

    public function testAReleasedNameCanBeTakenByAnotherPc(): void
    {
        $this->poll('PC2', 100, address: '10.0.0.2');
        $refused = $this->webmail->handle(['from' => 'PC2'], '10.0.0.99', 101);
        self::assertNotSame([], $refused->messages);
        $this->actions(102)->releaseName('PC2');
        $taken = $this->webmail->handle(['from' => 'PC2'], '10.0.0.99', 103);
        self::assertSame([], $taken->messages);
        self::assertSame('10.0.0.99', $this->state(104)['phones'][0]['address']);
        $this->expectException(Refused::class);
        $this->actions(105)->releaseName('PC7');
    }

    public function testThePauseHoldsEveryMailUntilItEnds(): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 100);
        $this->actions(101)->pause(true);
        $this->poll('PC3', 102, 'PC2', '話し合い中のメール');
        $this->actions(103)->send('先生', ['*'], '先生から', '');
        self::assertSame([], $this->poll('PC2', 104));
        self::assertSame([], $this->poll('PC3', 104));
        self::assertTrue($this->state(105)['paused']);
        $this->actions(106)->pause(false);
        self::assertSame(['話し合い中のメール', '先生から'], $this->poll('PC2', 107));
        self::assertSame(['先生から'], $this->poll('PC3', 107));
    }

    /** @return array<string, array{string, ?string}> */
    public static function withdrawals(): array
    {
        return [
            'not yet handed out' => ['waiting', null],
            'in an answer the phone has not acknowledged' => ['listed', '送り出し中'],
            'delivered' => ['delivered', 'もう届いています'],
            'of an earlier lesson' => ['old', 'この授業にありません'],
        ];
    }

    /** @dataProvider withdrawals */
    public function testOnlyAMailNoPhoneCanHaveSeenIsWithdrawn(string $case, ?string $refusal): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 100, 'PC2', 'ひどいメール');
        $id = (int) $this->db->one('SELECT MAX(id) AS m FROM kurivo_mails')['m'];
        match ($case) {
            'listed' => $this->poll('PC2', 101),
            'delivered' => [$this->poll('PC2', 101), $this->poll('PC2', 102)],
            'old' => [$this->actions(101)->newLesson(), $this->poll('PC2', 102)],
            default => null,
        };
        try {
            $this->actions(103)->withdraw($id);
            self::assertNull($refusal, 'withdrawn although it should not be');
            self::assertNull($this->db->one('SELECT id FROM kurivo_mails WHERE id = ?', [$id]));
            self::assertSame([], $this->poll('PC2', 104));
        } catch (Refused $e) {
            self::assertNotNull($refusal, $e->getMessage());
            self::assertStringContainsString($refusal, $e->getMessage());
            self::assertNotNull($this->db->one('SELECT id FROM kurivo_mails WHERE id = ?', [$id]));
        }
    }

    public function testTheTeacherStartsTheSpamSeriesOncePerPhone(): void
    {
        $this->poll('PC2', 100);
        $act = $this->actions(101);
        self::assertStringContainsString('PC2', $act->startSpam('PC2', 'http://x/'));
        self::assertSame([], $this->poll('PC2', 102));
        self::assertSame(['登録ありがとう'], $this->poll('PC2', 103));
        foreach (['PC2' => 'もう迷惑メールが始まっています', 'PC9' => 'この授業にいません'] as $name => $why) {
            try {
                $act->startSpam($name, 'http://x/');
                self::fail("started twice for $name");
            } catch (Refused $e) {
                self::assertStringContainsString($why, $e->getMessage());
            }
        }
    }

    /** @return array<string, array{int, bool}> */
    public static function lastPolls(): array
    {
        return [
            'just now' => [0, true],
            'a minute ago' => [60, true],
            // a quiet phone's last poll is written once a minute
            'a minute and a half ago' => [90, true],
            'a minute and a half and a second ago' => [91, false],
            'ten minutes ago' => [600, false],
        ];
    }

    /** @dataProvider lastPolls */
    public function testAPhoneIsOnlineForAMinuteAndAHalfAfterItsLastPoll(int $ago, bool $online): void
    {
        $this->poll('PC2', 1000);
        $this->poll('PC3', 1000, 'PC2', 'やあ');
        $this->poll('PC2', 1001);
        $this->poll('PC2', 1002);
        $tiles = array_column($this->state(1002 + $ago)['phones'], null, 'name');
        self::assertSame($online, $tiles['PC2']['online']);
        self::assertSame([0, 1], [$tiles['PC2']['sent'], $tiles['PC2']['received']]);
        self::assertSame([1, 0], [$tiles['PC3']['sent'], $tiles['PC3']['received']]);
    }
    /** @return array<string, array{string, ?string}> */
    public static function senders(): array
    {
        return [
            'the teacher' => ['先生', null],
            'a scenario\'s sender' => ['当選事務局', null],
            'a pupil\'s name' => ['PC3', '生徒の携帯の名前'],
            'a pupil\'s name in fullwidth' => ['ＰＣ３', '生徒の携帯の名前（PC3）'],
            'the spam lesson\'s sender' => ['spam_Mail', '差出人に使えません'],
            'the server\'s notices' => ['kurivo-server', '差出人に使えません'],
            'a marker sign' => ['先生#c', '使えない文字'],
            'an invisible character' => ["先\u{200B}生", '使えない文字'],
            'too long' => [str_repeat('先', 16), '長すぎます'],
            'empty' => ['  ', '名前を入れてください'],
        ];
    }

    /** @dataProvider senders */
    public function testTheTeachersSenderNameMustNotPassForAnotherOrBreakTheList(string $sender, ?string $refusal): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 100);
        try {
            $this->actions(101)->send($sender, ['PC2'], '件名', '本文');
            self::assertNull($refusal, 'sent although it should not be');
            self::assertSame([$sender], array_column($this->webmail->handle(['from' => 'PC2'], 'addr-PC2', 102)->mails, 'sender'));
        } catch (Refused $e) {
            self::assertNotNull($refusal, $e->getMessage());
            self::assertStringContainsString($refusal, $e->getMessage());
            self::assertNull($this->db->one('SELECT id FROM kurivo_mails'));
        }
    }
}
