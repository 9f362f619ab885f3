<?php
declare(strict_types=1);

use Kurivo\Answer;
use Kurivo\Store;
use Kurivo\Webmail;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\WebmailOnFixture;
use PHPUnit\Framework\TestCase;

/** The webmail page's decisions, run against a real SQLite file with a chosen clock. */
final class WebmailLogicTest extends TestCase
{
    private const T0 = 1712000000;
    use WebmailOnFixture;

    private static function send(Webmail $w, string $from, string $to, string $subject, string $body = '本文',
                                 int $t = self::T0, string $ip = '10.0.0.1'): Answer
    {
        return $w->handle(['from' => $from, 'to' => $to, 'subject' => $subject, 'body' => $body], $ip, $t);
    }

    private static function poll(Webmail $w, string $from, string $ack = '', int $t = self::T0, string $ip = '10.0.0.2'): Answer
    {
        return $w->handle(['from' => $from, 'ack' => $ack], $ip, $t);
    }

    /** @return list<string> */
    private static function subjects(Answer $a): array
    {
        return array_column($a->mails, 'subject');
    }

    public function testMailIsListedUntilItsAnswerIsAcknowledged(): void
    {
        $w = $this->webmail();
        self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'one');
        $first = self::poll($w, 'PC2');
        $this->assertSame(['one'], self::subjects($first));
        $this->assertSame(['sender' => 'PC1', 'date' => '2024/04/02 04:33:20', 'subject' => 'one', 'body' => '本文'],
            $first->mails[0]);
        $this->assertMatchesRegularExpression('/^[0-9a-f]{32}$/', $first->ack);

        // That answer never reached the phone: the next request carries no acknowledgement.
        $again = self::poll($w, 'PC2');
        $this->assertSame(['one'], self::subjects($again));
        $this->assertNotSame($first->ack, $again->ack);

        self::send($w, 'PC1', 'PC2', 'two');
        $next = self::poll($w, 'PC2', $again->ack);
        $this->assertSame(['two'], self::subjects($next));

        $done = self::poll($w, 'PC2', $next->ack);
        $this->assertSame([], $done->mails);
        $this->assertSame('', $done->ack);
        $this->assertSame([], self::poll($w, 'PC2', $next->ack)->mails);
    }

    public function testLostAnswerAfterAnAcknowledgedOneRepeatsOnlyItsOwnMails(): void
    {
        $w = $this->webmail();
        self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'one');
        $a1 = self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'two');
        $a2 = self::poll($w, 'PC2', $a1->ack);       // lost on the way
        $this->assertSame(['two'], self::subjects($a2));
        $a3 = self::poll($w, 'PC2', $a1->ack);       // made again on the page of a1
        $this->assertSame(['two'], self::subjects($a3));
        $this->assertSame([], self::poll($w, 'PC2', $a3->ack)->mails);
    }

    /**
     * Two requests made on the same page (a poll while a send is on its way)
     * reach the server in the other order; the browser keeps the answer of the
     * request it made last, which the server answered first.
     */
    public function testAnswerKeptByTheBrowserIsAcknowledgedWhateverCameAfterIt(): void
    {
        $w = $this->webmail();
        self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'one');
        $a1 = self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'two');
        $kept = self::poll($w, 'PC2', $a1->ack);
        $dropped = self::poll($w, 'PC2', $a1->ack);
        $this->assertSame([['two'], ['two']], [self::subjects($kept), self::subjects($dropped)]);
        $this->assertSame([], self::poll($w, 'PC2', $kept->ack)->mails);
    }

    public function testAcknowledgementOfAnotherPhoneDeliversNothing(): void
    {
        $w = $this->webmail();
        self::poll($w, 'PC2');
        self::send($w, 'PC1', 'PC2', 'for PC2');
        $a = self::poll($w, 'PC2');
        self::poll($w, 'PC3', $a->ack, self::T0, '10.0.0.3');
        $this->assertSame(['for PC2'], self::subjects(self::poll($w, 'PC2')));
    }

    public function testMailsComeOldestFirstAndAtMostTheBoundPerAnswer(): void
    {
        $w = $this->webmail(['mails_per_answer' => 2]);
        self::poll($w, 'PC2');
        foreach (['m1', 'm2', 'm3', 'm4', 'm5'] as $i => $s) {
            self::send($w, 'PC' . (9 - $i), 'PC2', $s, 'b', self::T0 + $i, '10.0.1.' . $i);
        }
        $got = [];
        $ack = '';
        for ($i = 0; $i < 4; $i++) {
            $a = self::poll($w, 'PC2', $ack);
            $got[] = self::subjects($a);
            $ack = $a->ack;
        }
        $this->assertSame([['m1', 'm2'], ['m3', 'm4'], ['m5'], []], $got);
    }

    public function testPollWithoutRecipientSendsNothingWhateverTheOtherFieldsHold(): void
    {
        $w = $this->webmail();
        $w->handle(['from' => 'PC1', 'to' => '', 'subject' => 'left over', 'body' => 'left over'], '10.0.0.1', self::T0);
        $this->assertSame(0, (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails')['n']);
        $anonymous = $w->handle(['to' => 'PC1', 'subject' => 's'], '10.0.0.9', self::T0);
        $this->assertFalse($anonymous->sent);
        $this->assertSame(0, (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails')['n']);
    }

    public function testAddressListIsTheLessonsPhonesInNaturalOrder(): void
    {
        $w = $this->webmail(['lesson_idle_minutes' => 30]);
        foreach (['PC10', 'PC2', 'pc3', 'PC1', 'PC2'] as $i => $name) {
            self::poll($w, $name, '', self::T0, '10.0.2.' . $name);
        }
        self::send($w, 'PC1', 'PC2', 'old lesson', 'b', self::T0, '10.0.2.PC1');
        $this->assertSame(['PC1', 'PC2', 'pc3', 'PC10'], self::poll($w, 'PC1', '', self::T0 + 60, '10.0.2.PC1')->names);

        // Half an hour without any request: the next class starts afresh.
        $later = self::T0 + 60 + 31 * 60;
        $next = self::poll($w, 'PC2', '', $later, '10.9.9.9');
        $this->assertSame(['PC2'], $next->names);
        $this->assertSame([], $next->mails);
    }

    /** @return array<string, array{bool, bool}> */
    public static function binding(): array
    {
        return ['binding on refuses' => [true, false], 'binding off for a one-PC demonstration' => [false, true]];
    }

    /** @dataProvider binding */
    public function testNameBelongsToTheAddressThatUsedItFirst(bool $bind, bool $served): void
    {
        $w = $this->webmail(['bind_sender' => $bind]);
        self::poll($w, 'PC2', '', self::T0, '10.0.0.2');
        self::send($w, 'PC1', 'PC2', 'secret', 'b', self::T0, '10.0.0.1');

        $intruder = $w->handle(['from' => 'PC2', 'to' => 'PC1', 'subject' => 'forged'], '10.0.0.66', self::T0);
        // A refused PC gets only the notice about its name.
        $this->assertSame($served ? ['secret'] : ['名前「PC2」は使えません'], self::subjects($intruder));
        $this->assertSame($served, $intruder->sent);
        $this->assertSame($served ? [] : ['「PC2」は別のパソコンが使っている名前です。この画面ではメールを送ることも読むこともできません。'],
            $intruder->messages);
        $this->assertSame(['PC1', 'PC2'], $intruder->names);
        if (!$bind) {
            return;
        }
        // The owner still gets the mail, and only the owner.
        $this->assertSame(['secret'], self::subjects(self::poll($w, 'PC2', '', self::T0, '10.0.0.2')));
    }

    /** @return array<string, array{array<string, string>, string}> */
    public static function badSends(): array
    {
        $max = ['max_subject_length' => '5', 'max_body_length' => '8', 'max_name_length' => '6'];
        return [
            'subject too long' => [$max + ['to' => 'PC2', 'subject' => 'あいうえおか', 'body' => 'b'],
                '件名が長すぎます（6文字、5文字まで）。メールは送っていません。'],
            'body too long' => [$max + ['to' => 'PC2', 'subject' => 's', 'body' => "12345\n789"],
                '本文が長すぎます（9文字、8文字まで）。メールは送っていません。'],
            'recipient too long' => [$max + ['to' => 'PC23456', 'subject' => 's', 'body' => 'b'],
                '宛先が長すぎます（6文字まで）。メールは送っていません。'],
            'recipient with a marker sign' => [$max + ['to' => 'PC#c#', 'subject' => 's', 'body' => 'b'],
                '宛先に使えない文字があります。メールは送っていません。'],
        ];
    }

    /** @dataProvider badSends @param array<string, string> $case */
    public function testFieldOutOfBoundsIsRefusedWithAReason(array $case, string $message): void
    {
        $w = $this->webmail(array_intersect_key($case, array_flip(['max_subject_length', 'max_body_length', 'max_name_length'])));
        $a = $w->handle(['from' => 'PC1'] + $case, '10.0.0.1', self::T0);
        $this->assertFalse($a->sent);
        $this->assertSame([$message], $a->messages);
        $this->assertSame(0, (int) $this->db->one("SELECT COUNT(*) AS n FROM kurivo_mails WHERE sender <> 'kurivo-server'")['n']);
        // The refusal comes back as a returned mail in the answer to the send.
        $this->assertSame(['kurivo-server'], array_column($a->mails, 'sender'));
        $this->assertStringContainsString('理由: ' . str_replace('メールは送っていません。', '', $message), $a->mails[0]['body']);
    }

    public function testFieldsAtTheirBoundsAreSentWhole(): void
    {
        $w = $this->webmail(['max_subject_length' => 5, 'max_body_length' => 8, 'max_name_length' => 6]);
        self::poll($w, 'PC2345');
        $this->assertTrue(self::send($w, 'PC1', 'PC2345', 'あいうえお', "1234\r\n78")->sent);
        $got = self::poll($w, 'PC2345')->mails[0];
        $this->assertSame(['あいうえお', "1234\n78"], [$got['subject'], $got['body']]);
    }

    /** @return array<string, array{string}> */
    public static function badSenders(): array
    {
        return [
            'marker sign' => ['PC#1'], 'the list end' => ['WebMailNameEnd'], 'the spam robot' => ['spam_Mail'],
            'line break' => ["PC\n1"], 'too long' => ['PC3456789012345678'],
        ];
    }

    /** @dataProvider badSenders */
    public function testSenderNameThatWouldBreakTheListIsRefused(string $name): void
    {
        $w = $this->webmail();
        self::send($w, 'PC1', $name, 'to the bad name');
        $a = self::send($w, $name, 'PC1', 'from the bad name');
        $this->assertFalse($a->sent);
        $this->assertCount(1, $a->messages);
        $this->assertSame([], $a->mails);
        $this->assertSame(['PC1'], $a->names);
    }
    /**
     * A send whose answer was lost comes again with the same id: stored once,
     * answered as the first. Another id, another phone, or no id: a new mail.
     */
    public function testSendIdStoresARepeatOnce(): void
    {
        $w = $this->webmail();
        self::poll($w, 'PC2');
        $count = fn (): int => (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails WHERE subject = ?', ['once'])['n'];
        $mail = ['from' => 'PC1', 'to' => 'PC2', 'subject' => 'once', 'body' => 'b', 'sendid' => 'a1b2-c3'];
        $first = $w->handle($mail, '10.0.0.1', self::T0);
        $repeat = $w->handle($mail, '10.0.0.1', self::T0 + 61);
        $this->assertTrue($first->sent);
        $this->assertTrue($repeat->sent);
        $this->assertSame($first->messages, $repeat->messages);
        $this->assertSame(1, $count());
        $this->assertSame(['once'], self::subjects(self::poll($w, 'PC2')));

        $w->handle(['sendid' => 'other'] + $mail, '10.0.0.1', self::T0 + 62);
        $this->assertSame(2, $count());
        $w->handle(['from' => 'PC2', 'to' => 'PC1'] + $mail, '10.0.0.2', self::T0 + 63);
        $this->assertSame(1, (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails WHERE sender = ?', ['PC2'])['n']);
        unset($mail['sendid']);
        $w->handle($mail, '10.0.0.1', self::T0 + 64);
        $w->handle($mail, '10.0.0.1', self::T0 + 65);
        $this->assertSame(5, $count()); // a phone that sends no id is served as before
        $w->handle(['sendid' => str_repeat('x', 65)] + $mail, '10.0.0.1', self::T0 + 66);
        $w->handle(['sendid' => str_repeat('x', 65)] + $mail, '10.0.0.1', self::T0 + 67);
        $this->assertSame(7, $count()); // a value the phones never make is no id
    }

    /** A refused first send is refused once: its repeat neither stores it nor returns a second notice. */
    public function testRepeatOfARefusedSendIsNotStoredEither(): void
    {
        $w = $this->webmail();
        $mail = ['from' => 'PC1', 'to' => 'NOBODY', 'subject' => 'lost', 'body' => 'b', 'sendid' => 'r1'];
        $first = $w->handle($mail, '10.0.0.1', self::T0);
        $this->assertFalse($first->sent);
        $returned = (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails')['n'];
        $repeat = $w->handle($mail, '10.0.0.1', self::T0 + 61);
        $this->assertFalse($repeat->sent);
        $this->assertSame($returned, (int) $this->db->one('SELECT COUNT(*) AS n FROM kurivo_mails')['n']);
    }
}
