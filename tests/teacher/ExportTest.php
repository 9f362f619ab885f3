<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Teacher\Csv;
use PHPUnit\Framework\TestCase;

/** The lesson's records as CSV, read back as a spreadsheet would. */
final class ExportTest extends TestCase
{
    /** @return list<list<string>> */
    private static function readBack(string $csv): array
    {
        self::assertSame(Csv::BOM, substr($csv, 0, 3), 'byte-order mark');
        $f = fopen('php://memory', 'w+');
        fwrite($f, substr($csv, 3));
        rewind($f);
        $rows = [];
        while (($r = fgetcsv($f, 0, ',', '"', '')) !== false) {
            $rows[] = $r;
        }
        fclose($f);
        return $rows;
    }

    public function testMailsComeBackCellForCellWithFormulasKeptAsText(): void
    {
        $mails = [
            ['id' => 1, 'time' => '2026/12/21 10:00:00', 'sender' => 'PC2', 'recipient' => 'PC3', 'subject' => 'やあ、元気？',
             'body' => "一行目\n\"二行目\", です", 'delivered' => '2026/12/21 10:00:20'],
            ['id' => 2, 'time' => '2026/12/21 10:01:00', 'sender' => 'PC3', 'recipient' => 'PC2', 'subject' => '=HYPERLINK("http://x","押して")',
             'body' => '+81 90', 'delivered' => null],
            ['id' => 3, 'time' => '2026/12/21 10:02:00', 'sender' => '先生', 'recipient' => 'PC2', 'subject' => '-テスト',
             'body' => '@all 5-3=2', 'delivered' => null],
        ];
        $csv = Csv::mails(['mails' => $mails, 'timeline' => []]);
        self::assertStringEndsWith("\r\n", $csv);
        self::assertSame(4, substr_count(str_replace("\n\"二行目", '', $csv), "\r\n"), 'one CRLF per row; the body keeps its own line end');
        self::assertSame([
            ['番号', '送信時刻', '差出人', '宛先', '件名', '本文', '届いた時刻'],
            ['1', '2026/12/21 10:00:00', 'PC2', 'PC3', 'やあ、元気？', "一行目\n\"二行目\", です", '2026/12/21 10:00:20'],
            ['2', '2026/12/21 10:01:00', 'PC3', 'PC2', '\'=HYPERLINK("http://x","押して")', "'+81 90", '（未配達）'],
            ['3', '2026/12/21 10:02:00', '先生', 'PC2', "'-テスト", "'@all 5-3=2", '（未配達）'],
        ], self::readBack($csv));
    }

    public function testTheTimelineIsExportedInItsOrder(): void
    {
        $timeline = [
            ['time' => '2026/12/21 10:00:00', 'who' => 'PC2', 'type' => 'step', 'text' => '迷惑メール：「無料」の広告を開いた'],
            ['time' => '2026/12/21 10:00:05', 'who' => 'PC2', 'type' => 'sent', 'text' => 'メールを送った → PC3「やあ」'],
            ['time' => '2026/12/21 10:00:30', 'who' => 'PC3', 'type' => 'received', 'text' => 'メールが届いた ← PC2「やあ」'],
        ];
        self::assertSame([
            ['時刻', '名前', '種類', '内容'],
            ['2026/12/21 10:00:00', 'PC2', '教材', '迷惑メール：「無料」の広告を開いた'],
            ['2026/12/21 10:00:05', 'PC2', '送信', 'メールを送った → PC3「やあ」'],
            ['2026/12/21 10:00:30', 'PC3', '受信', 'メールが届いた ← PC2「やあ」'],
        ], self::readBack(Csv::events(['timeline' => $timeline, 'mails' => []])));
    }

    public function testThePupilByStepTableHasARowPerPupilAndTheTimeOfEachStep(): void
    {
        $state = [
            'steps' => [['key' => 'spam_offer', 'lesson' => '迷惑メール', 'label' => '「無料」広告を開いた'],
                        ['key' => 'chain_forwarded', 'lesson' => 'チェーンメール', 'label' => 'チェーンメールを回した']],
            'phones' => [
                ['name' => 'PC2', 'address' => '10.0.0.2', 'reached' => ['chain_forwarded' => '2026/12/21 10:05:00']],
                ['name' => '=PC3', 'address' => '10.0.0.3', 'reached' => ['spam_offer' => '2026/12/21 10:01:00',
                                                                          'chain_forwarded' => '2026/12/21 10:07:00']],
            ],
        ];
        self::assertSame([
            ['名前', 'パソコン', '迷惑メール：「無料」広告を開いた', 'チェーンメール：チェーンメールを回した'],
            ['PC2', '10.0.0.2', '', '2026/12/21 10:05:00'],
            ["'=PC3", '10.0.0.3', '2026/12/21 10:01:00', '2026/12/21 10:07:00'],
        ], self::readBack(Csv::table($state)));
    }

    /** The file's name tells the time in the server's time zone, as every time in the file does, not the machine's. */
    public function testTheFileNameTakesTheConfiguredTimeZone(): void
    {
        $class = new ClassServer(['timezone' => 'Pacific/Kiritimati']);   // UTC+14: no machine runs on it
        try {
            $class->poll('PC2', '127.0.0.2');
            $c = $class->client();
            $c->logIn(ClassServer::PASSWORD);
            $before = time();
            $r = $c->request('teacher/export.php?what=table');
            preg_match('/filename="kurivo-steps-(\d{8}-\d{6})\.csv"/', implode("\n", $r['headers']), $m);
            $at = \DateTimeImmutable::createFromFormat('Ymd-His', $m[1] ?? '', new \DateTimeZone('Pacific/Kiritimati'));
            self::assertNotFalse($at, implode("\n", $r['headers']));
            self::assertLessThanOrEqual(2, abs($at->getTimestamp() - $before));
            self::assertSame(['名前', 'パソコン'], array_slice(self::readBack($r['body'])[0], 0, 2));
        } finally {
            $class->stop();
        }
    }

    public function testTheDownloadIsALoggedInTeachersCsvOfThisLesson(): void
    {
        $class = new ClassServer();
        try {
            $class->poll('PC2', '127.0.0.2');
            $class->poll('PC3', '127.0.0.3', 'PC2', '今日の感想', "楽しかった\nまたやりたい");
            $c = $class->client();
            self::assertSame(403, $c->request('teacher/export.php?what=mails')['status']);
            $c->logIn(ClassServer::PASSWORD);
            $r = $c->request('teacher/export.php?what=mails');
            self::assertSame(200, $r['status']);
            $headers = implode("\n", $r['headers']);
            self::assertStringContainsString('Content-Type: text/csv; charset=UTF-8', $headers);
            self::assertMatchesRegularExpression('/Content-Disposition: attachment; filename="kurivo-mails-\d{8}-\d{6}\.csv"/', $headers);
            $rows = self::readBack($r['body']);
            self::assertSame(['PC3', 'PC2', '今日の感想', "楽しかった\nまたやりたい", '（未配達）'],
                [$rows[1][2], $rows[1][3], $rows[1][4], $rows[1][5], $rows[1][6]]);
            self::assertCount(2, $rows);
        } finally {
            $class->stop();
        }
    }
}
