<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Refused;
use Kurivo\Room;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Spread;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/** The scenario mails, and how the chain mail's spread is read off the lesson's mails. */
final class SpreadTest extends TestCase
{
    private const CHAIN = ['subject' => '【拡散希望】幸せのチェーンメール', 'lineage' => ['5人に回さないと']];

    /** @return array<string, array{string, string, bool}> */
    public static function carriers(): array
    {
        return [
            'the subject itself' => ['【拡散希望】幸せのチェーンメール', '', true],
            'a reply, as the phone makes it' => ['Re:【拡散希望】幸せのチェーンメール', 'みんなに回すね', true],
            'a reply of a reply' => ['Re:Re:【拡散希望】幸せのチェーンメール', '', true],
            'forwarded, with spaces' => ['Fw: 【拡散希望】 幸せの チェーンメール', '', true],
            'fullwidth Ｒｅ：' => ['Ｒｅ：【拡散希望】幸せのチェーンメール', '', true],
            'retyped body under a new subject' => ['見て', "このメールを５人に\n回さないと不幸になるよ", true],
            'an ordinary mail' => ['明日の宿題', '5人で遊ぼう', false],
            'another subject that only starts alike' => ['【拡散希望】迷子の犬', '', false],
        ];
    }

    /** @dataProvider carriers */
    public function testAMailCarriesTheChainBySubjectOrPhrase(string $subject, string $body, bool $carries): void
    {
        $chain = Scenarios::fromArray(['scenarios' => [self::CHAIN + ['id' => 'c', 'title' => 't', 'sender' => 's']]])->list[0];
        self::assertSame($carries, Scenarios::carries($chain, $subject, $body));
    }

    public function testTheSpreadIsATreeOfFirstReceiptsWithAnswersLeftOut(): void
    {
        $chain = Scenarios::fromArray(['scenarios' => [self::CHAIN + ['id' => 'c', 'title' => 't', 'sender' => '先生']]])->list[0];
        $re = 'Re:' . self::CHAIN['subject'];
        $mails = [];
        $add = static function (string $from, string $to, string $subject, string $body = '', bool $delivered = true) use (&$mails): void {
            $id = count($mails) + 1;
            $mails[] = ['id' => $id, 'sender' => $from, 'recipient' => $to, 'subject' => $subject, 'body' => $body,
                        'created_at' => 100 + $id, 'delivered_at' => $delivered ? 200 + $id : null];
        };
        $add('先生', 'A', self::CHAIN['subject']);
        $add('先生', 'B', self::CHAIN['subject']);
        $add('A', 'C', $re);
        $add('A', '先生', $re, 'これ本当？');          // an answer to the teacher
        $add('C', 'A', $re, 'こわいからやめて');        // an answer to the one it came from
        $add('C', 'D', '見て', '5人に回さないと…');      // passed on by its phrase
        $add('B', 'D', $re);                            // D has it already
        $add('D', 'E', $re, '', false);                 // sent, not yet arrived
        $add('E', 'F', '宿題', 'あした');                // nothing to do with it
        $add('F', 'A', $re);                            // F never got it: typed it out itself

        $tree = Spread::of($chain, $mails, ['A', 'B', 'C', 'D', 'E', 'F']);
        $parents = array_column($tree['nodes'], 'parent', 'name');
        self::assertSame(['先生' => null, 'A' => '先生', 'B' => '先生', 'C' => 'A', 'D' => 'C', 'E' => 'D', 'F' => null], $parents);
        self::assertSame(['先生' => 0, 'A' => 1, 'B' => 1, 'C' => 2, 'D' => 3, 'E' => 4, 'F' => 0],
            array_column($tree['nodes'], 'depth', 'name'));
        self::assertSame(['A' => 1, 'B' => 1, 'C' => 1, 'D' => 1, 'F' => 1],
            array_filter(array_column($tree['nodes'], 'forwards', 'name')));
        self::assertSame(['先生' => true], array_filter(array_column($tree['nodes'], 'origin', 'name')));
        self::assertSame(['A', 'C', 'B', 'D', 'F'], $tree['forwarded']);
        self::assertSame(['A', 'B', 'C', 'D'], $tree['received'], 'E\'s copy has not arrived');
        $edges = array_map(static fn (array $e): string => $e['from'] . '>' . $e['to'] . ($e['first'] ? '' : '(again)'), $tree['edges']);
        self::assertSame(['先生>A', '先生>B', 'A>C', 'C>D', 'B>D(again)', 'D>E', 'F>A(again)'], $edges);
    }

    public function testTheShippedScenariosLoadAndLinkToPagesThatExist(): void
    {
        $file = dirname(__DIR__, 2) . '/server/config/scenarios.json';
        $list = Scenarios::load($file)->list;
        self::assertSame(['chain', 'prize', 'phishing', 'stranger', 'job', 'parcel', 'game', 'rumor'], array_column($list, 'id'));
        foreach ($list as $s) {
            // The first mail and each later one of a series lead to a page of the server.
            foreach ([$s['body'], ...array_column($s['follow_ups'], 'body')] as $i => $body) {
                self::assertMatchesRegularExpression('~\{base\}(\S+\.php)~', $body, "{$s['id']} mail " . ($i + 1));
                preg_match('~\{base\}(\S+\.php)~', $body, $m);
                self::assertFileExists(dirname(__DIR__, 2) . '/server/public/' . $m[1], $s['id']);
                // The phone takes a link up to its first character outside "-" to "~" (an "&" ends it):
                // the whole link, the room included, must be what it finds.
                preg_match('~http://\S+~', Scenarios::fill(Room::fromQuery(['room' => '2-1'])->inLinks($body), 'PC1',
                    'http://192.168.1.20:8080/'), $link);
                self::assertMatchesRegularExpression('~^http://[\x2D-\x7E]+$~', $link[0], "{$s['id']} mail " . ($i + 1));
                self::assertStringEndsWith('room=2-1', $link[0]);
            }
            $after = array_column($s['follow_ups'], 'after_seconds');
            $sorted = $after;
            sort($sorted);
            self::assertSame($sorted, $after, "{$s['id']}: a series' mails come in the file's order");
        }
        self::assertSame(3, count(Scenarios::load($file)->find('stranger')['follow_ups']), 'the stranger writes four times');
        self::assertNotSame([], Scenarios::load($file)->find('chain')['lineage']);
    }

    /** @return array<string, array{string}> */
    public static function brokenFiles(): array
    {
        return [
            'not JSON' => ['{"scenarios": ['],
            'no list' => ['{"scenarios": 3}'],
            'a scenario without subject' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s"}]}'],
            'lineage not a list' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s", "subject": "u", "lineage": "5人"}]}'],
            'follow-ups not a list' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s", "subject": "u", "follow_ups": "later"}]}'],
            'a follow-up without its time' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s", "subject": "u",
                "follow_ups": [{"subject": "v", "body": "w"}]}]}'],
            'a follow-up before the first mail' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s", "subject": "u",
                "follow_ups": [{"after_minutes": -1, "subject": "v"}]}]}'],
            'a follow-up without subject' => ['{"scenarios": [{"id": "x", "title": "t", "sender": "s", "subject": "u",
                "follow_ups": [{"after_minutes": 1, "body": "w"}]}]}'],
        ];
    }

    /** @dataProvider brokenFiles */
    public function testABrokenScenarioFileIsReportedNotHalfRead(string $json): void
    {
        $f = tempnam(sys_get_temp_dir(), 'kurivo-scn');
        file_put_contents($f, $json);
        try {
            $this->expectException(\RuntimeException::class);
            Scenarios::load($f);
        } finally {
            unlink($f);
        }
    }

    public function testAScenarioGoesToTheChosenPhonesWithTheirNamesAndTheServersAddress(): void
    {
        $f = new Fixture();
        try {
            $db = \Kurivo\Store::open($f->settings());
            \Kurivo\Teacher\Schema::ensure($db);
            $webmail = new \Kurivo\Webmail($db, $f->settings(), null);
            foreach (['PC2' => '10.0.0.2', 'PC10' => '10.0.0.10', 'PC3' => '10.0.0.3'] as $name => $addr) {
                $webmail->handle(['from' => $name], $addr, 1000);
            }
            $scenarios = Scenarios::fromArray(['scenarios' => [[
                'id' => 'prize', 'title' => '当選', 'sender' => '事務局', 'subject' => '{name}さん当選',
                'body' => ['{name} 様', '{base}lessons/chain/prize.php'],
            ]]]);
            $act = new Actions($db, $f->settings(), $scenarios, 1010);
            self::assertSame('「当選」を2台に送りました。', $act->sendScenario('prize', '', ['PC10', 'PC2'], 'http://10.0.0.1:8080/'));
            $rows = $db->all('SELECT sender, recipient, subject, body FROM kurivo_mails ORDER BY id');
            self::assertSame([
                ['sender' => '事務局', 'recipient' => 'PC2', 'subject' => 'PC2さん当選', 'body' => "PC2 様\nhttp://10.0.0.1:8080/lessons/chain/prize.php"],
                ['sender' => '事務局', 'recipient' => 'PC10', 'subject' => 'PC10さん当選', 'body' => "PC10 様\nhttp://10.0.0.1:8080/lessons/chain/prize.php"],
            ], $rows);
            // The phone gets it as any mail.
            $answer = $webmail->handle(['from' => 'PC10'], '10.0.0.10', 1020);
            self::assertSame(['PC10さん当選'], array_column($answer->mails, 'subject'));
            self::assertSame('事務局', $answer->mails[0]['sender']);

            foreach ([['*', 'PC3'], ['PC3']] as $to) {
                $refused = null;
                try {
                    $act->sendScenario('prize', 'PC3', $to, '');
                } catch (Refused $e) {
                    $refused = $e->getMessage();
                }
                self::assertStringContainsString('生徒の携帯の名前', (string) $refused, 'a pupil\'s name as sender');
            }
            $this->expectException(Refused::class);
            $act->send('先生', ['PC99'], '件名', '本文');
        } finally {
            $f->remove();
        }
    }
}
