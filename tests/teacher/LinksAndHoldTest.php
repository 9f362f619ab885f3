<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/**
 * The teacher on the server PC (127.0.0.1), the phones on other PCs that
 * reach the server by another address: the links in the teacher's mails are
 * the phones' address. And the teacher's hold, as the webmail answer
 * carries it to the phones.
 */
final class LinksAndHoldTest extends TestCase
{
    private const PHONES_HOST = 'classroom-server.test:8080';

    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /**
     * A phone's request as it reaches the server from its PC: its own address, and the Host its url.txt names.
     *
     * @return array{body: string, ack: string}
     */
    private function phone(string $name, string $from, array $mail = [], string $ack = '', string $host = self::PHONES_HOST,
                           bool $start = false): array
    {
        $http = ['ignore_errors' => true, 'timeout' => 10, 'method' => $start ? 'GET' : 'POST',
                 'header' => "Host: $host\r\nContent-Type: application/x-www-form-urlencoded"];
        if (!$start) {
            $http['content'] = http_build_query(['from' => $name, 'to' => $mail['to'] ?? '', 'subject' => $mail['subject'] ?? '',
                'body' => $mail['body'] ?? '', 'ack' => $ack]);
        }
        $ctx = stream_context_create(['http' => $http, 'socket' => ['bindto' => $from . ':0']]);
        $body = (string) file_get_contents($this->class->server->url('webmail/webmail.php'), false, $ctx);
        return ['body' => $body, 'ack' => preg_match('/name="ack" value="([^"]*)"/', $body, $m) ? $m[1] : ''];
    }

    /** @return list<string> every http address in the mails the answer lists */
    private static function links(string $answer): array
    {
        preg_match_all('~https?://[^\s<#]+~', html_entity_decode($answer), $m);
        return $m[0];
    }

    /** @return array<string, array{array<string, string>, string}> */
    public static function bases(): array
    {
        return [
            'the phones\' address' => [['public_url' => ''], 'http://' . self::PHONES_HOST . '/'],
            'a configured public address' => [['public_url' => 'http://kurivo.school.example/kurivo'], 'http://kurivo.school.example/kurivo/'],
        ];
    }

    /**
     * @dataProvider bases
     * @param array<string, string> $settings
     */
    public function testEveryLinkOfTheTeachersMailsIsThePhonesAddressOfTheServer(array $settings, string $base): void
    {
        $this->class = new ClassServer($settings);
        $teacher = $this->class->client('127.0.0.1');
        $teacher->logIn(ClassServer::PASSWORD);
        $this->phone('PC2', '127.0.0.2');
        $this->phone('PC3', '127.0.0.3');
        // One PC that names the server otherwise (or forges it), the last to poll, does not take the class's links along.
        sleep(1);
        $this->phone('PC4', '127.0.0.4', [], '', 'pc4-says.example');
        $scenarios = json_decode($teacher->request('teacher/api.php')['body'], true)['scenarios'];
        self::assertNotEmpty($scenarios);
        foreach ($scenarios as $s) {
            self::assertTrue($teacher->act(['action' => 'scenario', 'scenario' => $s['id'], 'sender' => '', 'to' => ['PC2']])['json']['ok']);
        }
        self::assertTrue($teacher->act(['action' => 'spam', 'name' => 'PC3'])['json']['ok']);

        $links = [];
        $ack2 = $ack3 = '';
        for ($i = 0; $i < 12; $i++) {       // the spam series comes over the phone's next polls
            $a = $this->phone('PC2', '127.0.0.2', [], $ack2);
            $ack2 = $a['ack'];
            $b = $this->phone('PC3', '127.0.0.3', [], $ack3);
            $ack3 = $b['ack'];
            array_push($links, ...self::links(explode('<form', $a['body'])[0]), ...self::links(explode('<form', $b['body'])[0]));
        }
        self::assertGreaterThanOrEqual(count($scenarios) + 1, count($links), implode("\n", $links));
        foreach ($links as $link) {
            self::assertStringStartsWith($base, $link, 'a link the pupil\'s PC cannot open');
            // From the phones' side: the page behind the link is there (the request goes to the test server with the phones' Host).
            $path = preg_replace('~^/kurivo/~', '', (string) parse_url($link, PHP_URL_PATH)) . '?' . parse_url($link, PHP_URL_QUERY);
            self::assertSame(200, $this->class->server->request($path, null, '127.0.0.2')['status'], $link);
        }
    }

    public function testTheHoldReachesThePhonesInTheirAnswerAndIsReleased(): void
    {
        $this->class = new ClassServer();
        $teacher = $this->class->client('127.0.0.1');
        $teacher->logIn(ClassServer::PASSWORD);
        $before = $this->phone('PC2', '127.0.0.2')['body'];
        $this->phone('PC3', '127.0.0.3');
        self::assertStringNotContainsString('kurivo-hold', $before, 'nothing held, nothing added');

        // Chosen phones first: PC3 is held, PC2 is not.
        self::assertTrue($teacher->act(['action' => 'hold', 'text' => '前を見てください #s# 先生', 'to' => ['PC3']])['json']['ok']);
        self::assertStringNotContainsString('kurivo-hold', $this->phone('PC2', '127.0.0.2')['body']);
        $held = $this->phone('PC3', '127.0.0.3')['body'];
        self::assertMatchesRegularExpression('~</form><div id="kurivo-hold" hidden>前を見てください ＃s＃ 先生</div></body>~u', $held);

        // The whole room; a PC that starts (its first page carries no name) is held at once.
        self::assertTrue($teacher->act(['action' => 'hold', 'text' => '画面を見て', 'to' => ['*']])['json']['ok']);
        self::assertStringContainsString('<div id="kurivo-hold" hidden>画面を見て</div>', $this->phone('PC2', '127.0.0.2')['body']);
        self::assertStringContainsString('<div id="kurivo-hold" hidden>', $this->phone('', '127.0.0.2', start: true)['body']);
        $state = json_decode($teacher->request('teacher/api.php')['body'], true);
        self::assertSame('画面を見て', $state['hold']['text']);
        self::assertSame([true, true], array_column($state['phones'], 'held'));

        // Mail sent meanwhile is kept: it is listed as ever.
        $this->phone('PC3', '127.0.0.3', ['to' => 'PC2', 'subject' => '見てる？']);
        self::assertStringContainsString('見てる？', $this->phone('PC2', '127.0.0.2')['body']);

        self::assertTrue($teacher->act(['action' => 'release_hold'])['json']['ok']);
        foreach (['PC2' => '127.0.0.2', 'PC3' => '127.0.0.3'] as $n => $from) {
            self::assertStringNotContainsString('kurivo-hold', $this->phone($n, $from)['body'], $n);
        }
    }
}
