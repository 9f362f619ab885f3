<?php
declare(strict_types=1);

use Kurivo\Furigana;
use Kurivo\SpamReplies;
use Kurivo\Teacher\Scenarios;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * The mails the lessons send, as a pupil reads them on the phone: lines the
 * phone wraps itself, and sums of money that tell one story in the mails, on
 * the member page and in the summary.
 */
final class LessonTextTest extends TestCase
{
    private const CONFIG = __DIR__ . '/../../server/config';

    private ?Fixture $fx = null;
    private ?TestServer $server = null;

    protected function tearDown(): void
    {
        $this->server?->stop();
        $this->fx?->remove();
    }

    /** @return array<mixed> */
    private static function json(string $file): array
    {
        return json_decode((string) file_get_contents(self::CONFIG . '/' . $file), true, 16, JSON_THROW_ON_ERROR);
    }

    /**
     * Where a line break falls inside a sentence: a break is sound only after
     * a sentence's end, before or after a blank line, or around an address
     * line. Returns the lines that end too early.
     *
     * @return list<string>
     */
    private static function brokenSentences(string $text): array
    {
        $lines = explode("\n", $text);
        $address = static fn (string $l): bool => (bool) preg_match('~^(\{base\}|https?://)\S*$~u', $l);
        $broken = [];
        for ($i = 0; $i + 1 < count($lines); $i++) {
            [$line, $next] = [$lines[$i], $lines[$i + 1]];
            if (trim($line) === '' || trim($next) === '' || $address($line) || $address($next)) {
                continue;
            }
            if (!preg_match('/[。！？」』]$/u', $line)) {
                $broken[] = $line;
            }
        }
        return $broken;
    }

    /** @return array<string, array{string, list<string>}> */
    public static function breaks(): array
    {
        return [
            'a sentence cut after its comma' => ["ご登録いただき、\n誠にありがとうございます。", ['ご登録いただき、']],
            'a line ending in a lone particle' => ["延滞料金を加えた 49,800円 を\n至急お支払いください。", ['延滞料金を加えた 49,800円 を']],
            'a greeting run into the text' => ["{name} 様\nおめでとうございます！", ['{name} 様']],
            'a pointer to the address' => ["知りたい人はここ↓\n{base}x.php\n次の文", []],
            'sentences and paragraphs' => ["{name} 様\n\n一文目です。二文目！\n「引用」\n\n{base}x.php", []],
        ];
    }

    /** @dataProvider breaks */
    public function testTheLineRuleFindsBreaksInsideSentences(string $text, array $broken): void
    {
        $this->assertSame($broken, self::brokenSentences($text));
    }

    /** @return array<string, array{string, string}> */
    public static function mails(): array
    {
        $rows = [];
        foreach (SpamReplies::load(self::CONFIG . '/spam_replies.json')->steps as $i => $s) {
            $rows['spam reply ' . ($i + 1)] = [$s['subject'], $s['body']];
        }
        foreach (Scenarios::load(self::CONFIG . '/scenarios.json')->list as $s) {
            $rows['scenario ' . $s['id']] = [$s['subject'], $s['body']];
            foreach ($s['follow_ups'] as $i => $f) {
                $rows['scenario ' . $s['id'] . ', later mail ' . ($i + 1)] = [$f['subject'], $f['body']];
            }
        }
        return $rows;
    }

    /**
     * The viewer holds about 13 characters a line and wraps long lines itself:
     * a hard break inside a sentence would leave a line of one or two.
     *
     * @dataProvider mails
     */
    public function testMailsBreakLinesOnlyBetweenSentences(string $subject, string $body): void
    {
        $this->assertStringNotContainsString("\n", $subject);
        $this->assertSame([], self::brokenSentences($body), $body);
        foreach (explode("\n", $body) as $line) {
            $this->assertSame(trim($line), $line, 'no spaces at either end of a line');
        }
    }

    /** @return list<int> the yen figures written in a text */
    private static function figures(string $text): array
    {
        preg_match_all('/(\d{1,3}(?:,\d{3})+|\d+)円/u', $text, $m);
        return array_map(static fn (string $n): int => (int) str_replace(',', '', $n), $m[1]);
    }

    /**
     * The bill in force after each reply: its own amount, or the one before.
     *
     * @return list<int>
     */
    private static function bills(array $replies): array
    {
        $named = array_values(array_filter(array_column($replies, 'amount')));
        $due = $named[0];
        $out = [];
        foreach ($replies as $r) {
            $due = $r['amount'] ?? $due;
            $out[] = $due;
        }
        return $out;
    }

    public function testEachReplyNamesItsBillOrTheLateFeeJustAdded(): void
    {
        $replies = self::json('spam_replies.json')['replies'];
        $bills = self::bills($replies);
        $amounts = array_values(array_filter(array_column($replies, 'amount')));
        $this->assertGreaterThan(1, count($amounts), 'the bill grows in the story');
        $sorted = array_unique($amounts);
        sort($sorted);
        $this->assertSame($sorted, $amounts, 'each new bill is higher than the one before');
        $before = null;
        foreach ($replies as $i => $r) {
            $text = $r['subject'] . "\n" . implode("\n", (array) $r['body']);
            $allowed = array_filter([$bills[$i], $before === null ? null : $bills[$i] - $before]);
            foreach (self::figures($text) as $yen) {
                $this->assertContains($yen, $allowed, "reply " . ($i + 1) . ": {$yen}円 is neither its bill nor the fee added");
            }
            if (isset($r['amount'])) {
                $this->assertContains($r['amount'], self::figures($text), "reply " . ($i + 1) . ' names its bill');
            }
            $before = $bills[$i];
        }
    }

    /** The member page's bill and the yen figures it shows. */
    private function memberPage(string $ip): array
    {
        $r = $this->server->request('lessons/spam/member.php', null, $ip);
        $this->assertSame(200, $r['status'], $r['body']);
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']));
        $price = (new DOMXPath($dom))->query('//p[@class="price"]')->item(0)->textContent;
        return [self::figures($price)[0] ?? null, array_values(array_unique(self::figures($dom->textContent)))];
    }

    public function testMemberPageAndSummaryShowTheBillsTheRepliesNamed(): void
    {
        // The shipped replies, one at each poll after the registration.
        $replies = self::json('spam_replies.json')['replies'];
        foreach ($replies as $i => &$r) {
            [$r['after_polls'], $r['after_minutes']] = [$i + 1, 0];
        }
        unset($r);
        $this->fx = new Fixture([], ['replies' => $replies]);
        $this->server = new TestServer($this->fx->settingsFile);
        $bills = self::bills($replies);
        $fee = $bills[0];
        $poll = fn (string $ip, array $send = []) => $this->assertSame(200,
            $this->server->request('webmail/webmail.php', ['from' => 'PC5', 'ack' => ''] + $send, $ip)['status']);

        $this->assertSame([$fee, [$fee]], $this->memberPage('127.0.0.5'), 'before any lesson, the registration fee');
        $poll('127.0.0.5', ['to' => SpamReplies::SENDER, 'subject' => '登録', 'body' => '登録します']);
        $this->assertSame($fee, $this->memberPage('127.0.0.5')[0], 'registered, no reply yet');
        $summary = fn (string $ip): array => self::figures($this->server->request('lessons/spam/matome.php', null, $ip)['body']);
        $this->assertSame([], $summary('127.0.0.5'), 'no bill has come yet: the summary names none');
        $received = [];
        foreach ($bills as $i => $due) {
            $poll('127.0.0.5');
            [$shown, $all] = $this->memberPage('127.0.0.5');
            $this->assertSame($due, $shown, 'after reply ' . ($i + 1));
            $this->assertSame([], array_diff($all, [$due, $fee, $due - $fee]), 'after reply ' . ($i + 1));
            // The summary quotes the bills this phone has had so far, in turn.
            if (isset($replies[$i]['amount'])) {
                $received[] = $replies[$i]['amount'];
            }
            $this->assertSame($received, $summary('127.0.0.5'), 'the summary after reply ' . ($i + 1));
        }
        $this->assertSame([], $summary('127.0.0.6'), 'another PC was sent no bill');
        $this->assertSame($fee, $this->memberPage('127.0.0.6')[0], 'another PC has had no reply');

        $summary = $this->server->request('lessons/spam/matome.php', null, '127.0.0.5');
        $this->assertSame(200, $summary['status']);
        $this->assertSame(array_values(array_unique($bills)), self::figures($summary['body']));
    }
    /** @return array<string, array{string, ?array{string, string}}> */
    public static function furiganaLines(): array
    {
        $r = static fn (string $k, string $y): string => "<ruby>$k<rp>(</rp><rt>$y</rt><rp>)</rp></ruby>";
        return [
            'kanji and its kana' => ['送[おく]る', ['送る', $r('送', 'おく') . 'る']],
            'two kanji runs' => ['申[もう]し込[こ]み', ['申し込み', $r('申', 'もう') . 'し' . $r('込', 'こ') . 'み']],
            'a compound' => ['大人[おとな]', ['大人', $r('大人', 'おとな')]],
            'kana before the kanji' => ['アップ中[ちゅう]', ['アップ中', 'アップ' . $r('中', 'ちゅう')]],
            'a counter' => ['~人[にん]', ['人', $r('人', 'にん')]],
            'a comment' => ['# 人[ひと]', null],
            'no reading' => ['人', null],
            'a reading not closed' => ['人[ひと', null],
        ];
    }

    /** @dataProvider furiganaLines */
    public function testAFuriganaLineIsAWordWithItsReadings(string $line, ?array $entry): void
    {
        $this->assertSame($entry, Furigana::entry($line));
    }

    public function testEveryLineOfTheShippedFuriganaListIsAWord(): void
    {
        foreach (file(Furigana::file(), FILE_IGNORE_NEW_LINES) as $n => $line) {
            if (trim($line) !== '' && !str_starts_with($line, '#')) {
                $this->assertNotNull(Furigana::entry($line), 'line ' . ($n + 1) . ": $line");
            }
        }
    }

    public function testRubyGoesOnTheTextOnlyAndCountersAfterDigits(): void
    {
        $out = Furigana::ruby('<p title="大人">5人のうちの人、大人</p><title>大人</title><textarea>大人</textarea>'
            . '<select><option>大人</option></select><script>var s = "大人";</script><!-- 大人 -->');
        $this->assertSame('<p title="大人">5<ruby>人<rp>(</rp><rt>にん</rt><rp>)</rp></ruby>のうちの'
            . '<ruby>人<rp>(</rp><rt>ひと</rt><rp>)</rp></ruby>、<ruby>大人<rp>(</rp><rt>おとな</rt><rp>)</rp></ruby></p>'
            . '<title>大人</title><textarea>大人</textarea><select><option>大人</option></select>'
            . '<script>var s = "大人";</script><!-- 大人 -->', $out);
    }

    /**
     * Every state of every lesson page: the forms' answers as the pages
     * offer them, each page's address without them.
     *
     * @return list<array{string, string, ?array<string, string>}>
     */
    private static function everyPage(): array
    {
        $public = dirname(__DIR__, 2) . '/server/public';
        $pages = [['GET', 'index.php', null]];
        foreach (glob($public . '/lessons/*/*.php') as $file) {
            $pages[] = ['GET', substr($file, strlen($public) + 1), null];
        }
        foreach ([1, 2, 3, 4] as $m) {
            $pages[] = ['GET', "lessons/stranger/chat.php?m=$m", null];
        }
        $pages[] = ['GET', 'lessons/oneclick/stop.php?c=contact', null];
        foreach ([[1, 'reply'], [2, 'adult'], [3, 'photo'], [3, 'refuse'], [4, 'meet'], [1, 'block']] as [$m, $c]) {
            $pages[] = ['POST', 'lessons/stranger/reply.php', ['m' => (string) $m, 'c' => $c]];
        }
        foreach (['leave', 'help', 'obey'] as $c) {
            $pages[] = ['POST', 'lessons/job/end.php', ['c' => $c]];
        }
        foreach ([
            ['lessons/job/threat.php', ['c' => 'id']], ['lessons/parcel/install.php', ['allow' => '1']],
            ['lessons/parcel/install.php', ['allow' => '0']], ['lessons/parcel/caught.php', ['tel' => '090', 'pw' => 'x']],
            ['lessons/parcel/caught.php', ['tel' => '', 'pw' => '']], ['lessons/game/index.php', ['n' => '10', 'spent' => '0', 'pulls' => '0']],
            ['lessons/game/stop.php', ['spent' => '3000', 'pulls' => '10']], ['lessons/game/code.php', ['c' => 'send', 'code' => '1']],
            ['lessons/game/code.php', ['c' => 'refuse']], ['lessons/game/code.php', ['c' => 'adult']],
            ['lessons/rumor/shared.php', []], ['lessons/rumor/kept.php', []],
            ['lessons/phishing/caught.php', ['id' => 'a', 'pw' => 'b']], ['lessons/phishing/caught.php', ['id' => '', 'pw' => '']],
            ['lessons/privacy/posted.php', ['real' => '名前', 'nick' => 'y']], ['lessons/privacy/posted.php', []],
            ['lessons/chain/answer.php', ['forward' => '1']], ['lessons/chain/answer.php', ['forward' => '0']],
            ['lessons/chain/prize.php', ['x' => '1']],
        ] as [$page, $form]) {
            $pages[] = ['POST', $page, $form];
        }
        return $pages;
    }

    /**
     * With the room's ふりがな on, every kanji of every page is under ruby with
     * a reading (a word missing from the list is named); with it off, none is.
     */
    public function testFuriganaCoversEveryKanjiOfEveryLessonPage(): void
    {
        $this->fx = new Fixture();
        $this->server = new TestServer($this->fx->settingsFile);
        $db = \Kurivo\Store::open($this->fx->settings());
        \Kurivo\Teacher\Schema::ensure($db);
        $kanji = '/[' . Furigana::KANJI . ']+/u';
        $missing = [];
        foreach ([true, false] as $on) {
            Furigana::set($db, \Kurivo\Room::default(), $on);
            foreach (self::everyPage() as [$method, $page, $form]) {
                $body = $this->server->request($page, $method === 'POST' ? $form : null)['body'];
                if (!$on) {
                    $this->assertStringNotContainsString('<ruby>', $body, "$method $page without furigana");
                    continue;
                }
                $this->assertDoesNotMatchRegularExpression('~<rt></rt>~', $body, $page);
                $text = preg_replace('~<ruby>.*?</ruby>|<title>.*?</title>|<script.*?</script>|<[^>]*>~su', '', $body);
                if (preg_match_all($kanji, (string) $text, $m)) {
                    foreach ($m[0] as $word) {
                        $missing[$word] = "$method $page";
                    }
                }
            }
        }
        $this->assertSame([], $missing, 'kanji without a reading (add the word to config/furigana.txt)');
    }
    /** @return array<string, array{string, string}> every lesson's まとめ page, in the default room and in another */
    public static function summaryPages(): array
    {
        $rows = [];
        foreach (glob(dirname(__DIR__, 2) . '/server/public/lessons/*/matome.php') as $file) {
            $lesson = basename(dirname($file));
            foreach (['', '2-1'] as $room) {
                $rows[$lesson . ($room === '' ? '' : " in $room")] = [$lesson, $room];
            }
        }
        return $rows;
    }

    /**
     * Every まとめ page in the frame they share: "…のまとめ" as the title and
     * the first heading, the lesson's own sections, a help line only right
     * before the way back to the lesson menu in the pupil's room, which ends
     * the page; the teacher's page counts the page where it lists the step.
     *
     * @dataProvider summaryPages
     */
    public function testEverySummaryPageHasTheLessonsFrame(string $lesson, string $room): void
    {
        $this->fx = new Fixture();
        $this->server = new TestServer($this->fx->settingsFile);
        $query = $room === '' ? '' : "?room=$room";
        // A lesson running in the room, so that a step is recorded.
        $this->assertSame(200, $this->server->request("webmail/webmail.php$query", ['from' => 'PC5', 'ack' => ''], '127.0.0.5')['status']);
        $r = $this->server->request("lessons/$lesson/matome.php$query", null, '127.0.0.5');
        $this->assertSame(200, $r['status']);
        $this->assertContains('Content-Type: text/html; charset=UTF-8', $r['headers']);

        $doc = new \DOMDocument();
        $this->assertTrue(@$doc->loadHTML('<?xml encoding="UTF-8">' . $r['body']));
        $body = $doc->getElementsByTagName('body')->item(0);
        $elements = [];
        foreach ($body->childNodes as $node) {
            if ($node instanceof \DOMElement) {
                $elements[] = $node;
            } else {
                $this->assertSame('', trim((string) $node->textContent), 'text outside the page\'s elements');
            }
        }
        $title = $doc->getElementsByTagName('title')->item(0)->textContent;
        $this->assertStringEndsWith('のまとめ', $title);
        $this->assertSame('h1', $elements[0]->nodeName);
        $this->assertSame($title, $elements[0]->textContent);
        $this->assertSame(1, $doc->getElementsByTagName('h1')->length);
        $this->assertGreaterThanOrEqual(2, $doc->getElementsByTagName('h2')->length);
        $this->assertSame('lesson', $elements[1]->getAttribute('class'), 'what happened comes first');

        $back = array_pop($elements);
        $this->assertSame(['p', 'small', '授業メニューへ戻る'], [$back->nodeName, $back->getAttribute('class'), $back->textContent]);
        $links = $back->getElementsByTagName('a');
        $this->assertSame(1, $links->length);
        $this->assertSame('../../index.php' . $query, $links->item(0)->getAttribute('href'));
        foreach ($elements as $i => $e) {
            if (str_starts_with($e->textContent, '相談できるところ：')) {
                $this->assertSame(count($elements) - 1, $i, 'the help line stands right before the way back');
                $this->assertSame('small', $e->getAttribute('class'));
            }
        }

        $db = \Kurivo\Store::open($this->fx->settings());
        $kinds = array_column($db->all('SELECT kind FROM kurivo_events WHERE phone = ?', ['PC5']), 'kind');
        $this->assertSame(array_key_exists("$lesson.matome", \Kurivo\Teacher\Steps::EVENTS) ? ["$lesson.matome"] : [], $kinds);
    }

    /** @return array<string, array{string}> the pages a pupil sees before choosing */
    public static function trapPages(): array
    {
        $pages = ['lessons/spam/index.php', 'lessons/spam/send_spam_mail.php', 'lessons/oneclick/index.php',
            'lessons/oneclick/bill.php', 'lessons/phishing/index.php', 'lessons/phishing/login.php', 'lessons/privacy/index.php',
            'lessons/virus/index.php', 'lessons/chain/prize.php', 'lessons/stranger/index.php', 'lessons/stranger/chat.php?m=1',
            'lessons/stranger/chat.php?m=2', 'lessons/stranger/chat.php?m=3', 'lessons/stranger/chat.php?m=4',
            'lessons/job/index.php', 'lessons/job/dm.php', 'lessons/job/threat.php', 'lessons/parcel/index.php',
            'lessons/parcel/install.php', 'lessons/parcel/login.php', 'lessons/game/index.php', 'lessons/game/code.php',
            'lessons/rumor/index.php', 'lessons/rumor/check.php'];
        return array_combine($pages, array_map(static fn (string $p): array => [$p], $pages));
    }

    /**
     * A page that sets the trap says nothing of the lesson: no way back to
     * the lesson menu, no "practice page", no summary, until the pupil has chosen.
     *
     * @dataProvider trapPages
     */
    public function testATrapPageGivesNothingAwayBeforeThePupilChooses(string $page): void
    {
        $this->fx ??= new Fixture();
        $this->server ??= new TestServer($this->fx->settingsFile);
        $r = $this->server->request($page);
        $this->assertSame(200, $r['status']);
        $text = (string) preg_replace('~<title>.*?</title>|<script.*?</script>|<[^>]*>~su', '', $r['body']);
        foreach (['授業', '練習', 'まとめを見る', 'ちょっと待って'] as $word) {
            $this->assertStringNotContainsString($word, $text, "$page before the pupil's choice");
        }
    }
}
