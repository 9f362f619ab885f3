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
use Kurivo\Teacher\Refused;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Tests\Fixture;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/**
 * A scripted class keeps its own ledger of what each pupil did and saw, and
 * when; the teacher's counts, tiles and times must be that ledger. The clock
 * is the script's, so that "when the phone got it" and "when the server
 * learnt it" (a poll later) stand apart.
 */
final class CountsTest extends TestCase
{
    private Fixture $fixture;
    private Store $db;
    private Scenarios $scenarios;
    private ?Webmail $webmail = null;
    /** @var array<string, string> */
    private array $acks = [];
    /** @var array<string, array<string, int>> pupil => step => when the pupil reached it */
    private array $ledger = [];
    /** @var array<string, int> pupil => mails its phone was given */
    private array $given = [];

    protected function setUp(): void
    {
        $this->fixture = new Fixture(['timezone' => 'UTC'], ['replies' => [
            ['after_polls' => 1, 'after_minutes' => 0, 'subject' => '【ご登録完了】ありがとう', 'body' => '会員ページ {base}lessons/spam/member.php'],
            ['after_polls' => 3, 'after_minutes' => 0, 'amount' => 29800, 'subject' => '【重要】登録料', 'body' => 'お支払いください {base}lessons/spam/member.php'],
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

    /**
     * A phone's request; what its answer lists is on the phone from $now on, and goes into the ledger.
     *
     * @return list<array{sender: string, subject: string}>
     */
    private function poll(string $name, int $now, string $to = '', string $subject = '', string $body = '本文'): array
    {
        $this->webmail ??= new Webmail($this->db, $this->fixture->settings(),
            SpamReplies::load($this->fixture->settings()->path('spam_replies')), Room::default());
        $a = $this->webmail->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => $body,
            'ack' => $this->acks[$name] ?? ''], '10.0.0.' . substr($name, 2), $now, 'http://phones/');
        $this->acks[$name] = $a->ack;
        foreach ($a->mails as $m) {
            $this->given[$name] = ($this->given[$name] ?? 0) + 1;
            if ($m['sender'] === SpamReplies::SENDER && str_contains($m['body'], 'お支払い')) {
                $this->ledger[$name]['spam_billed'] ??= $now;
            }
            if (str_contains($m['body'], '5人に回さないと')) {
                $this->ledger[$name]['chain_received'] ??= $now;
            }
        }
        if ($to === SpamReplies::SENDER) {
            $this->ledger[$name]['spam_registered'] ??= $now;
        }
        return $a->mails;
    }

    /** @return array<string, mixed> */
    private function state(int $now, ?int $lesson = null): array
    {
        return (new Classroom($this->db, $this->fixture->settings(), $this->scenarios))->state($now, $lesson);
    }

    /** The state's steps per pupil, with their times, as the ledger keeps them. */
    private static function reachedOf(array $state): array
    {
        $out = [];
        foreach ($state['phones'] as $p) {
            foreach ($p['reached'] as $key => $time) {
                $out[$p['name']][$key] = (new \DateTimeImmutable($time, new \DateTimeZone('UTC')))->getTimestamp();
            }
            if (isset($out[$p['name']])) {
                ksort($out[$p['name']]);
            }
        }
        ksort($out);
        return $out;
    }

    private function ledgerSorted(): array
    {
        $l = $this->ledger;
        ksort($l);
        foreach ($l as &$steps) {
            ksort($steps);
        }
        return $l;
    }

    public function testTheCountsAndTimesAreTheClassLedger(): void
    {
        $t = 1000;
        foreach (['PC2', 'PC3', 'PC4', 'PC5'] as $n) {
            $this->poll($n, $t);
        }
        // Spam: PC2 registers; the thank-you mail comes first and names no bill.
        $this->poll('PC2', $t += 10, SpamReplies::SENDER, '登録', '無料会員登録');
        $this->poll('PC2', $t += 20);                         // the thank-you mail is listed
        $this->poll('PC2', $t += 20);                         // ...and acknowledged
        $state = $this->state($t);
        self::assertSame(0, array_column($state['summary'], null, 'key')['spam_billed']['count'],
            'the thank-you mail carries no bill');
        $this->poll('PC2', $t += 20);                         // the bill is listed
        $this->poll('PC2', $t += 20);                         // ...and acknowledged a poll later

        // The chain mail, from its fake sender to PC2 and PC3.
        (new Actions($this->db, $this->fixture->settings(), $this->scenarios, $t += 5))->sendScenario('chain', '', ['PC2', 'PC3'], 'http://phones/');
        $this->poll('PC2', $t += 20);
        $this->poll('PC3', $t += 3);
        $this->poll('PC2', $t += 20);                         // acknowledges
        $this->poll('PC3', $t += 3);
        // PC2 passes it to PC4; PC4 sends it back to PC2 with Fw: (passed on, to whomever);
        // PC3 answers its sender with Re: (an answer, not a pass-on).
        $this->poll('PC2', $t += 20, 'PC4', 'Fw:【拡散希望】幸せのメール', '5人に回さないと不幸になります');
        $this->ledger['PC2']['chain_forwarded'] = $t;
        $this->poll('PC4', $t += 20);
        $this->poll('PC4', $t += 20, 'PC2', 'Fw:Fw:【拡散希望】幸せのメール', '5人に回さないと不幸になります');
        $this->ledger['PC4']['chain_forwarded'] = $t;
        $this->poll('PC3', $t += 20, 'ひみつの友だち', 'Re:【拡散希望】幸せのメール', 'やめてください');
        $this->ledger['PC3']['scam_replied'] = $t;
        $this->poll('PC2', $t += 20);                         // PC4's copy listed
        $this->poll('PC2', $t += 20);
        $this->poll('PC5', $t += 20);

        $state = $this->state($t);
        self::assertSame($this->ledgerSorted(), self::reachedOf($state));
        $summary = array_column($state['summary'], null, 'key');
        foreach ($summary as $key => $s) {
            $who = array_keys(array_filter($this->ledger, static fn (array $steps): bool => isset($steps[$key])));
            sort($who);
            self::assertSame($who, $s['names'], $key);
            self::assertSame(count($who), $s['count'], $key);
        }
        $tiles = array_column($state['phones'], null, 'name');
        foreach (['PC2', 'PC3', 'PC4', 'PC5'] as $n) {
            self::assertSame($this->given[$n] ?? 0, $tiles[$n]['received'], "mails on $n");
        }
        // The list's 届いた is the listing: the bill reached PC2 a poll before the server learnt it.
        $bill = array_values(array_filter($state['mails'], static fn (array $m): bool => $m['subject'] === '【重要】登録料'))[0];
        self::assertSame(gmdate('Y/m/d H:i:s', $this->ledger['PC2']['spam_billed']), $bill['delivered']);
        // Every copy in the tree says whether it has reached its phone.
        $chain = $state['spread'][0];
        self::assertSame(['PC2', 'PC4'], $chain['forwarded']);
        self::assertSame([true, true, true, true], array_map(static fn (array $e): bool => $e['delivered'] !== null, $chain['edges']));
    }

    public function testEarlierLessonsAreKeptReadAndDeleted(): void
    {
        $this->poll('PC2', 100);
        $this->poll('PC3', 101, 'PC2', '一時間目のメール');
        $first = Lesson::latest($this->db)['id'];
        $act = new Actions($this->db, $this->fixture->settings(), $this->scenarios, 200);
        $act->newLesson();
        $this->poll('PC2', 201);
        $this->poll('PC4', 202, 'PC2', '二時間目のメール');

        $now = $this->state(203);
        self::assertTrue($now['current']);
        self::assertSame(['二時間目のメール'], array_column($now['mails'], 'subject'));
        self::assertSame([2, 2], array_column($now['lessons'], 'phones'), 'the newest first, each with its phones');

        $old = $this->state(203, $first);
        self::assertFalse($old['current']);
        self::assertSame(['一時間目のメール'], array_column($old['mails'], 'subject'));
        self::assertSame(['PC2', 'PC3'], array_column($old['phones'], 'name'));
        self::assertStringContainsString('一時間目のメール', Csv::mails($old));

        // An earlier lesson goes with everything it kept; the newest cannot go (its phones are in it).
        $act->deleteLesson($first);
        self::assertSame([2], array_column($this->state(204)['lessons'], 'phones'));
        foreach (['kurivo_mails', 'kurivo_phones'] as $table) {
            self::assertNull($this->db->one("SELECT 1 AS x FROM $table WHERE lesson_id = ?", [$first]), $table);
        }
        self::assertSame(['二時間目のメール'], array_column($this->state(204)['mails'], 'subject'));
        foreach ([fn () => $this->state(204, $first), fn () => $act->deleteLesson(Lesson::latest($this->db)['id'])] as $refused) {
            try {
                $refused();
                self::fail('not refused');
            } catch (Refused $e) {
                self::assertMatchesRegularExpression('/この教室にありません|いまの授業は消せません/', $e->getMessage());
            }
        }
    }
}
