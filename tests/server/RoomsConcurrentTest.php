<?php
declare(strict_types=1);

use Kurivo\Tests\Fixture;
use Kurivo\Tests\OldSchema;
use PHPUnit\Framework\TestCase;

/**
 * Two rooms and the default room, whose phones have the same names, every
 * phone in its own process, all at once, a quarter of the answers lost: each
 * mail reaches the phone of its own room exactly once, and no answer lists a
 * phone of another room. On a fresh database the rooms also race to make the
 * tables and to start their lessons; on one made before rooms they race to
 * bring it up to date, while the default room goes on with its lesson.
 */
final class RoomsConcurrentTest extends TestCase
{
    private const ROOMS = ['2-1', '2-2', ''];

    /** @return array<string, array{bool}> */
    public static function databases(): array
    {
        return ['a fresh database' => [false], 'a database made before rooms' => [true]];
    }

    /** @dataProvider databases */
    public function testRoomsPollingAtOnceKeepTheirOwnListAndMail(bool $old): void
    {
        $fx = new Fixture(['mails_per_answer' => 3]);
        $barrier = $fx->dir . '/barrier';
        mkdir($barrier);
        $names = array_map(static fn (int $i): string => 'PC' . $i, range(1, 4));
        $expected = [];
        if ($old) {
            // The default room's lesson in progress, with a mail waiting for PC2.
            $s = $fx->settings();
            $pdo = new \PDO($s->dsn(), $s->string('db_user') ?: null, $s->string('db_password') ?: null,
                [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
            OldSchema::create($pdo);
            $t = time();
            $pdo->exec("INSERT INTO kurivo_lessons (started_at, last_seen) VALUES ($t - 300, $t)");
            $lesson = (int) $pdo->query('SELECT MAX(id) FROM kurivo_lessons')->fetchColumn();
            $pdo->exec("INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen)
                VALUES ($lesson, 'PC1', '10.0.3.1', 1, $t - 300, $t)");
            $pdo->exec("INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
                VALUES ($lesson, 'PC1', 'PC2', '/PC1-before', 'b', $t - 60)");
            $pdo = null;
            $expected[] = ' PC2 /PC1-before';
        }
        $procs = [];
        $pipes = [];
        foreach (self::ROOMS as $r => $room) {
            foreach ($names as $i => $name) {
                $key = "$room $name";
                $procs[$key] = proc_open(
                    [PHP_BINARY, __DIR__ . '/support/concurrent_phone.php', $fx->settingsFile, $room, $name,
                     '10.0.' . ($r + 1) . '.' . ($i + 1), (string) (7000 + 10 * $r + $i), '40', implode(',', $names),
                     $barrier],
                    [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $p);
                $pipes[$key] = $p;
            }
        }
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

        foreach (self::ROOMS as $room) {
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
