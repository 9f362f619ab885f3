<?php
declare(strict_types=1);

use Kurivo\SpamReplies;
use Kurivo\Store;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/**
 * A poll that changes nothing leaves the database as it was, on every
 * database; a poll with something to record still records it. On SQLite the
 * quiet poll is answered while another connection holds the write lock.
 */
final class QuietPollTest extends TestCase
{
    private const T0 = 1712000000;
    private Fixture $fx;
    private Store $db;
    private Webmail $webmail;
    private string $ackOfPc2 = '';

    protected function setUp(): void
    {
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo']);
        $s = $this->fx->settings();
        $this->db = Store::open($s);
        $spam = SpamReplies::fromArray(['replies' => [['after_polls' => 2, 'after_minutes' => 0, 'subject' => 'pay', 'body' => 'now']]]);
        $this->webmail = new Webmail($this->db, $s, $spam);
        // A lesson in progress: PC1 and PC2 known, one mail delivered to PC2.
        $this->poll('PC1', '10.0.0.1', self::T0);
        $this->poll('PC2', '10.0.0.2', self::T0);
        $this->webmail->handle(['from' => 'PC1', 'to' => 'PC2', 'subject' => 's', 'body' => 'b'], '10.0.0.1', self::T0);
        $given = $this->poll('PC2', '10.0.0.2', self::T0);
        $this->assertSame(['s'], array_column($given->mails, 'subject'));
        $this->ackOfPc2 = $given->ack;
        $this->assertSame([], $this->poll('PC2', '10.0.0.2', self::T0, $given->ack)->mails);
    }

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    private function poll(string $from, string $ip, int $t, string $ack = '', array $more = []): \Kurivo\Answer
    {
        return $this->webmail->handle(['from' => $from, 'ack' => $ack] + $more, $ip, $t);
    }

    /** Everything the server keeps, in a fixed order. @return array<string, list<array<string, mixed>>> */
    private function contents(): array
    {
        $all = [];
        foreach (['kurivo_lessons' => 'id', 'kurivo_phones' => 'lesson_id, name', 'kurivo_mails' => 'id',
                  'kurivo_listed' => 'token, mail_id', 'kurivo_spam' => 'lesson_id, phone, step'] as $table => $order) {
            $all[$table] = $this->db->all("SELECT * FROM $table ORDER BY $order");
        }
        return $all;
    }

    /** @return array<string, array{callable(self): void, int, bool}> what is done first, seconds after T0, whether it writes */
    public static function polls(): array
    {
        $none = static function (self $t): void {
        };
        return [
            'known phone, nothing waiting' => [$none, 5, false],
            'the same, 29 seconds after its last write' => [$none, 29, false],
            'keep-alive due after a minute' => [$none, 60, true],
            'the acknowledgement of the last answer again' => [static function (self $t): void {
                $t->resendOldAck = true;
            }, 5, false],
            'a mail waiting' => [static function (self $t): void {
                $t->webmail->handle(['from' => 'PC1', 'to' => 'PC2', 'subject' => 'x', 'body' => 'y'], '10.0.0.1', self::T0 + 1);
            }, 5, true],
            'a spam reply pending' => [static function (self $t): void {
                $t->webmail->handle(['from' => 'PC2', 'to' => SpamReplies::SENDER, 'subject' => 'x', 'body' => 'y'],
                    '10.0.0.2', self::T0 + 1);
            }, 5, true],
        ];
    }

    public bool $resendOldAck = false;

    /** @dataProvider polls @param callable(self): void $before */
    public function testPollWritesOnlyWhenItHasSomethingToRecord(callable $before, int $after, bool $writes): void
    {
        $before($this);
        $was = $this->contents();
        $a = $this->poll('PC2', '10.0.0.2', self::T0 + $after, $this->resendOldAck ? $this->ackOfPc2 : '');
        $this->assertSame(['PC1', 'PC2'], $a->names);
        if ($writes) {
            $this->assertNotSame($was, $this->contents());
        } else {
            $this->assertSame($was, $this->contents());
            $this->assertSame([[], ''], [$a->mails, $a->ack]);
        }
    }

    /**
     * Phones that first polled in the same second write their keep-alive
     * again at different moments, all within the minute; the lesson's is
     * written by the first of them, not by every poll of one second.
     */
    public function testKeepAlivesOfPhonesMadeTogetherAreSpreadOverHalfAMinute(): void
    {
        $phones = [];
        for ($i = 3; $i < 103; $i++) {
            $phones["PC$i"] = "10.0.0.$i";
            $this->poll("PC$i", "10.0.0.$i", self::T0);
        }
        $this->poll('PC2', '10.0.0.2', self::T0); // every keep-alive of the lesson written at T0
        $writes = [];
        $lessonWrites = [];
        for ($t = self::T0 + 29; $t <= self::T0 + 60; $t++) {
            $lessonWas = $this->db->one('SELECT last_seen FROM kurivo_lessons')['last_seen'];
            foreach ($phones as $name => $ip) {
                if (isset($writes[$name])) {
                    continue;
                }
                $this->poll($name, $ip, $t);
                $seen = (int) $this->db->one('SELECT last_seen FROM kurivo_phones WHERE name = ?', [$name])['last_seen'];
                if ($seen !== self::T0) {
                    $writes[$name] = $t - self::T0;
                }
            }
            if ($this->db->one('SELECT last_seen FROM kurivo_lessons')['last_seen'] !== $lessonWas) {
                $lessonWrites[] = $t - self::T0;
            }
        }
        $this->assertCount(100, $writes, 'every phone writes within the minute');
        $this->assertGreaterThanOrEqual(30, min($writes));
        $this->assertGreaterThanOrEqual(20, count(array_unique($writes)), 'spread over many seconds');
        $this->assertLessThan(50, max(array_count_values($writes)), 'no second takes half of them');
        $this->assertSame([min($writes)], array_slice($lessonWrites, 0, 1));
    }

    /** A phone of the same name in another room, whose lesson is newer: each quiet poll reads its own room's. */
    public function testQuietPollAnswersFromItsOwnRoom(): void
    {
        $s = $this->fx->settings();
        $other = new Webmail($this->db, $s, null, Kurivo\Room::fromQuery(['room' => '2-1']));
        foreach (['PC2' => '10.0.1.2', 'PC9' => '10.0.1.9'] as $name => $ip) {
            $other->handle(['from' => $name, 'ack' => ''], $ip, self::T0 + 2);
        }
        $was = $this->contents();
        $this->assertSame(['PC1', 'PC2'], $this->poll('PC2', '10.0.0.2', self::T0 + 5)->names);
        $this->assertSame(['PC2', 'PC9'], $other->handle(['from' => 'PC2', 'ack' => ''], '10.0.1.2', self::T0 + 5)->names);
        $this->assertSame($was, $this->contents());
    }

    /** @return array<string, array{array<string, string>, string}> */
    public static function writingRequests(): array
    {
        return [
            'a send' => [['from' => 'PC2', 'to' => 'PC1', 'subject' => 'hi', 'body' => 'b'], '10.0.0.2'],
            'a new name' => [['from' => 'PC3'], '10.0.0.3'],
        ];
    }

    /** @dataProvider writingRequests @param array<string, string> $in */
    public function testSendAndNewNameAreRecorded(array $in, string $ip): void
    {
        $was = $this->contents();
        $this->webmail->handle($in + ['ack' => ''], $ip, self::T0 + 5);
        $this->assertNotSame($was, $this->contents());
    }

    /**
     * Another transaction holds the rows a poll would write (SQLite: the whole
     * file): the quiet poll is answered at once, a send gives up waiting.
     */
    public function testQuietPollIsAnsweredWhileTheRowsItWouldWriteAreLocked(): void
    {
        $s = $this->fx->settings();
        $user = $s->string('db_user');
        $other = new PDO($s->dsn(), $user === '' ? null : $user, $s->string('db_password') ?: null,
            [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
        $webmail = $this->webmail;
        if ($this->db->driver === 'sqlite') {
            $other->exec('BEGIN IMMEDIATE');
            $quick = Kurivo\Settings::fromArray(['dsn' => $s->dsn(), 'sqlite_busy_timeout_ms' => 0, 'timezone' => 'Asia/Tokyo']);
            $webmail = new Webmail(Store::open($quick), $quick, null);
        } else {
            $other->beginTransaction();
            $this->db->pdo->exec($this->db->driver === 'pgsql' ? "SET lock_timeout = '300ms'" : 'SET SESSION innodb_lock_wait_timeout = 1');
        }
        $other->exec('UPDATE kurivo_lessons SET started_at = started_at');
        $other->exec('UPDATE kurivo_phones SET polls = polls');
        try {
            $this->assertSame(['PC1', 'PC2'], $webmail->handle(['from' => 'PC2', 'ack' => ''], '10.0.0.2', self::T0 + 5)->names);
            $this->expectException(PDOException::class);
            $webmail->handle(['from' => 'PC2', 'to' => 'PC1', 'subject' => 'hi', 'body' => 'b'], '10.0.0.2', self::T0 + 5);
        } finally {
            $other->exec('ROLLBACK');
            if ($this->db->driver !== 'sqlite') {
                $this->db->pdo->exec($this->db->driver === 'pgsql' ? 'RESET lock_timeout' : 'SET SESSION innodb_lock_wait_timeout = 50');
            }
        }
    }
}
