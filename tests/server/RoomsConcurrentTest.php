<?php
declare(strict_types=1);

use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/**
 * Two rooms whose phones have the same names, every phone in its own
 * process, all at once on a fresh database (so the rooms also race to make
 * the tables and to start their lessons), a quarter of the answers lost:
 * each mail reaches the phone of its own room exactly once, and no answer
 * lists a phone of the other room.
 */
final class RoomsConcurrentTest extends TestCase
{
    public function testRoomsPollingAtOnceKeepTheirOwnListAndMail(): void
    {
        $fx = new Fixture(['mails_per_answer' => 3]);
        $barrier = $fx->dir . '/barrier';
        mkdir($barrier);
        $names = array_map(static fn (int $i): string => 'PC' . $i, range(1, 5));
        $procs = [];
        $pipes = [];
        foreach (['2-1', '2-2'] as $r => $room) {
            foreach ($names as $i => $name) {
                $key = "$room $name";
                $procs[$key] = proc_open(
                    [PHP_BINARY, __DIR__ . '/support/room_phone.php', $fx->settingsFile, $room, $name,
                     '10.0.' . ($r + 1) . '.' . ($i + 1), (string) (7000 + 10 * $r + $i), '40', implode(',', $names),
                     $barrier],
                    [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $p);
                $pipes[$key] = $p;
            }
        }
        $expected = [];
        $got = [];
        $foreign = [];
        foreach ($procs as $key => $proc) {
            $stdout = stream_get_contents($pipes[$key][1]);
            $stderr = stream_get_contents($pipes[$key][2]);
            $this->assertSame(0, proc_close($proc), "$key: $stderr");
            $r = json_decode($stdout, true, 8, JSON_THROW_ON_ERROR);
            $room = explode(' ', $key)[0];
            foreach ($r['sent'] as $m) {
                $expected[] = "$room {$m['to']} {$m['subject']}";
            }
            foreach ($r['got'] as $subject) {
                $got[] = "$key $subject";
            }
            if ($r['foreign'] !== []) {
                $foreign[$key] = $r['foreign'];
            }
        }
        foreach (glob($barrier . '/*') as $f) {
            unlink($f);
        }
        rmdir($barrier);
        $fx->remove();

        foreach (['2-1', '2-2'] as $room) {
            $this->assertNotEmpty(preg_grep('~^' . preg_quote($room, '~') . ' ~', $expected), "room $room sent nothing");
        }
        $this->assertSame(['lost' => [], 'doubled' => [], 'not sent' => [], 'lists of another room' => []], [
            'lost' => array_values(array_diff($expected, $got)),
            'doubled' => array_keys(array_filter(array_count_values($got), static fn (int $n): bool => $n > 1)),
            'not sent' => array_values(array_diff($got, $expected)),
            'lists of another room' => $foreign,
        ]);
    }
}
