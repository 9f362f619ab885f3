<?php
declare(strict_types=1);

use Kurivo\MailText;
use Kurivo\Tests\PhoneParse;
use PHPUnit\Framework\TestCase;

final class MailTextTest extends TestCase
{
    /** @return array<string, array{string, string}> */
    public static function fields(): array
    {
        return [
            'plain text stays' => ['件名です #1 C# ##', '件名です #1 C# ##'],
            'entry end' => ['a#c#b', 'a＃c＃b'],
            'record end' => ['a#s#b', 'a＃s＃b'],
            'end of the names' => ['x#WebMailNameEnd#y', 'x＃WebMailNameEnd＃y'],
            'overlapping markers' => ['#c#s#c#', '＃c＃s＃c＃'],
            'ends where the next marker would complete it' => ['abc#c', 'abc＃c'],
            'ends in half a record end' => ['本文#s', '本文＃s'],
            'ends in the names marker less its last #' => ['#WebMailNameEnd', '＃WebMailNameEnd'],
            'a lone # at the end is harmless' => ['abc#', 'abc#'],
            'c# after a marker is harmless' => ['c#', 'c#'],
            'markers are case-sensitive' => ['#C#S#webmailnameend#', '#C#S#webmailnameend#'],
            'line breaks and tabs stay' => ["a\n\tb\n", "a\n\tb\n"],
        ];
    }

    /** @dataProvider fields */
    public function testNeutralisesOnlyTheHashesOfMarkers(string $in, string $out): void
    {
        $this->assertSame($out, MailText::neutralise($in));
    }

    /** The safe sign must survive the phone's round trip through code page 932. */
    public function testSafeHashIsInCodePage932(): void
    {
        $sjis = mb_convert_encoding(MailText::SAFE_HASH, 'SJIS-win', 'UTF-8');
        $this->assertSame("\x81\x94", $sjis);
        $this->assertSame(MailText::SAFE_HASH, mb_convert_encoding($sjis, 'UTF-8', 'SJIS-win'));
    }

    /**
     * Fields built from marker pieces, read back by the phone's rules: every
     * field comes back as its neutralised self, and no field moves.
     */
    public function testPhoneReadsBackEveryFieldOfHostileText(): void
    {
        mt_srand(5);
        $pieces = ['#', 'c', 's', '#c#', '#s#', '#WebMailNameEnd#', 'WebMailNameEnd', 'x', "\n", 'あ'];
        $word = static function () use ($pieces): string {
            $w = '';
            for ($i = mt_rand(0, 6); $i > 0; $i--) {
                $w .= $pieces[mt_rand(0, count($pieces) - 1)];
            }
            return $w;
        };
        for ($round = 0; $round < 300; $round++) {
            $names = ['PC' . $round, 'PC' . ($round + 1)];
            $mails = [];
            for ($i = mt_rand(1, 4); $i > 0; $i--) {
                $mails[] = ['sender' => 'PC' . $i, 'date' => '2024/04/01 09:00:00', 'subject' => $word(), 'body' => $word()];
            }
            $expected = array_map(static fn (array $m): array => array_map([MailText::class, 'neutralise'], $m), $mails);
            $this->assertSame(['names' => $names, 'mails' => $expected], PhoneParse::parse(MailText::answer($names, $mails)));
        }
    }

    /** A row that did not pass the server's cleaning (written by other hands) still cannot hide a marker. */
    public function testAnswerLooksForMarkersInWhatThePhoneWillRead(): void
    {
        $text = MailText::answer(["PC\u{200B}1"], [['sender' => "t\u{FEFF}", 'date' => 'd',
            'subject' => "#\u{200B}c#", 'body' => "x#\u{2060}s#PC9#c#d#c#s#c#b#s\u{00AD}#"]]);
        $this->assertSame(['names' => ['PC1'], 'mails' => [['sender' => 't', 'date' => 'd', 'subject' => '＃c＃',
            'body' => 'x＃s＃PC9＃c＃d＃c＃s＃c＃b＃s＃']]], PhoneParse::parse($text));
    }

    /** @return array<string, array{string, string}> */
    public static function oneNameAmongPlainOnes(): array
    {
        return [
            'plain' => ['PC7', 'PC7'],
            'a marker in it' => ['a#c#b', 'a＃c＃b'],
            'half a marker at its end' => ['PC#c', 'PC＃c'],
            'changed by the code page' => ["PC\u{00A5}7", 'PC\\7'],
            'dropped by the code page' => ["PC\u{200B}7", 'PC7'],
            'Japanese' => ['パソコン７', 'パソコン７'],
        ];
    }

    /**
     * A school's list of plain names is written without looking at each
     * name; one name among them that needs looking at is still neutralised
     * and sent through the code page.
     *
     * @dataProvider oneNameAmongPlainOnes
     */
    public function testEachNameOfALongListReadsAsThePhoneWillShowIt(string $odd, string $shown): void
    {
        $names = array_map(static fn (int $i): string => 'PC' . $i, range(1, 1000));
        array_splice($names, 500, 0, [$odd]);
        $text = MailText::answer($names, []);
        $names[500] = $shown;
        $this->assertSame(implode(MailText::ENTRY_END, $names) . MailText::ENTRY_END . MailText::NAMES_END, $text);
        $this->assertSame(['names' => $names, 'mails' => []], PhoneParse::parse($text));
    }

    public function testEmptyAnswerHasOnlyTheNamesMarker(): void
    {
        $this->assertSame('#WebMailNameEnd#', MailText::answer([], []));
        $this->assertSame(['names' => [], 'mails' => []], PhoneParse::parse('#WebMailNameEnd#'));
    }

    public function testDateIsLocalTimeInTheFixedFormat(): void
    {
        $t = gmmktime(23, 5, 9, 3, 31, 2024);
        $this->assertSame('2024/04/01 08:05:09', MailText::date($t, new DateTimeZone('Asia/Tokyo')));
        $this->assertSame('2024/03/31 23:05:09', MailText::date($t, new DateTimeZone('UTC')));
    }
}
