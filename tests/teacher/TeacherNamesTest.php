<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Names;
use Kurivo\Settings;
use Kurivo\Store;
use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Tests\Fixture;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/**
 * The names the teacher writes from, against the webmail as the phones use
 * it: the pupils' replies to them reach the teacher's page, and no pupil can
 * take one of them first.
 */
final class TeacherNamesTest extends TestCase
{
    private Fixture $fixture;
    private Settings $settings;
    private Store $db;
    private Webmail $webmail;
    private Scenarios $scenarios;
    /** @var array<string, string> */
    private array $acks = [];

    /** @param array<string, scalar> $settings */
    private function open(array $settings = []): void
    {
        $this->fixture = new Fixture($settings);
        $this->settings = $this->fixture->settings();
        $this->db = Store::open($this->settings);
        Schema::ensure($this->db);
        $this->webmail = new Webmail($this->db, $this->settings, null);
        // The shipped scenario mails, as the teacher's page and the webmail both read them.
        $this->scenarios = Scenarios::load(Scenarios::file($this->settings));
    }

    protected function tearDown(): void
    {
        if (isset($this->fixture)) {
            $this->fixture->remove();
        }
    }

    private function poll(string $name, int $now, string $to = '', string $subject = '', string $body = ''): \Kurivo\Answer
    {
        $a = $this->webmail->handle(['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => $body,
                                     'ack' => $this->acks[$name] ?? ''], 'addr-' . $name, $now);
        $this->acks[$name] = $a->ack;
        return $a;
    }

    private function actions(int $now): Actions
    {
        return new Actions($this->db, $this->settings, $this->scenarios, $now);
    }

    private function state(int $now): array
    {
        return (new Classroom($this->db, $this->settings, $this->scenarios))->state($now);
    }

    private function sender(string $scenario): string
    {
        $s = $this->scenarios->find($scenario);
        self::assertNotNull($s, "the shipped scenario file has no '$scenario'");
        return $s['sender'];
    }

    /**
     * What the teacher sends first, whom the pupil answers, and whether that
     * reaches the teacher (and as an answer to which scenario's fake sender).
     *
     * @return array<string, array{string, string, bool, ?string}>
     */
    public static function replies(): array
    {
        return [
            'to 先生, who wrote to the class' => ['teacher:先生', '先生', true, null],
            'to 先生 before the teacher wrote' => ['', '先生', true, null],
            'to another name the teacher wrote from' => ['teacher:担任', '担任', true, null],
            'to the prize notice\'s sender' => ['scenario:prize', '@prize', true, 'prize'],
            'to the chain mail\'s sender' => ['scenario:chain', '@chain', true, 'chain'],
            'to the phishing mail\'s sender' => ['scenario:phishing', '@phishing', true, 'phishing'],
            'to a name the teacher chose for a scenario' => ['scenario:prize:さくら', 'さくら', true, 'prize'],
            'to a name nobody uses' => ['teacher:先生', '校長', false, null],
            'to a name the teacher wrote from in the last lesson' => ['old:担任', '担任', false, null],
        ];
    }

    /** @dataProvider replies */
    public function testAReplyToTheTeacherIsStoredAndListedForTheTeacher(string $first, string $to, bool $stored,
                                                                          ?string $scam): void
    {
        $this->open();
        $to = str_starts_with($to, '@') ? $this->sender(substr($to, 1)) : $to;
        $this->poll('PC2', 100);
        $this->poll('PC3', 100);
        $parts = explode(':', $first);
        match ($parts[0]) {
            'teacher' => $this->actions(101)->send($parts[1], ['*'], 'お知らせ', '返事をください'),
            'scenario' => $this->actions(101)->sendScenario($parts[1], $parts[2] ?? '', ['PC2', 'PC3'], 'http://x/'),
            'old' => [$this->actions(90)->send($parts[1], ['*'], '前の授業', ''), $this->actions(95)->newLesson(),
                      $this->poll('PC2', 100), $this->poll('PC3', 100)],
            default => null,
        };
        $this->poll('PC2', 102);
        $this->poll('PC2', 103); // acknowledges what the teacher sent

        $sent = $this->poll('PC2', 110, $to, 'Re: お知らせ', "わかりました\n本当ですか？");
        $after = $this->poll('PC2', 111);
        $state = $this->state(112);
        $rows = array_values(array_filter($state['mails'], static fn (array $m): bool => $m['sender'] === 'PC2'));
        $returned = array_filter([...$sent->mails, ...$after->mails], static fn (array $m): bool => $m['sender'] === Names::SYSTEM);
        $pc2 = array_column($state['phones'], null, 'name')['PC2'];
        $scamSteps = array_values(array_filter($state['timeline'],
            static fn (array $t): bool => $t['who'] === 'PC2' && str_contains($t['text'], '差出人')));

        if (!$stored) {
            self::assertSame([], $rows, 'stored although no one could read it');
            self::assertNotSame([], $returned, 'refused without a returned mail');
            self::assertStringContainsString("宛先「{$to}」", $sent->messages[0] ?? '');
            return;
        }
        self::assertTrue($sent->sent);
        self::assertSame([], $sent->messages);
        self::assertSame([], $returned, 'a returned mail for a mail that was stored');
        self::assertCount(1, $rows);
        self::assertSame([$to, 'Re: お知らせ', "わかりました\n本当ですか？"],
            [$rows[0]['recipient'], $rows[0]['subject'], $rows[0]['body']]);
        // Read on the teacher's page: nothing waits for a phone, nothing to withdraw.
        self::assertNotNull($rows[0]['delivered']);
        self::assertSame(1, $pc2['sent']);
        if ($scam === null) {
            self::assertNotContains('scam_replied', $pc2['steps']);
            self::assertSame([], $scamSteps);
        } else {
            self::assertContains('scam_replied', $pc2['steps']);
            self::assertCount(1, $scamSteps);
            self::assertStringContainsString("「{$this->scenarios->find($scam)['title']}」の差出人 {$to}", $scamSteps[0]['text']);
            $bar = array_column($state['summary'], null, 'key')['scam_replied'];
            self::assertSame(['PC2'], $bar['names']);
        }
    }

    public function testRepliesToTheTeacherAreNotHeldByTheCapOnWaitingMail(): void
    {
        $this->open(['max_waiting_mails' => 3, 'max_sends_per_minute' => 0]);
        $names = ['PC2', 'PC3', 'PC4', 'PC5', 'PC6'];
        foreach ($names as $n) {
            $this->poll($n, 100);
        }
        $this->actions(101)->send('先生', ['*'], '質問はありますか', '');
        foreach ($names as $i => $n) {
            self::assertTrue($this->poll($n, 110 + $i, '先生', 'Re: 質問はありますか', "{$n}です")->sent, $n);
        }
        $to = array_filter($this->state(120)['mails'], static fn (array $m): bool => $m['recipient'] === '先生');
        self::assertSame($names, array_values(array_column($to, 'sender')));
    }

    public function testAChainMailHandedToTheTeacherIsNotPassedOn(): void
    {
        $this->open();
        $chain = $this->scenarios->find('chain');
        self::assertNotNull($chain);
        foreach (['PC2', 'PC3'] as $n) {
            $this->poll($n, 100);
        }
        $this->actions(101)->sendScenario('chain', '', ['PC2'], 'http://x/');
        $this->actions(101)->send('先生', ['*'], 'こんにちは', '');
        $this->poll('PC2', 102);
        $this->poll('PC2', 103);
        // PC2 shows it to the teacher, and passes it on to PC3.
        $this->poll('PC2', 110, '先生', 'Fw: ' . $chain['subject'], $chain['body']);
        $this->poll('PC2', 111, 'PC3', 'Fw: ' . $chain['subject'], $chain['body']);
        $tree = array_column($this->state(112)['spread'], null, 'id')['chain'];
        self::assertSame([[$chain['sender'], 'PC2'], ['PC2', 'PC3']],
            array_map(static fn (array $e): array => [$e['from'], $e['to']], $tree['edges']));
        self::assertNotContains('先生', array_column($tree['nodes'], 'name'));
    }

    public function testANoticeToAPcRefusedUnderAPupilsNameIsNotThePupilsMail(): void
    {
        $this->open();
        $this->poll('PC2', 100);
        $refused = $this->webmail->handle(['from' => 'PC2'], '10.0.0.99', 101);
        self::assertSame([Names::SYSTEM], array_column($refused->mails, 'sender'));
        $state = $this->state(102);
        self::assertSame(0, array_column($state['phones'], null, 'name')['PC2']['received']);
        self::assertSame([], array_filter($state['timeline'], static fn (array $t): bool => $t['who'] === 'PC2'));
        $given = array_values(array_filter($state['timeline'], static fn (array $t): bool => $t['type'] === 'received'));
        self::assertSame([Classroom::who('', '10.0.0.99')], array_column($given, 'who'));
    }

    public function testADatabaseOfTheEarlierTeachersPageGetsTheTableOfNames(): void
    {
        $this->open();
        $this->poll('PC2', 100);
        // That version had neither the table of names nor the later rooms' switches.
        $this->db->pdo->exec('DROP TABLE kurivo_teacher_senders');
        $this->db->pdo->exec('DROP TABLE kurivo_teacher_room_flags');
        self::assertFalse(Schema::exists($this->db));
        // The webmail still works (and keeps the settings' names) before the teacher's page is opened again.
        self::assertNotSame([], $this->poll('先生', 101)->messages);
        self::assertTrue($this->poll('PC2', 102, '先生', '質問です')->sent);
        Schema::ensure($this->db);
        $this->actions(103)->send('担任', ['PC2'], 'お知らせ', '');
        self::assertNotSame([], $this->poll('担任', 104)->messages);
        self::assertTrue($this->poll('PC2', 105, '担任', 'Re: お知らせ')->sent);
    }

    /**
     * A pupil's name that would pass for the teacher's, with the settings of
     * the row, and what the teacher did before.
     *
     * @return array<string, array{array<string, scalar>, string, string, ?string}>
     */
    public static function pupilNames(): array
    {
        return [
            '先生' => [[], '', '先生', '先生'],
            'the prize notice\'s sender' => [[], '', '@prize', '@prize'],
            'the phishing sender in halfwidth katakana' => [[], '', '@phishing:halfwidth', '@phishing'],
            'the phishing sender with the kanji 一 for ー' => [[], '', '@phishing:kanji', '@phishing'],
            'the chain mail\'s sender' => [[], '', '@chain', '@chain'],
            'a name of the settings' => [['teacher_senders' => '先生,Tanaka'], '', 'Tanaka', 'Tanaka'],
            'a name of the settings, lower case' => [['teacher_senders' => '先生,Tanaka'], '', 'tanaka', 'Tanaka'],
            'a name of the settings, Cyrillic а' => [['teacher_senders' => '先生,Tanaka'], '', "T\u{0430}naka", 'Tanaka'],
            'a name the teacher wrote from' => [[], '担任', '担任', '担任'],
            'a name the teacher wrote from, fullwidth' => [[], 'Sato', 'Ｓａｔｏ', 'Sato'],
            'a word of the teacher\'s, not used yet' => [[], '', '担任', 'word:担任'],
            '先生 in hiragana' => [[], '', 'せんせい', 'word:せんせ'],
            '先生 in katakana' => [[], '', 'センセイ', 'word:せんせ'],
            '先生 in halfwidth katakana with a long vowel' => [[], '', 'ｾﾝｾｰ', 'word:せんせ'],
            '先生 with words added' => [[], '', '先生(本物)', '先生'],
            '先生 with a word in front' => [[], '', '本物の先生', '先生'],
            'a scenario sender with a digit added' => [[], '', '@chain:2', '@chain'],
            'a name the teacher wrote from, with words added' => [[], 'Sato', 'Sato-2', 'Sato'],
            'teacher in capitals' => [[], '', 'TEACHER1', 'word:teacher'],
            'a reading the teacher added to the rule' => [['teacher_name_words' => 'やまだ'], '', 'ヤマダ', 'word:やまだ'],
            'a pupil\'s ordinary name' => [[], '', 'PC05', null],
            'a reading the rule does not hold' => [[], '', 'ヤマダ', null],
            'a word of the teacher\'s the settings leave out' => [['teacher_name_words' => ''], '', '担任', null],
            '先生 when the settings keep no name nor word' => [['teacher_senders' => '', 'teacher_name_words' => ''], '', '先生', null],
        ];
    }

    /** @dataProvider pupilNames */
    public function testAPupilCannotTakeTheTeachersNames(array $settings, string $teacherWrote, string $name, ?string $like): void
    {
        $this->open($settings);
        $name = match ($name) {
            '@phishing:halfwidth' => mb_convert_kana($this->sender('phishing'), 'k', 'UTF-8'),
            '@phishing:kanji' => str_replace('ー', '一', $this->sender('phishing')),
            '@chain:2' => $this->sender('chain') . '2',
            default => str_starts_with($name, '@') ? $this->sender(substr($name, 1)) : $name,
        };
        $like = $like !== null && str_starts_with($like, '@') ? $this->sender(substr($like, 1)) : $like;
        $this->poll('PC2', 100);
        if ($teacherWrote !== '') {
            $this->actions(101)->send($teacherWrote, ['PC2'], '先生から', '');
        }
        $a = $this->poll($name, 102);
        $names = $this->poll('PC2', 103)->names;

        if ($like === null) {
            self::assertSame([], $a->messages);
            self::assertContains($name, $names);
            return;
        }
        self::assertNotContains($name, $names);
        self::assertCount(1, $a->messages);
        self::assertStringContainsString("「{$name}」は", $a->messages[0]);
        if (str_starts_with($like, 'word:')) {
            $like = substr($like, 5);
            self::assertStringContainsString("先生を表すことば「{$like}」", $a->messages[0]);
        } else {
            self::assertStringContainsString('先生がメールに使う名前', $a->messages[0]);
        }
        if ($like !== $name) {
            self::assertStringContainsString("「{$like}」", $a->messages[0]);
        }
        // The refused PC is told so in a mail, as for any refused name; the teacher's
        // page shows it as given to that PC, not to the teacher's name.
        self::assertSame([Names::SYSTEM], array_column($a->mails, 'sender'));
        self::assertSame([Classroom::who('', 'addr-' . $name)], array_column(array_filter($this->state(103)['timeline'],
            static fn (array $t): bool => $t['type'] === 'received' && str_contains($t['text'], Names::SYSTEM)), 'who'));
        // And the teacher writes from the name as before; the phone sees the teacher's mail.
        $this->actions(104)->send($like, ['PC2'], '先生からの連絡', '');
        $got = [...$this->poll('PC2', 105)->mails, ...$this->poll('PC2', 106)->mails];
        self::assertContains([$like, '先生からの連絡'],
            array_map(static fn (array $m): array => [$m['sender'], $m['subject']], $got));
    }
}
