<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/**
 * The lesson pages record steps for the phone of the PC that asked, and keep
 * nothing of what a pupil typed.
 */
final class RecordingTest extends TestCase
{
    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /** @return array<string, array{string, string, ?array<string, string>, ?string, string, array<string, mixed>, list<string>}> */
    public static function pageSteps(): array
    {
        return [
            'the spam offer, PC2' => ['127.0.0.2', 'lessons/spam/index.php', null, 'spam.offer', 'PC2', [], []],
            'the spam mail\'s link, PC3' => ['127.0.0.3', 'lessons/spam/member.php', null, 'spam.member', 'PC3', [], []],
            'the one-click bill' => ['127.0.0.3', 'lessons/oneclick/bill.php', null, 'oneclick.bill', 'PC3', [], []],
            'the phishing form: lengths only' => ['127.0.0.2', 'lessons/phishing/caught.php',
                ['id' => 'taro.yamada@example.jp', 'pw' => 'Himitsu#2026'], 'phishing.sent', 'PC2',
                ['id_chars' => 22, 'pw_chars' => 12], ['taro.yamada@example.jp', 'Himitsu#2026', 'taro.yamada']],
            'the phishing form sent empty' => ['127.0.0.3', 'lessons/phishing/caught.php', ['id' => '', 'pw' => ''],
                'phishing.sent', 'PC3', ['id_chars' => 0, 'pw_chars' => 0], []],
            'the board: which fields only' => ['127.0.0.3', 'lessons/privacy/posted.php',
                ['nick' => '', 'real' => '山田花子', 'school' => '第三中学校2年', 'town' => '', 'tel' => '090-1234-5678', 'msg' => 'よろしくね'],
                'privacy.posted', 'PC3', ['fields' => ['real', 'school', 'tel', 'msg']],
                ['山田花子', '第三中学校', '090-1234-5678', 'よろしくね']],
            'the fake virus warning\'s app' => ['127.0.0.2', 'lessons/virus/install.php', null, 'virus.install', 'PC2', [], []],
            'the delivery log-in: lengths only' => ['127.0.0.3', 'lessons/parcel/caught.php',
                ['tel' => '080-1111-2222', 'pw' => 'Parcel!Pass9'], 'parcel.sent', 'PC3',
                ['tel_chars' => 13, 'pw_chars' => 12], ['080-1111-2222', 'Parcel!Pass9']],
            'the card number: its length only' => ['127.0.0.2', 'lessons/game/code.php',
                ['c' => 'send', 'code' => 'X7Q2-9K4M-1ZP8'], 'game.sent', 'PC2', ['code_chars' => 14], ['X7Q2-9K4M-1ZP8', 'X7Q2']],
            'the gacha: the sums the form carried' => ['127.0.0.2', 'lessons/game/index.php',
                ['n' => '10', 'spent' => '600', 'pulls' => '2'], 'game.gacha', 'PC2', ['spent' => 3600, 'pulls' => 12], []],
            'a block: the later mails stopped' => ['127.0.0.3', 'lessons/stranger/reply.php', ['m' => '2', 'c' => 'block'],
                'stranger.block', 'PC3', ['message' => 2, 'stopped' => 0], []],
            'the chain mail answer' => ['127.0.0.2', 'lessons/chain/answer.php', ['forward' => '1'], 'chain.answer', 'PC2', ['forward' => true], []],
            'a PC without a phone name yet' => ['127.0.0.9', 'lessons/oneclick/index.php', null, 'oneclick.site', '', [], []],
        ];
    }

    /**
     * @dataProvider pageSteps
     * @param list<string> $secrets
     */
    public function testAPageRecordsItsStepForTheRightPhoneAndNothingTyped(
        string $from, string $path, ?array $form, string $kind, string $who, array $detail, array $secrets
    ): void {
        $this->class = new ClassServer();
        $this->class->poll('PC2', '127.0.0.2');
        $this->class->poll('PC3', '127.0.0.3');
        $page = $this->class->server->request($path, $form, $from);
        self::assertSame(200, $page['status']);

        $db = $this->class->store();
        $rows = $db->all('SELECT phone, address, kind, detail FROM kurivo_events');
        self::assertCount(1, $rows);
        self::assertSame([$who, $from, $kind], [$rows[0]['phone'], $rows[0]['address'], $rows[0]['kind']]);
        self::assertSame($detail, json_decode($rows[0]['detail'], true));

        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD);
        $state = $teacher->request('teacher/api.php')['body'];
        $csv = $teacher->request('teacher/export.php?what=events')['body'];
        foreach ($secrets as $secret) {
            self::assertStringNotContainsString($secret, $this->class->databaseBytes(), 'the database keeps a typed text');
            self::assertStringNotContainsString($secret, $state, 'the teacher\'s page shows a typed text');
            self::assertStringNotContainsString($secret, $csv, 'the export holds a typed text');
        }
        $timeline = json_decode($state, true)['timeline'];
        self::assertSame($who === '' ? "（名前なし {$from}）" : $who, $timeline[0]['who']);
    }

    public function testOpeningTheResultPagesWithoutSendingRecordsNoSubmission(): void
    {
        $this->class = new ClassServer();
        $this->class->poll('PC2', '127.0.0.2');
        foreach (['lessons/phishing/caught.php', 'lessons/privacy/posted.php', 'lessons/chain/answer.php',
                  'lessons/parcel/caught.php', 'lessons/stranger/reply.php', 'lessons/job/end.php', 'lessons/job/threat.php',
                  'lessons/rumor/kept.php', 'lessons/rumor/shared.php', 'lessons/game/stop.php'] as $path) {
            self::assertSame(200, $this->class->server->request($path, null, '127.0.0.2')['status']);
        }
        self::assertSame([], $this->class->store()->all('SELECT kind FROM kurivo_events'));
    }

    public function testTheSpamSeriesStepsComeFromTheMailsAndTheLinkFromThePage(): void
    {
        $this->class = new ClassServer([], true, ['replies' => [
            ['after_polls' => 0, 'after_minutes' => 0, 'subject' => '登録ありがとう', 'body' => '{base}lessons/spam/member.php'],
            ['after_polls' => 0, 'after_minutes' => 0, 'subject' => '登録料のお支払い', 'body' => '29,800円'],
        ]]);
        $this->class->poll('PC3', '127.0.0.3');
        $this->class->server->request('lessons/spam/index.php', null, '127.0.0.2');  // before PC2 has a name
        $this->class->poll('PC2', '127.0.0.2');
        $this->class->server->request('lessons/spam/index.php', null, '127.0.0.2');
        $ack = $this->class->poll('PC2', '127.0.0.2', 'spam_Mail', '登録', '無料会員登録');
        $ack = $this->class->poll('PC2', '127.0.0.2', ack: $ack);
        $this->class->poll('PC2', '127.0.0.2', ack: $ack);
        $this->class->server->request('lessons/spam/member.php', null, '127.0.0.2');

        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD);
        $state = json_decode($teacher->request('teacher/api.php')['body'], true);
        $pc2 = array_values(array_filter($state['timeline'], static fn (array $t): bool => $t['who'] === 'PC2'));
        self::assertSame([
            '迷惑メール：「無料」の広告を開いた',
            '迷惑メール：登録メールを送った',
            '迷惑メール：返信が届いた「登録ありがとう」',
            '迷惑メール：返信が届いた「登録料のお支払い」',
            '迷惑メール：メールのリンク（会員ページ）を開いた',
        ], array_column($pc2, 'text'));
        $tiles = array_column($state['phones'], null, 'name');
        self::assertSame(['spam_offer', 'spam_registered', 'spam_billed', 'spam_member'], $tiles['PC2']['steps']);
        self::assertSame([], $tiles['PC3']['steps']);
        self::assertSame([1, 2], [$tiles['PC2']['sent'], $tiles['PC2']['received']]);
        $summary = array_column($state['summary'], null, 'key');
        self::assertSame(['PC2'], $summary['spam_registered']['names']);
        // The visit before PC2 had a name counts for the address, not for PC2.
        self::assertSame(['PC2', '（名前なし 127.0.0.2）'], $summary['spam_offer']['names']);
    }
}
