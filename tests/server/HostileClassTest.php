<?php
declare(strict_types=1);

use Kurivo\Answer;
use Kurivo\Lessons;
use Kurivo\Store;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\WebmailOnFixture;
use Kurivo\Tests\PhoneParse;
use PHPUnit\Framework\TestCase;

/**
 * The webmail page against pupils who try what the server must not allow:
 * invisible and look-alike names, a second name, floods, hidden controls.
 */
final class HostileClassTest extends TestCase
{
    private const T0 = 1712000000;
    private const SYSTEM = 'kurivo-server';
    use WebmailOnFixture;

    private static function req(Webmail $w, string $ip, string $from, string $to = '', string $subject = '',
                                string $body = '', string $ack = '', int $t = self::T0): Answer
    {
        return $w->handle(['from' => $from, 'to' => $to, 'subject' => $subject, 'body' => $body, 'ack' => $ack], $ip, $t);
    }

    /** @return list<array{sender: string, subject: string}> */
    private static function heads(Answer $a): array
    {
        return array_map(static fn (array $m): array => ['sender' => $m['sender'], 'subject' => $m['subject']], $a->mails);
    }

    /** @return list<int> every default-ignorable or format code point, as ICU knows them */
    private static function invisibles(): array
    {
        $cps = [];
        for ($cp = 0; $cp <= 0x10FFFF; $cp++) {
            if (IntlChar::hasBinaryProperty($cp, IntlChar::PROPERTY_DEFAULT_IGNORABLE_CODE_POINT)
                || IntlChar::charType($cp) === IntlChar::CHAR_CATEGORY_FORMAT_CHAR) {
                $cps[] = $cp;
            }
        }
        return $cps;
    }

    /** @return array<string, array{string, string}> */
    public static function refusedNames(): array
    {
        $invisible = 'に使えない文字があります。';
        return [
            'zero-width space after a taken name' => ["PC05\u{200B}", "差出人$invisible"],
            'only an invisible character' => ["\u{2060}", "差出人$invisible"],
            'soft hyphen inside' => ["PC\u{00AD}07", "差出人$invisible"],
            'trailing blank' => ['PC02 ', "差出人$invisible"],
            'ideographic space' => ["PC\u{3000}7", "差出人$invisible"],
            'escape sequence' => ["PC\e[2J", "差出人$invisible"],
            'a letter the code page lacks' => ['PCé7', "差出人$invisible"],
            'an emoji' => ["PC\u{1F600}", "差出人$invisible"],
            'the yen sign the phone shows as a backslash' => ["PC\u{00A5}7", "差出人$invisible"],
            'lower case of a taken name' => ['pc02', '「pc02」は、すでにある名前「PC02」とまぎらわしいため使えません。'],
            'Cyrillic look-alike' => ['РС05', '「РС05」は、すでにある名前「PC05」とまぎらわしいため使えません。'],
            'Greek look-alike' => ['ΡC05', '「ΡC05」は、すでにある名前「PC05」とまぎらわしいため使えません。'],
            'fullwidth letters' => ['ＰＣ０５', '「ＰＣ０５」は、すでにある名前「PC05」とまぎらわしいため使えません。'],
            'small l for the digit 1' => ['PCl5', '「PCl5」は、すでにある名前「PC15」とまぎらわしいため使えません。'],
            'the server\'s own sender' => ['Kurivo-Server', '「Kurivo-Server」は、すでにある名前「kurivo-server」とまぎらわしいため使えません。'],
            'the spam robot in lower case' => ['spam_mail', '「spam_mail」は、すでにある名前「spam_Mail」とまぎらわしいため使えません。'],
            // Case folding hid these from the confusables table, which tells O from 0 and I from l in capitals only.
            'capital O for the digit 0' => ['PCO5', '「PCO5」は、すでにある名前「PC05」とまぎらわしいため使えません。'],
            'small o for the digit 0' => ['pco5', '「pco5」は、すでにある名前「PC05」とまぎらわしいため使えません。'],
            'capital I for the digit 1' => ['PCI5', '「PCI5」は、すでにある名前「PC15」とまぎらわしいため使えません。'],
            'capital O for the 0 of PC10' => ['PC1O', '「PC1O」は、すでにある名前「PC10」とまぎらわしいため使えません。'],
            'capital I for the 1 of PC10' => ['PCI0', '「PCI0」は、すでにある名前「PC10」とまぎらわしいため使えません。'],
            'capital I for the small l of the spam robot' => ['spam_MaiI', '「spam_MaiI」は、すでにある名前「spam_Mail」とまぎらわしいため使えません。'],
            'spacing voiced sound mark' => ['ハ゛ル', '「ハ゛ル」は、すでにある名前「バル」とまぎらわしいため使えません。'],
            'spacing semi-voiced sound mark' => ['ハ゜ル', '「ハ゜ル」は、すでにある名前「パル」とまぎらわしいため使えません。'],
            'a degree sign for the semi-voiced sound mark' => ['ハ°ル', '「ハ°ル」は、すでにある名前「パル」とまぎらわしいため使えません。'],
            'halfwidth katakana and sound mark' => ['ﾊﾞﾙ', '「ﾊﾞﾙ」は、すでにある名前「バル」とまぎらわしいため使えません。'],
            'a quote for the voiced sound mark' => ['ハ"ル', '「ハ"ル」は、すでにある名前「バル」とまぎらわしいため使えません。'],
            'hiragana for katakana' => ['ばる', '「ばる」は、すでにある名前「バル」とまぎらわしいため使えません。'],
            'horizontal bar for a hyphen' => ["PC\u{2015}07", "「PC\u{2015}07」は、すでにある名前「PC-07」とまぎらわしいため使えません。"],
            'long vowel mark for a hyphen' => ['PCー07', '「PCー07」は、すでにある名前「PC-07」とまぎらわしいため使えません。'],
            'fullwidth hyphen-minus' => ['PC－07', '「PC－07」は、すでにある名前「PC-07」とまぎらわしいため使えません。'],
            'box drawing line for a hyphen' => ['PC─07', '「PC─07」は、すでにある名前「PC-07」とまぎらわしいため使えません。'],
            'small ke for ke' => ['ヶン', '「ヶン」は、すでにある名前「ケン」とまぎらわしいため使えません。'],
            'a full stop only' => ['.', '差出人には、文字か数字を入れてください。'],
            'a low line only' => ['_', '差出人には、文字か数字を入れてください。'],
            'a middle dot only' => ['・', '差出人には、文字か数字を入れてください。'],
            'dashes and long vowel marks only' => ['-ー―', '差出人には、文字か数字を入れてください。'],
            '先生 in hiragana' => ['せんせい', '「せんせい」は先生を表すことば「せんせ」をふくむため使えません。ほかの名前にしてください。'],
            '先生 in katakana' => ['センセイ', '「センセイ」は先生を表すことば「せんせ」をふくむため使えません。ほかの名前にしてください。'],
            '先生 with words added' => ['先生(本物)', '「先生(本物)」は先生がメールに使う名前「先生」とまぎらわしいため使えません。ほかの名前にしてください。'],
            'the class teacher' => ['担任', '「担任」は先生を表すことば「担任」をふくむため使えません。ほかの名前にしてください。'],
        ];
    }

    /** @dataProvider refusedNames */
    public function testNameThatIsNotWhatItLooksLikeIsRefused(string $name, string $message): void
    {
        $w = $this->webmail();
        $class = ['PC02', 'PC05', 'PC15', 'PC10', 'PC-07', 'バル', 'パル', 'ケン'];
        foreach ($class as $i => $n) {
            $this->assertSame([], self::req($w, '10.0.0.' . ($i + 1), $n)->messages, $n);
        }
        $a = self::req($w, '10.0.0.66', $name, 'PC02', 'hello', 'body');
        $this->assertSame([$message], $a->messages);
        $this->assertFalse($a->sent);
        $this->assertSame(['PC-07', 'PC02', 'PC05', 'PC10', 'PC15', 'ケン', 'バル', 'パル'], $a->names);
        $this->assertSame(0, (int) $this->db->one("SELECT COUNT(*) AS n FROM kurivo_mails WHERE sender <> 'kurivo-server'")['n']);
        // A distinct name from the same PC is still welcome.
        $this->assertSame([], self::req($w, '10.0.0.66', 'PC07')->messages);
    }

    /** The names of a real class stay apart: none of them is refused for another. */
    public function testAClassOfOrdinaryNamesIsTakenWhole(): void
    {
        $w = $this->webmail();
        $names = [...array_map(static fn (int $i): string => sprintf('PC%02d', $i), range(1, 40)),
            'PC1', 'PC2', 'A-1', 'B-1', 'たろう', 'はなこ', 'ケンタ', 'ゲンタ', '一郎', '次郎', 'Yuki', 'Yuka', 'ぱんだ', 'ばんび',
            'きょうしろう', 'ショウ', 'ション'];
        foreach ($names as $i => $n) {
            $this->assertSame([], self::req($w, '10.2.0.' . ($i + 1), $n)->messages, $n);
        }
        $this->assertCount(count($names), Lessons::phones($this->db, 1));
    }

    /**
     * Every default-ignorable and format character of Unicode, put where it
     * would hide a marker or pass for a taken name: no name holding one is
     * taken, and no stored text keeps one.
     */
    public function testNoInvisibleCharacterPassesInANameOrStaysInAText(): void
    {
        $w = $this->webmail(['max_body_length' => 1000000, 'max_subject_length' => 1000000, 'max_sends_per_minute' => 100]);
        $cps = self::invisibles();
        $this->assertContains(0x200B, $cps);
        $this->assertContains(0xE0001, $cps);
        self::req($w, '10.0.0.5', 'PC05');
        self::req($w, '10.0.0.2', 'PC02');
        foreach ($cps as $i => $cp) {
            $c = IntlChar::chr($cp);
            foreach (["PC05$c", $c, "P{$c}C"] as $name) {
                $a = self::req($w, '10.1.' . intdiv($i, 250) . '.' . ($i % 250), $name);
                $this->assertNotSame([], $a->messages, sprintf('U+%04X', $cp));
            }
        }
        $this->assertSame(['PC02', 'PC05'], array_column(Lessons::phones($this->db, 1), 'name'));

        $forge = static fn (string $c): string => "#{$c}s#PC05#{$c}c#2024/01/01 00:00:00#c{$c}#偽物#c#http://x/#s{$c}#";
        foreach (array_chunk($cps, 500) as $chunk) {
            $text = implode('', array_map(static fn (int $cp): string => $forge(IntlChar::chr($cp)), $chunk));
            $this->assertTrue(self::req($w, '10.0.0.5', 'PC05', 'PC02', $text, $text)->sent);
        }
        $set = array_flip($cps);
        $kept = [];
        foreach ($this->db->all('SELECT subject, body FROM kurivo_mails') as $row) {
            foreach (mb_str_split($row['subject'] . $row['body']) as $ch) {
                if (isset($set[IntlChar::ord($ch)])) {
                    $kept[] = sprintf('U+%04X', IntlChar::ord($ch));
                }
            }
        }
        $this->assertSame([], $kept);
        $got = self::req($w, '10.0.0.2', 'PC02');
        $parsed = PhoneParse::parse($got->text());
        $this->assertSame(['PC02', 'PC05'], $parsed['names']);
        $this->assertSame(array_fill(0, count($got->mails), 'PC05'), array_column($parsed['mails'], 'sender'));
        $this->assertCount(intdiv(count($cps) + 499, 500), $parsed['mails']);
    }

    /** @return array<string, array{string, string, string}> */
    public static function controls(): array
    {
        return [
            'clear screen and home' => ["a\e[2J\e[Hb", 'a[2J[Hb'],
            'window title' => ["\e]0;owned\x07x", ']0;ownedx'],
            'C1 control sequence introducer' => ["x\u{9B}31my", 'x31my'],
            'carriage return forging a line' => ["real\rFAKE", "real\nFAKE"],
            'backspaces, NUL, DEL, form feed' => ["a\x08\x08b\0c\x7Fd\x0Ce", 'abcde'],
            'line feed and tab stay' => ["a\n\tb", "a\n\tb"],
        ];
    }

    /** @dataProvider controls */
    public function testControlCharactersOtherThanLineFeedAndTabAreNotStored(string $text, string $stored): void
    {
        $w = $this->webmail();
        self::req($w, '10.0.0.2', 'PC2');
        $this->assertTrue(self::req($w, '10.0.0.1', 'PC1', 'PC2', $text, $text)->sent);
        $row = $this->db->one('SELECT subject, body FROM kurivo_mails');
        $this->assertSame([$stored, $stored], [$row['subject'], $row['body']]);
    }

    public function testOnePcHoldsOneNameWhileNamesAreBound(): void
    {
        $w = $this->webmail();
        self::req($w, '10.0.0.9', 'PC09');
        self::req($w, '10.0.0.1', 'PC01');
        // A mail to a phone that has not started waits for nobody.
        $early = self::req($w, '10.0.0.1', 'PC01', 'PC10', 'for PC10', 'b');
        $this->assertFalse($early->sent);
        $this->assertSame(['宛先「PC10」の携帯電話はこの授業にありません。メールは送っていません。'], $early->messages);

        $squat = self::req($w, '10.0.0.9', 'PC10');
        $this->assertSame(['このパソコンはすでに「PC09」の名前で使われています。1台のパソコンで使える名前は1つです。'],
            $squat->messages);
        $this->assertSame([self::SYSTEM], array_column($squat->mails, 'sender'));
        $this->assertSame(['PC01', 'PC09'], $squat->names);

        $real = self::req($w, '10.0.0.10', 'PC10');
        $this->assertSame([[], ['PC01', 'PC09', 'PC10']], [$real->messages, $real->names]);
        $this->assertSame([], $real->mails);
    }

    public function testSecondNameIsAllowedWhenBindingIsOff(): void
    {
        $w = $this->webmail(['bind_sender' => false]);
        self::req($w, '127.0.0.1', 'PC1');
        $this->assertSame([], self::req($w, '127.0.0.1', 'PC2')->messages);
        $this->assertSame(['PC1', 'PC2'], self::req($w, '127.0.0.1', 'PC1')->names);
    }

    public function testRefusedPcGetsOneNoticeAndTheOwnerNone(): void
    {
        $w = $this->webmail();
        self::req($w, '10.0.0.5', 'PC05');
        $first = self::req($w, '10.0.0.66', 'PC05');
        $this->assertSame([['sender' => self::SYSTEM, 'subject' => '名前「PC05」は使えません']], self::heads($first));
        $this->assertStringContainsString('10.0.0.66', $first->mails[0]['body']);
        $this->assertSame('', $first->ack);
        $this->assertSame([], self::req($w, '10.0.0.66', 'PC05')->mails);
        // Another PC under the same name, and the same PC under a look-alike, are told once each.
        $this->assertCount(1, self::req($w, '10.0.0.67', 'PC05')->mails);
        $this->assertCount(1, self::req($w, '10.0.0.66', 'РС05')->mails);
        $this->assertCount(0, self::req($w, '10.0.0.66', 'РС05')->mails);
        $this->assertSame([], self::req($w, '10.0.0.5', 'PC05')->mails);
        // Kept for the teacher: delivered, and which PC got it.
        $rows = $this->db->all("SELECT r.address, r.name, m.recipient, m.delivered_at FROM kurivo_refused r
            JOIN kurivo_mails m ON m.id = r.mail_id ORDER BY m.id");
        $this->assertSame([['10.0.0.66', 'PC05'], ['10.0.0.67', 'PC05'], ['10.0.0.66', 'РС05']],
            array_map(static fn (array $r): array => [$r['address'], $r['name']], $rows));
        $this->assertSame([self::T0, self::T0, self::T0], array_map('intval', array_column($rows, 'delivered_at')));
    }

    /** @return array<string, array{string, bool}> a name refused to a PC, and whether no PC can ever have it */
    public static function refusedForGoodOrNot(): array
    {
        return [
            'held by another PC' => ['PC05', false],
            'like a name another PC holds' => ['pc05', false],
            "the teacher's name" => ['先生', true],
            "like a name the teacher writes from" => ['SENSEI', true],
            "like the spam lesson's sender" => ['SPAM_MAIL', true],
            "like the server's own sender" => ['Kurivo-Server', true],
        ];
    }

    /**
     * The notice tells the pupil that the teacher can free the name only
     * when the teacher can: a name kept for the teacher or the server is
     * never freed, so the pupil is told to change the phone's name.
     *
     * @dataProvider refusedForGoodOrNot
     */
    public function testRefusedNameNoticeSaysWhetherTheTeacherCanFreeIt(string $name, bool $forGood): void
    {
        $w = $this->webmail(['teacher_senders' => '先生,Sensei']);
        self::req($w, '10.0.0.5', 'PC05');
        $a = self::req($w, '10.0.0.66', $name);
        $this->assertSame([['sender' => self::SYSTEM, 'subject' => "名前「{$name}」は使えません"]], self::heads($a));
        $body = $a->mails[0]['body'];
        $this->assertSame([!$forGood, $forGood, !$forGood], [
            str_contains($body, '先生が名前を空ける'),
            str_contains($body, 'どの携帯電話でも使えません') && str_contains($body, 'ほかの名前に変えてください'),
            str_contains($body, '10.0.0.66'),
        ], $body);
        $this->assertNotSame([], $a->messages);
    }

    public function testTeacherReleasesANameAndStartsANewLesson(): void
    {
        $w = $this->webmail();
        self::req($w, '10.0.0.66', 'PC05');          // the impostor came first
        self::req($w, '10.0.0.1', 'PC01');
        self::req($w, '10.0.0.1', 'PC01', 'PC05', 'for the real PC05', 'b');
        $this->assertNotSame([], self::req($w, '10.0.0.5', 'PC05')->messages);

        $lesson = Lessons::current($this->db, self::T0, $this->fx->settings());
        $this->assertTrue(Lessons::releaseName($this->db, $lesson, 'PC05'));
        $this->assertFalse(Lessons::releaseName($this->db, $lesson, 'PC05'));
        // The real PC takes it, with its waiting mail; the impostor is refused, and told again.
        $real = self::req($w, '10.0.0.5', 'PC05');
        $this->assertSame([[], ['for the real PC05']], [$real->messages, array_column($real->mails, 'subject')]);
        $this->assertCount(1, self::req($w, '10.0.0.66', 'PC05')->mails);

        $new = Lessons::startNew($this->db, self::T0 + 5);
        $this->assertGreaterThan($lesson, $new);
        $this->assertSame($new, Lessons::current($this->db, self::T0 + 6, $this->fx->settings()));
        $after = self::req($w, '10.0.0.66', 'PC05', '', '', '', '', self::T0 + 7);
        $this->assertSame([[], ['PC05']], [$after->messages, $after->names]);
    }

    public function testOnlyAServedPhoneKeepsTheLessonAlive(): void
    {
        $w = $this->webmail(['lesson_idle_minutes' => 10]);
        self::req($w, '10.0.0.2', 'PC2');
        // Five and ten minutes later: a page load without a name, and a refused PC.
        foreach ([300, 590] as $s) {
            $w->handle([], '10.0.0.99', self::T0 + $s);
            self::req($w, '10.0.0.66', 'PC2', '', '', '', '', self::T0 + $s);
        }
        $this->assertSame(['PC3'], self::req($w, '10.0.0.3', 'PC3', '', '', '', '', self::T0 + 601)->names);
        // A phone that polls keeps it.
        self::req($w, '10.0.0.3', 'PC3', '', '', '', '', self::T0 + 1100);
        $this->assertSame(['PC3', 'PC4'], self::req($w, '10.0.0.4', 'PC4', '', '', '', '', self::T0 + 1500)->names);
    }

    /** @return array<string, array{array<string, int>, string}> */
    public static function caps(): array
    {
        return [
            'sends per sender per minute' => [['max_sends_per_minute' => 3, 'max_waiting_mails' => 100],
                '1分間に送れるメールは3通までです。メールは送っていません。'],
            'mails waiting for one recipient' => [['max_sends_per_minute' => 100, 'max_waiting_mails' => 3],
                '「PC2」には読まれていないメールが3通たまっています。メールは送っていません。'],
        ];
    }

    /**
     * @dataProvider caps
     * @param array<string, int> $settings
     */
    public function testFloodIsCappedWithAClearMessage(array $settings, string $message): void
    {
        $w = $this->webmail($settings);
        self::req($w, '10.0.0.2', 'PC2');
        for ($i = 1; $i <= 3; $i++) {
            $this->assertTrue(self::req($w, '10.0.0.1', 'PC1', 'PC2', "m$i", 'b', '', self::T0 + $i)->sent);
        }
        $over = self::req($w, '10.0.0.1', 'PC1', 'PC2', 'm4', 'b', '', self::T0 + 4);
        $this->assertFalse($over->sent);
        $this->assertSame([$message], $over->messages);
        $this->assertSame([['sender' => self::SYSTEM, 'subject' => '届かなかったメール: m4']], self::heads($over));

        // A minute on, and the three mails read: the fourth goes.
        $read = self::req($w, '10.0.0.2', 'PC2', '', '', '', '', self::T0 + 70);
        $this->assertSame(['m1', 'm2', 'm3'], array_column($read->mails, 'subject'));
        self::req($w, '10.0.0.2', 'PC2', '', '', '', $read->ack, self::T0 + 71);
        $this->assertTrue(self::req($w, '10.0.0.1', 'PC1', 'PC2', 'm4', 'b', $over->ack, self::T0 + 72)->sent);
    }

    public function testCapsOfZeroAreOff(): void
    {
        $w = $this->webmail(['max_sends_per_minute' => 0, 'max_waiting_mails' => 0]);
        self::req($w, '10.0.0.2', 'PC2');
        for ($i = 0; $i < 40; $i++) {
            $this->assertTrue(self::req($w, '10.0.0.1', 'PC1', 'PC2', "m$i", 'b')->sent);
        }
    }

    public function testDefaultCapsLeaveARealLessonAlone(): void
    {
        $w = $this->webmail();
        // Forty pupils each write twice to one pupil within a minute.
        self::req($w, '10.0.0.200', 'PC40');
        for ($i = 0; $i < 80; $i++) {
            $pc = 'PC' . ($i % 40);
            $this->assertTrue(self::req($w, '10.0.0.' . ($i % 40), $pc === 'PC40' ? 'PC39' : $pc, 'PC40', "m$i", 'b')->sent);
        }
    }

    public function testReturnedMailsAreThemselvesBounded(): void
    {
        $w = $this->webmail(['max_sends_per_minute' => 2]);
        $notices = [];
        for ($i = 0; $i < 6; $i++) {
            $a = self::req($w, '10.0.0.1', 'PC1', 'PC9', "to nobody $i", 'b', '', self::T0 + $i);
            $this->assertSame(['宛先「PC9」の携帯電話はこの授業にありません。メールは送っていません。'], $a->messages);
            $notices[] = count($a->mails);
        }
        $this->assertSame([1, 2, 2, 2, 2, 2], $notices);
    }
}
