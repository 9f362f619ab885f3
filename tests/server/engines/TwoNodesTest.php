<?php
declare(strict_types=1);

use Kurivo\Tests\Fixture;
use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * Two web servers in front of one database server, as behind one address of
 * a school: every request of a phone may reach either, and some answers are
 * lost on the way. Each mail reaches its recipient once, and the web nodes
 * write nothing of their own beside the settings.
 */
final class TwoNodesTest extends TestCase
{
    private Fixture $fx;
    /** @var list<TestServer> */
    private array $nodes = [];

    protected function setUp(): void
    {
        if ((string) getenv('KURIVO_TEST_DSN') === '') {
            $this->markTestSkipped('two web nodes share a database server: run with tests/server/engines/run pgsql|mysql');
        }
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo', 'mails_per_answer' => 2]);
        $this->nodes = [new TestServer($this->fx->settingsFile), new TestServer($this->fx->settingsFile)];
    }

    protected function tearDown(): void
    {
        foreach ($this->nodes as $n) {
            $n->stop();
        }
        if (isset($this->fx)) {
            $this->fx->remove();
        }
    }

    /** @return array{names: list<string>, subjects: list<string>, ack: string} */
    private function request(int $node, array $form, string $ip): array
    {
        $r = $this->nodes[$node]->request('webmail/webmail.php', $form, $ip);
        $this->assertSame(200, $r['status'], $r['body']);
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']));
        $xp = new DOMXPath($dom);
        $parsed = PhoneParse::parse($xp->query('//body/span[@id="mailtext"]')->item(0)->textContent);
        return ['names' => $parsed['names'], 'subjects' => array_column($parsed['mails'], 'subject'),
                'ack' => $xp->query('//form//input[@name="ack"]')->item(0)->getAttribute('value')];
    }

    public function testPhonesMovingBetweenNodesGetEachMailOnce(): void
    {
        mt_srand(12);
        $phones = ['PC1', 'PC2', 'PC3', 'PC4'];
        $ack = array_fill_keys($phones, '');
        $got = array_fill_keys($phones, []);
        $expected = array_fill_keys($phones, []);
        $ip = static fn (string $p): string => '127.0.0.' . (10 + (int) substr($p, 2));
        foreach ($phones as $p) {
            $this->request(mt_rand(0, 1), ['from' => $p, 'ack' => ''], $ip($p));
        }
        $keep = function (string $p, array $a) use (&$ack, &$got): void {
            array_push($got[$p], ...$a['subjects']);
            $ack[$p] = $a['ack'];
        };
        for ($round = 0; $round < 12; $round++) {
            foreach ($phones as $p) {
                $form = ['from' => $p, 'ack' => $ack[$p]];
                if (mt_rand(1, 100) <= 40) {
                    $to = $phones[mt_rand(0, 3)];
                    $form += ['to' => $to, 'subject' => "$p-$round", 'body' => 'b'];
                    $expected[$to][] = "$p-$round";
                }
                $a = $this->request(mt_rand(0, 1), $form, $ip($p));
                $this->assertSame($phones, $a['names']);
                if (mt_rand(1, 100) > 25) {
                    $keep($p, $a);   // else lost: the phone stays on the page it had
                }
            }
        }
        foreach ($phones as $i => $p) {
            do {
                $a = $this->request($i % 2, ['from' => $p, 'ack' => $ack[$p]], $ip($p));
                $keep($p, $a);
            } while ($a['subjects'] !== []);
        }
        foreach ($phones as $p) {
            sort($got[$p]);
            sort($expected[$p]);
        }
        $this->assertNotSame([], array_merge(...array_values($expected)));
        $this->assertSame($expected, $got);
        // Nothing but the settings (and the web servers' logs) beside the database.
        $files = array_values(array_filter(scandir($this->fx->dir),
            static fn (string $f): bool => !in_array($f, ['.', '..', 'settings.ini'], true) && !str_ends_with($f, '.log')));
        $this->assertSame([], $files);
    }
}
