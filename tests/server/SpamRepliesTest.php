<?php
declare(strict_types=1);

use Kurivo\SpamReplies;
use Kurivo\Store;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/** The spam lesson's replies: when each comes, from whom, and what the data file may hold. */
final class SpamRepliesTest extends TestCase
{
    private const T0 = 1712000000;
    private const SCRIPT = ['replies' => [
        ['after_polls' => 1, 'after_minutes' => 0, 'subject' => 'thanks {name}', 'body' => ['see', '{base}m.php']],
        ['after_polls' => 2, 'after_minutes' => 1, 'subject' => 'pay', 'body' => 'pay now'],
        ['after_polls' => 0, 'after_minutes' => 3, 'subject' => 'lawyer', 'body' => 'court'],
    ]];

    private Fixture $fx;

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    public function testRepliesFollowTheScheduleOfPollsAndMinutesOnce(): void
    {
        $this->fx = new Fixture();
        $settings = $this->fx->settings();
        $db = Store::open($settings);
        $w = new Webmail($db, $settings, SpamReplies::fromArray(self::SCRIPT));
        $ack = '';
        $poll = function (int $seconds, string $to = '') use ($w, &$ack): array {
            $in = ['from' => 'PC7', 'ack' => $ack];
            if ($to !== '') {
                $in += ['to' => $to, 'subject' => '会員登録します', 'body' => 'メールを送ります'];
            }
            $a = $w->handle($in, '10.0.0.7', self::T0 + $seconds, 'http://class.example/');
            $ack = $a->ack;
            return array_map(static fn (array $m): string => $m['sender'] . ':' . $m['subject'], $a->mails);
        };

        $this->assertSame([], $poll(0, SpamReplies::SENDER), 'nothing in the answer to the registration itself');
        $this->assertSame(['spam_Mail:thanks PC7'], $poll(20));
        $this->assertSame([], $poll(40), 'two polls, but not yet a minute');
        $this->assertSame([], $poll(50, SpamReplies::SENDER), 'a second registration starts nothing new');
        $this->assertSame(['spam_Mail:pay'], $poll(61));
        $this->assertSame([], $poll(179));
        $this->assertSame(['spam_Mail:lawyer'], $poll(180));
        $this->assertSame([], $poll(600));

        $body = $db->one("SELECT body FROM kurivo_mails WHERE subject = 'thanks PC7'")['body'];
        $this->assertSame("see\nhttp://class.example/m.php", $body);
        $kept = $db->all('SELECT sender, subject FROM kurivo_mails WHERE recipient = ? ORDER BY id', [SpamReplies::SENDER]);
        $this->assertSame([['sender' => 'PC7', 'subject' => '会員登録します'], ['sender' => 'PC7', 'subject' => '会員登録します']],
            $kept, 'registration mails are kept for the teacher');
    }

    public function testShippedDataFileLoadsAndLinksWithHttp(): void
    {
        $this->fx = new Fixture();
        $spam = SpamReplies::load(dirname(__DIR__, 2) . '/server/config/spam_replies.json');
        $this->assertGreaterThanOrEqual(4, count($spam->steps));
        foreach ($spam->steps as $s) {
            $this->assertStringContainsString('{base}', $s['body']);
            $this->assertDoesNotMatchRegularExpression('~https://~', $s['body']);
        }
        $minutes = array_column($spam->steps, 'after_minutes');
        $sorted = $minutes;
        sort($sorted);
        $this->assertSame($sorted, $minutes, 'the replies come in the order of the file');
    }

    /** @return array<string, array{string, string}> */
    public static function badFiles(): array
    {
        return [
            'not JSON' => ['{"replies": [', 'is not valid JSON'],
            'no list' => ['{"replies": 3}', '"replies" must be a list'],
            'no subject' => ['{"replies": [{"body": "x"}]}', 'reply 1 needs a "subject" text'],
            'negative wait' => ['{"replies": [{"subject": "s", "after_minutes": -1}]}', 'must be numbers of 0 or more'],
        ];
    }

    /** @dataProvider badFiles */
    public function testBrokenDataFileIsReportedWithItsFault(string $json, string $fault): void
    {
        $this->fx = new Fixture();
        file_put_contents($this->fx->dir . '/bad.json', $json);
        $this->expectException(RuntimeException::class);
        $this->expectExceptionMessage($fault);
        SpamReplies::load($this->fx->dir . '/bad.json');
    }
}
