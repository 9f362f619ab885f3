<?php
declare(strict_types=1);

use Kurivo\SpamReplies;
use Kurivo\Teacher\Scenarios;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * The mails the lessons send, as a pupil reads them on the phone: lines the
 * phone wraps itself, and sums of money that tell one story in the mails, on
 * the member page and in the summary.
 */
final class LessonTextTest extends TestCase
{
    private const CONFIG = __DIR__ . '/../../server/config';

    private ?Fixture $fx = null;
    private ?TestServer $server = null;

    protected function tearDown(): void
    {
        $this->server?->stop();
        $this->fx?->remove();
    }

    /** @return array<mixed> */
    private static function json(string $file): array
    {
        return json_decode((string) file_get_contents(self::CONFIG . '/' . $file), true, 16, JSON_THROW_ON_ERROR);
    }

    /**
     * Where a line break falls inside a sentence: a break is sound only after
     * a sentence's end, before or after a blank line, or around an address
     * line. Returns the lines that end too early.
     *
     * @return list<string>
     */
    private static function brokenSentences(string $text): array
    {
        $lines = explode("\n", $text);
        $address = static fn (string $l): bool => (bool) preg_match('~^(\{base\}|https?://)\S*$~u', $l);
        $broken = [];
        for ($i = 0; $i + 1 < count($lines); $i++) {
            [$line, $next] = [$lines[$i], $lines[$i + 1]];
            if (trim($line) === '' || trim($next) === '' || $address($line) || $address($next)) {
                continue;
            }
            if (!preg_match('/[。！？」』]$/u', $line)) {
                $broken[] = $line;
            }
        }
        return $broken;
    }

    /** @return array<string, array{string, list<string>}> */
    public static function breaks(): array
    {
        return [
            'a sentence cut after its comma' => ["ご登録いただき、\n誠にありがとうございます。", ['ご登録いただき、']],
            'a line ending in a lone particle' => ["延滞料金を加えた 49,800円 を\n至急お支払いください。", ['延滞料金を加えた 49,800円 を']],
            'a greeting run into the text' => ["{name} 様\nおめでとうございます！", ['{name} 様']],
            'a pointer to the address' => ["知りたい人はここ↓\n{base}x.php\n次の文", []],
            'sentences and paragraphs' => ["{name} 様\n\n一文目です。二文目！\n「引用」\n\n{base}x.php", []],
        ];
    }

    /** @dataProvider breaks */
    public function testTheLineRuleFindsBreaksInsideSentences(string $text, array $broken): void
    {
        $this->assertSame($broken, self::brokenSentences($text));
    }

    /** @return array<string, array{string, string}> */
    public static function mails(): array
    {
        $rows = [];
        foreach (SpamReplies::load(self::CONFIG . '/spam_replies.json')->steps as $i => $s) {
            $rows['spam reply ' . ($i + 1)] = [$s['subject'], $s['body']];
        }
        foreach (Scenarios::load(self::CONFIG . '/scenarios.json')->list as $s) {
            $rows['scenario ' . $s['id']] = [$s['subject'], $s['body']];
        }
        return $rows;
    }

    /**
     * The viewer holds about 13 characters a line and wraps long lines itself:
     * a hard break inside a sentence would leave a line of one or two.
     *
     * @dataProvider mails
     */
    public function testMailsBreakLinesOnlyBetweenSentences(string $subject, string $body): void
    {
        $this->assertStringNotContainsString("\n", $subject);
        $this->assertSame([], self::brokenSentences($body), $body);
        foreach (explode("\n", $body) as $line) {
            $this->assertSame(trim($line), $line, 'no spaces at either end of a line');
        }
    }

    /** @return list<int> the yen figures written in a text */
    private static function figures(string $text): array
    {
        preg_match_all('/(\d{1,3}(?:,\d{3})+|\d+)円/u', $text, $m);
        return array_map(static fn (string $n): int => (int) str_replace(',', '', $n), $m[1]);
    }

    /**
     * The bill in force after each reply: its own amount, or the one before.
     *
     * @return list<int>
     */
    private static function bills(array $replies): array
    {
        $named = array_values(array_filter(array_column($replies, 'amount')));
        $due = $named[0];
        $out = [];
        foreach ($replies as $r) {
            $due = $r['amount'] ?? $due;
            $out[] = $due;
        }
        return $out;
    }

    public function testEachReplyNamesItsBillOrTheLateFeeJustAdded(): void
    {
        $replies = self::json('spam_replies.json')['replies'];
        $bills = self::bills($replies);
        $amounts = array_values(array_filter(array_column($replies, 'amount')));
        $this->assertGreaterThan(1, count($amounts), 'the bill grows in the story');
        $sorted = array_unique($amounts);
        sort($sorted);
        $this->assertSame($sorted, $amounts, 'each new bill is higher than the one before');
        $before = null;
        foreach ($replies as $i => $r) {
            $text = $r['subject'] . "\n" . implode("\n", (array) $r['body']);
            $allowed = array_filter([$bills[$i], $before === null ? null : $bills[$i] - $before]);
            foreach (self::figures($text) as $yen) {
                $this->assertContains($yen, $allowed, "reply " . ($i + 1) . ": {$yen}円 is neither its bill nor the fee added");
            }
            if (isset($r['amount'])) {
                $this->assertContains($r['amount'], self::figures($text), "reply " . ($i + 1) . ' names its bill');
            }
            $before = $bills[$i];
        }
    }

    /** The member page's bill and the yen figures it shows. */
    private function memberPage(string $ip): array
    {
        $r = $this->server->request('lessons/spam/member.php', null, $ip);
        $this->assertSame(200, $r['status'], $r['body']);
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']));
        $price = (new DOMXPath($dom))->query('//p[@class="price"]')->item(0)->textContent;
        return [self::figures($price)[0] ?? null, array_values(array_unique(self::figures($dom->textContent)))];
    }

    public function testMemberPageAndSummaryShowTheBillsTheRepliesNamed(): void
    {
        // The shipped replies, one at each poll after the registration.
        $replies = self::json('spam_replies.json')['replies'];
        foreach ($replies as $i => &$r) {
            [$r['after_polls'], $r['after_minutes']] = [$i + 1, 0];
        }
        unset($r);
        $this->fx = new Fixture([], ['replies' => $replies]);
        $this->server = new TestServer($this->fx->settingsFile);
        $bills = self::bills($replies);
        $fee = $bills[0];
        $poll = fn (string $ip, array $send = []) => $this->assertSame(200,
            $this->server->request('webmail/webmail.php', ['from' => 'PC5', 'ack' => ''] + $send, $ip)['status']);

        $this->assertSame([$fee, [$fee]], $this->memberPage('127.0.0.5'), 'before any lesson, the registration fee');
        $poll('127.0.0.5', ['to' => SpamReplies::SENDER, 'subject' => '登録', 'body' => '登録します']);
        $this->assertSame($fee, $this->memberPage('127.0.0.5')[0], 'registered, no reply yet');
        foreach ($bills as $i => $due) {
            $poll('127.0.0.5');
            [$shown, $all] = $this->memberPage('127.0.0.5');
            $this->assertSame($due, $shown, 'after reply ' . ($i + 1));
            $this->assertSame([], array_diff($all, [$due, $fee, $due - $fee]), 'after reply ' . ($i + 1));
        }
        $this->assertSame($fee, $this->memberPage('127.0.0.6')[0], 'another PC has had no reply');

        $summary = $this->server->request('lessons/spam/matome.php', null, '127.0.0.5');
        $this->assertSame(200, $summary['status']);
        $this->assertSame(array_values(array_unique($bills)), self::figures($summary['body']));
    }
}
