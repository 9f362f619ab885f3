<?php
declare(strict_types=1);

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
}
