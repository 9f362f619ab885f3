<?php
declare(strict_types=1);

use Kurivo\Room;
use Kurivo\Store;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/** The teacher's command-line tools, run as the teacher runs them. */
final class ToolsTest extends TestCase
{
    private Fixture $fx;
    private Store $db;
    private Webmail $w;

    protected function setUp(): void
    {
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo']);
        $s = $this->fx->settings();
        $this->db = Store::open($s);
        $this->w = new Webmail($this->db, $s, null);
    }

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    /** @return array{int, string} exit code and output */
    private function tool(string ...$args): array
    {
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $this->fx->settingsFile;
        $p = proc_open([PHP_BINARY, dirname(__DIR__, 2) . '/server/tools/' . array_shift($args), ...$args],
            [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, null, $env);
        $out = stream_get_contents($pipes[1]) . stream_get_contents($pipes[2]);
        fclose($pipes[1]);
        fclose($pipes[2]);
        return [proc_close($p), $out];
    }

    private function poll(string $name, string $ip, string $to = '', string $subject = '', string $body = ''): void
    {
        $this->w->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => $body], $ip, time());
    }

    public function testMailListingMarksWhereEachTextBeginsAndEnds(): void
    {
        $this->poll('PC2', '10.0.0.2');
        $forged = "本当の本文\n\n2024/04/02 09:00:00  PC9 → PC2\n件名 │にせもの";
        $this->poll('PC1', '10.0.0.1', 'PC2', 'ふつうの件名', $forged);
        // A mail stored before control characters were removed.
        $this->db->run("INSERT INTO kurivo_mails (lesson_id, sender, recipient, subject, body, created_at)
            VALUES (1, 'PC1', 'PC2', ?, ?, 0)", ["\e]0;owned\x07\e[2J", "a\u{9B}2Jb\u{202E}c\rd"]);

        [$code, $out] = $this->tool('mails.php');
        $this->assertSame(0, $code, $out);
        $this->assertDoesNotMatchRegularExpression('/[\x00-\x08\x0B-\x1F\x7F]|\x{9B}|\x{202E}/u', $out);
        $this->assertStringContainsString("件名 │ふつうの件名\n     │本当の本文\n     │\n     │2024/04/02 09:00:00  PC9 → PC2\n"
            . "     │件名 │にせもの\n     └\n", $out);
        $this->assertStringContainsString("件名 │<U+001B>]0;owned<U+0007><U+001B>[2J\n     │a<U+009B>2Jb<U+202E>c<U+000D>d\n     └\n", $out);
        // Every line that is no pupil's text is a heading, a mail's first line or an end mark.
        foreach (explode("\n", trim($out)) as $line) {
            $this->assertMatchesRegularExpression('/^(授業の開始 |\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d  \S+ → |件名 │|     │|     └$|$)/u', $line);
        }
    }

    public function testListingTellsWhichPcARefusedNameNoticeWentTo(): void
    {
        $this->poll('PC5', '10.0.0.5');
        $this->poll('PC5', '10.0.0.66');
        [, $out] = $this->tool('mails.php');
        $this->assertMatchesRegularExpression('/  kurivo-server → PC5（名前を使えなかったパソコン 10\.0\.0\.66）  \(届いた\)\n件名 │名前「PC5」は使えません\n/u', $out);
    }

    public function testLessonToolListsReleasesAndStartsAnew(): void
    {
        $this->poll('PC5', '10.0.0.66');
        $this->poll('PC1', '10.0.0.1');
        [$code, $out] = $this->tool('lesson.php', 'names');
        $this->assertSame(0, $code);
        $this->assertMatchesRegularExpression('/^PC1 +10\.0\.0\.1 +最後の受信 .+\nPC5 +10\.0\.0\.66 +最後の受信 /u', $out);

        $this->assertSame([0, "「PC5」を空けました。次にこの名前で受信したパソコンが使えます。\n"], $this->tool('lesson.php', 'release', 'PC5'));
        $this->assertSame([1, "「PC5」を使っているパソコンはありません。\n"], $this->tool('lesson.php', 'release', 'PC5'));
        $this->poll('PC5', '10.0.0.5');
        $this->assertSame(['10.0.0.5'], array_column($this->db->all("SELECT address FROM kurivo_phones WHERE name = 'PC5'"), 'address'));

        [$code, $out] = $this->tool('lesson.php', 'new');
        $this->assertSame(0, $code);
        $this->assertMatchesRegularExpression('/^新しい授業を始めました（授業 2）。/u', $out);
        $this->assertSame([0, "この授業にはまだ名前がありません。\n"], $this->tool('lesson.php', 'names'));
        $this->assertSame(2, $this->tool('lesson.php', 'rename')[0]);
    }

    /** Two rooms with the same names: each tool, given a room, sees and changes that room alone. */
    public function testToolsWorkOnTheRoomTheyAreGiven(): void
    {
        $s = $this->fx->settings();
        $room = new Webmail($this->db, $s, null, Room::fromQuery(['room' => '2-1']));
        $this->poll('PC1', '10.0.0.1');
        $this->poll('PC2', '10.0.0.2', 'PC1', '既定の教室のメール', 'こちら');
        $room->handle(['from' => 'PC1', 'to' => '', 'subject' => '', 'body' => ''], '10.0.1.1', time());
        $room->handle(['from' => 'PC9', 'to' => 'PC1', 'subject' => '2-1のメール', 'body' => 'あちら'], '10.0.1.9', time());

        [$code, $out] = $this->tool('mails.php', '--room=2-1');
        $this->assertSame(0, $code, $out);
        $this->assertMatchesRegularExpression('/^教室 2-1　授業の開始 .+　メール 1 通\n/u', $out);
        $this->assertStringContainsString('件名 │2-1のメール', $out);
        $this->assertStringNotContainsString('既定の教室のメール', $out);
        [, $out] = $this->tool('mails.php');
        $this->assertStringContainsString('件名 │既定の教室のメール', $out);
        $this->assertStringNotContainsString('2-1のメール', $out);

        [, $out] = $this->tool('lesson.php', '--room=2-1', 'names');
        $this->assertMatchesRegularExpression('/^PC1 +10\.0\.1\.1 .+\nPC9 +10\.0\.1\.9 /u', $out);
        $this->assertSame([0, "「PC9」を空けました。次にこの名前で受信したパソコンが使えます。\n"],
            $this->tool('lesson.php', '--room=2-1', 'release', 'PC9'));
        $this->assertSame([1, "「PC2」を使っているパソコンはありません。\n"], $this->tool('lesson.php', '--room=2-1', 'release', 'PC2'));
        [$code, $out] = $this->tool('lesson.php', '--room=2-1', 'new');
        $this->assertSame(0, $code);
        $this->assertStringStartsWith('教室 2-1で新しい授業を始めました', $out);
        $this->assertSame([0, "この授業にはまだ名前がありません。\n"], $this->tool('lesson.php', '--room=2-1', 'names'));
        // The default room kept its lesson, names and mail.
        [, $out] = $this->tool('lesson.php', 'names');
        $this->assertMatchesRegularExpression('/^PC1 +10\.0\.0\.1 .+\nPC2 +10\.0\.0\.2 /u', $out);
        $this->assertStringContainsString('件名 │既定の教室のメール', $this->tool('mails.php')[1]);
    }

    /** @return iterable<string, array{string}> */
    public static function malformedRooms(): iterable
    {
        yield 'a path' => ['--room=../2-1'];
        yield 'a blank' => ['--room=2 1'];
        yield 'too long' => ['--room=' . str_repeat('a', 33)];
        yield 'names the page' => ['--room=index.php'];
    }

    /** @dataProvider malformedRooms */
    public function testMalformedRoomEndsTheToolAndChangesNothing(string $arg): void
    {
        $this->poll('PC1', '10.0.0.1');
        $before = $this->db->all('SELECT id, room FROM kurivo_lessons ORDER BY id');
        foreach ([['lesson.php', $arg, 'new'], ['lesson.php', $arg, 'release', 'PC1'], ['mails.php', $arg]] as $call) {
            [$code, $out] = $this->tool(...$call);
            $this->assertSame(2, $code, implode(' ', $call));
            $this->assertStringContainsString(Room::REFUSAL, $out);
        }
        $this->assertSame($before, $this->db->all('SELECT id, room FROM kurivo_lessons ORDER BY id'));
        $this->assertSame(['PC1'], array_column($this->db->all('SELECT name FROM kurivo_phones'), 'name'));
    }
}
