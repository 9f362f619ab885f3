<?php
declare(strict_types=1);

use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\ServedFixture;
use PHPUnit\Framework\TestCase;

/** The class server as the phones reach it: PHP's built-in server with the router. */
final class HttpTest extends TestCase
{
    use ServedFixture;

    /** @return array{dom: DOMDocument, text: string, ack: string, notes: list<string>, html: string} */
    private function webmail(array $form, string $ip = '127.0.0.1'): array
    {
        $r = $this->server->request('webmail/webmail.php', $form + ['ack' => ''], $ip);
        $this->assertSame(200, $r['status'], $r['body']);
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']));
        $xp = new DOMXPath($dom);
        return [
            'dom' => $dom,
            'html' => $r['body'],
            'text' => $xp->query('//body/span[@id="mailtext"]')->item(0)->textContent,
            'ack' => $xp->query('//form//input[@name="ack"]')->item(0)->getAttribute('value'),
            'notes' => array_map(static fn (DOMNode $n): string => $n->textContent, iterator_to_array($xp->query('//p[@class="note"]'))),
        ];
    }

    public function testHomeAddressDerivesTheWebmailPageWithThePhonesForm(): void
    {
        $home = $this->server->url('index.php');
        $r = $this->server->request(parse_url(str_replace('index.php', 'webmail/webmail.php', $home), PHP_URL_PATH));
        $this->assertSame(200, $r['status']);
        $this->assertContains('Content-Type: text/html; charset=UTF-8', $r['headers']);
        $dom = new DOMDocument();
        @$dom->loadHTML($r['body']);
        $xp = new DOMXPath($dom);
        $elements = [];
        foreach ($xp->query('(//form)[1]//*[self::input or self::textarea or self::button or self::select or self::fieldset or self::object or self::output]') as $e) {
            $elements[] = $e->nodeName . ':' . $e->getAttribute('type') . ':' . $e->getAttribute('name') . ':' . $e->getAttribute('value') . $e->textContent;
        }
        $this->assertSame(['input:text:from:', 'input:text:to:', 'input:text:subject:', 'textarea::body:',
            'input:hidden:ack:', 'input:hidden:sendid:', 'button:submit:MailSend:1送信'], $elements);
        $this->assertSame('MailSend', $xp->query('//button')->item(0)->getAttribute('id'));
        $first = $xp->query('//body')->item(0)->firstChild;
        $this->assertSame(['span', '#WebMailNameEnd#'], [$first->nodeName, $first->textContent]);
    }

    public function testMailTravelsEscapedAndIsGivenOnceAcknowledged(): void
    {
        $body = "1行目\r\n<b>2行目</b> & \"3\"\r\n\r\n  5行目 ";
        $this->webmail(['from' => 'PC2'], '127.0.0.2');
        $sent = $this->webmail(['from' => 'PC10', 'to' => 'PC2', 'subject' => '<script>alert(1)</script>', 'body' => $body]);
        $this->assertSame([], $sent['notes']);
        $this->assertSame(['names' => ['PC2', 'PC10'], 'mails' => []], PhoneParse::parse($sent['text']));

        $got = $this->webmail(['from' => 'PC2'], '127.0.0.2');
        $this->assertStringNotContainsString('<script>', $got['html']);
        $this->assertStringContainsString('&lt;script&gt;alert(1)&lt;/script&gt;', $got['html']);
        $parsed = PhoneParse::parse($got['text']);
        $this->assertSame(['PC2', 'PC10'], $parsed['names']);
        $this->assertCount(1, $parsed['mails']);
        $this->assertSame(['PC10', '<script>alert(1)</script>', "1行目\n<b>2行目</b> & \"3\"\n\n  5行目 "],
            [$parsed['mails'][0]['sender'], $parsed['mails'][0]['subject'], $parsed['mails'][0]['body']]);
        $this->assertMatchesRegularExpression('~^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$~', $parsed['mails'][0]['date']);

        // Answer lost: the phone asks again from the old page, without the new acknowledgement.
        $again = $this->webmail(['from' => 'PC2'], '127.0.0.2');
        $this->assertCount(1, PhoneParse::parse($again['text'])['mails']);
        $after = $this->webmail(['from' => 'PC2', 'ack' => $again['ack']], '127.0.0.2');
        $this->assertSame([], PhoneParse::parse($after['text'])['mails']);
    }

    public function testNameUsedFromAnotherPcIsRefusedAfterTheMails(): void
    {
        $this->webmail(['from' => 'PC2'], '127.0.0.2');
        $this->webmail(['from' => 'PC1', 'to' => 'PC2', 'subject' => 's', 'body' => 'b']);
        $forged = $this->webmail(['from' => 'PC2'], '127.0.0.3');
        $parsed = PhoneParse::parse($forged['text']);
        $this->assertSame(['PC1', 'PC2'], $parsed['names']);
        // Not PC2's mail: one notice about the name, with what to tell the teacher.
        $this->assertSame([['kurivo-server', '名前「PC2」は使えません']],
            array_map(static fn (array $m): array => [$m['sender'], $m['subject']], $parsed['mails']));
        $this->assertStringContainsString('先生に次のことを伝えてください。', $parsed['mails'][0]['body']);
        $this->assertStringContainsString('127.0.0.3', $parsed['mails'][0]['body']);
        $this->assertSame(['「PC2」は別のパソコンが使っている名前です。この画面ではメールを送ることも読むこともできません。'],
            $forged['notes']);
        $this->assertCount(1, PhoneParse::parse($this->webmail(['from' => 'PC2'], '127.0.0.2')['text'])['mails']);
    }

    public function testOverLongSubjectGetsAClearAnswerAndNoMail(): void
    {
        $long = $this->webmail(['from' => 'PC1', 'to' => 'PC1', 'subject' => str_repeat('長', 101), 'body' => 'b']);
        $this->assertSame(['件名が長すぎます（101文字、100文字まで）。メールは送っていません。'], $long['notes']);
        // The phone shows "sent" whatever the page says: the refusal comes back as mail.
        $returned = PhoneParse::parse($long['text'])['mails'];
        $this->assertSame(['kurivo-server'], array_column($returned, 'sender'));
        $this->assertStringContainsString('「' . str_repeat('長', 30) . '…」', $returned[0]['body']);
        $this->assertStringContainsString('理由: 件名が長すぎます', $returned[0]['body']);
        $this->assertSame([], PhoneParse::parse($this->webmail(['from' => 'PC1', 'ack' => $long['ack']])['text'])['mails']);
    }

    /**
     * The web server keeps the sorted address list between polls: a name
     * added, a name freed and a new lesson show in the next quiet poll.
     */
    public function testAddressListOfAQuietPollFollowsEveryChangeOfTheNames(): void
    {
        $names = fn (string $from, string $ip): array => PhoneParse::parse($this->webmail(['from' => $from], $ip)['text'])['names'];
        $names('PC2', '127.0.0.2');
        $names('PC10', '127.0.0.10');
        $this->assertSame(['PC2', 'PC10'], $names('PC10', '127.0.0.10'));
        $this->assertSame(['PC2', 'PC10'], $names('PC10', '127.0.0.10'));
        $names('PC1', '127.0.0.1');
        $this->assertSame(['PC1', 'PC2', 'PC10'], $names('PC10', '127.0.0.10'));

        $db = Kurivo\Store::open($this->fx->settings());
        $lesson = Kurivo\Lessons::latest($db)['id'];
        $db->transaction(fn (): bool => Kurivo\Lessons::releaseName($db, $lesson, 'PC2'));
        $this->assertSame(['PC1', 'PC10'], $names('PC10', '127.0.0.10'));
        $this->assertSame(['PC1', 'PC10'], $names('PC1', '127.0.0.1'));

        Kurivo\Lessons::startNew($db, time());
        $this->assertSame(['PC10'], $names('PC10', '127.0.0.10'));
        $this->assertSame(['PC10'], $names('PC10', '127.0.0.10'));
    }

    public function testRegistrationToSpamMailBringsTheThankYouWithAWorkingLink(): void
    {
        $page = $this->server->request('lessons/spam/index.php');
        $this->assertMatchesRegularExpression('~href="([^"]*send_spam_mail[^"]*)"~', $page['body']);
        $this->assertSame(200, $this->server->request('lessons/spam/send_spam_mail.php')['status']);

        $this->webmail(['from' => 'PC5', 'to' => 'spam_Mail', 'subject' => '会員登録します', 'body' => 'メールを送ります']);
        $mails = PhoneParse::parse($this->webmail(['from' => 'PC5'])['text'])['mails'];
        $this->assertCount(1, $mails);
        $this->assertSame('spam_Mail', $mails[0]['sender']);
        $this->assertStringContainsString('PC5 様', $mails[0]['body']);
        $this->assertTrue((bool) preg_match('~http://\S+~', $mails[0]['body'], $link));
        $this->assertStringStartsWith($this->server->url(''), $link[0]);
        $this->assertSame(200, $this->server->request((string) parse_url($link[0], PHP_URL_PATH))['status']);
    }

    /** The replies are read for the mail they answer, and only a broken file for that mail is told. */
    public function testABrokenRepliesFileIsToldWithTheMailToTheSpamAddress(): void
    {
        file_put_contents($this->fx->dir . '/broken.json', '{"replies": [');
        file_put_contents($this->fx->settingsFile, 'spam_replies = "' . $this->fx->dir . "/broken.json\"\n", FILE_APPEND);
        $notice = '迷惑メール教材の返信データが読めません。先生に知らせてください。';
        $this->assertSame([], $this->webmail(['from' => 'PC2'], '127.0.0.2')['notes']);
        $this->assertSame([], $this->webmail(['from' => 'PC1', 'to' => 'PC2', 'subject' => 's', 'body' => 'b'])['notes']);
        $this->assertContains($notice, $this->webmail(['from' => 'PC1', 'to' => 'spam_Mail', 'subject' => '会員登録します',
            'body' => 'メールを送ります'])['notes']);
        // Its mail went nowhere else, and no reply comes.
        $this->assertSame(['s'], array_column(PhoneParse::parse($this->webmail(['from' => 'PC2'], '127.0.0.2')['text'])['mails'], 'subject'));
        $this->assertSame([], PhoneParse::parse($this->webmail(['from' => 'PC1'])['text'])['mails']);
    }

    public function testMenuLinksEveryLessonAndEveryLinkWorks(): void
    {
        $menu = $this->server->request('index.php')['body'];
        preg_match_all('~href="(lessons/[^"]+)"~', $menu, $m);
        $this->assertSame(['lessons/spam/index.php', 'lessons/oneclick/index.php', 'lessons/phishing/index.php',
            'lessons/privacy/index.php', 'lessons/virus/index.php', 'lessons/chain/index.php', 'lessons/stranger/index.php',
            'lessons/job/index.php', 'lessons/parcel/index.php', 'lessons/game/index.php', 'lessons/rumor/index.php'], $m[1]);
        $seen = [];
        $queue = ['index.php'];
        while ($queue !== []) {
            $path = array_shift($queue);
            if (isset($seen[$path])) {
                continue;
            }
            $seen[$path] = true;
            $r = $this->server->request($path);
            $this->assertSame(200, $r['status'], $path);
            $this->assertDoesNotMatchRegularExpression('~(Warning|Notice|Deprecated|Fatal error)~', $r['body'], $path);
            preg_match_all('~(?:href|src|action)="([^"#:]+)"~', $r['body'], $links);
            foreach ($links[1] as $l) {
                $queue[] = self::resolve($path, $l);
            }
        }
        foreach (['lessons/spam/send_spam_mail.php', 'lessons/oneclick/bill.php', 'assets/countdown.js',
                  'lessons/phishing/caught.php', 'lessons/privacy/posted.php'] as $page) {
            $this->assertArrayHasKey($page, $seen);
        }
    }

    /** @return array<string, array{string}> */
    public static function hidden(): array
    {
        return [
            'settings' => ['../config/settings.ini'], 'encoded dots' => ['%2e%2e/config/settings.ini'],
            'code through the web root' => ['webmail/../../lib/Store.php'], 'router' => ['router.php'],
            'data' => ['../data/class.sqlite'], 'dot file' => ['.htaccess'], 'missing page' => ['lib/Store.php'],
        ];
    }

    /** @dataProvider hidden */
    public function testServerFilesAreUnreachable(string $path): void
    {
        $s = @stream_socket_client('tcp://127.0.0.1:' . $this->server->port);
        fwrite($s, "GET /$path HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        $reply = stream_get_contents($s);
        fclose($s);
        // The built-in server's router answers 404; nginx and Apache refuse a path
        // above the root with 400 and a hidden file with 403.
        $this->assertMatchesRegularExpression('~^HTTP/1\.\d (404|400|403) ~', $reply);
        $this->assertStringNotContainsString('dsn', $reply);
        $this->assertStringNotContainsString('namespace', $reply);
    }
}
