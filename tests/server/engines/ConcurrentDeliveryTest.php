<?php
declare(strict_types=1);

use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/**
 * Phones polling and sending at the same time, each in its own process, on
 * a fresh database (so the first requests also race to make the tables and
 * the lesson), with a quarter of the answers lost on the way: every mail the
 * server stored reaches its recipient exactly once.
 */
final class ConcurrentDeliveryTest extends TestCase
{
    /** @return array<string, array{int, int}> */
    public static function loads(): array
    {
        return ['8 phones, 80 requests each' => [8, 80], '16 phones, 30 requests each' => [16, 30]];
    }

    /** @dataProvider loads */
    public function testNoMailIsLostOrDoubled(int $phones, int $rounds): void
    {
        $fx = new Fixture(['mails_per_answer' => 3]);
        $barrier = $fx->dir . '/barrier';
        mkdir($barrier);
        $names = array_map(static fn (int $i): string => 'PC' . $i, range(1, $phones));
        $procs = [];
        foreach ($names as $i => $name) {
            $procs[$name] = proc_open(
                [PHP_BINARY, __DIR__ . '/../support/concurrent_phone.php', $fx->settingsFile, '', $name, '10.0.0.' . ($i + 1),
                 (string) (1000 + $i), (string) $rounds, implode(',', $names), $barrier],
                [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
            $out[$name] = $pipes;
        }
        $sentTo = [];
        $got = [];
        $foreign = [];
        foreach ($procs as $name => $p) {
            $stdout = stream_get_contents($out[$name][1]);
            $stderr = stream_get_contents($out[$name][2]);
            $this->assertSame(0, proc_close($p), "$name: $stderr");
            $r = json_decode($stdout, true, 8, JSON_THROW_ON_ERROR);
            foreach ($r['sent'] as $m) {
                $sentTo[$m['subject']] = $m['to'];
            }
            foreach ($r['got'] as $subject) {
                $got[] = $name . ' ' . $subject;
            }
            if ($r['foreign'] !== []) {
                $foreign[$name] = $r['foreign'];
            }
        }
        foreach (glob($barrier . '/*') as $f) {
            unlink($f);
        }
        rmdir($barrier);
        $fx->remove();

        $this->assertNotSame([], $sentTo, 'the phones sent nothing');
        $expected = [];
        foreach ($sentTo as $subject => $to) {
            $expected[] = $to . ' ' . $subject;
        }
        $lost = array_values(array_diff($expected, $got));
        $doubled = array_keys(array_filter(array_count_values($got), static fn (int $n): bool => $n > 1));
        $strange = array_values(array_diff($got, $expected));
        $this->assertSame(['lost' => [], 'doubled' => [], 'not sent' => [], 'lists not of the class' => []],
            ['lost' => $lost, 'doubled' => $doubled, 'not sent' => $strange, 'lists not of the class' => $foreign]);
    }
}
