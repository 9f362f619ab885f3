<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/**
 * Requests that meet in the server at the same moment, as several PHP
 * workers serve them (nginx or Apache with PHP-FPM in front of PostgreSQL
 * or MariaDB): a withdrawal against the poll that would list the mail, and
 * wrong passwords against the log-in throttle.
 */
final class RacesTest extends TestCase
{
    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /**
     * Sends every request at once, each on its own connection, and reads
     * all answers. A request: [from address, raw HTTP request without the Host line].
     *
     * @param list<array{string, string}> $requests
     * @return list<array{status: int, body: string}>
     */
    private function together(array $requests): array
    {
        $port = $this->class->server->port;
        $socks = [];
        foreach ($requests as $i => [$from, $raw]) {
            $ctx = stream_context_create(['socket' => ['bindto' => "$from:0"]]);
            $s = stream_socket_client("tcp://127.0.0.1:$port", $errno, $errstr, 5, STREAM_CLIENT_CONNECT, $ctx);
            $this->assertNotFalse($s, $errstr);
            $socks[$i] = $s;
        }
        // All connected first, then all written: the requests reach the workers together.
        foreach ($requests as $i => [, $raw]) {
            [$head, $body] = explode("\r\n\r\n", $raw, 2);
            fwrite($socks[$i], $head . "\r\nHost: 127.0.0.1:$port\r\nConnection: close\r\n\r\n" . $body);
        }
        $out = array_fill(0, count($requests), '');
        $open = $socks;
        $until = microtime(true) + 30;
        while ($open !== [] && microtime(true) < $until) {
            $read = array_values($open);
            $w = $e = null;
            if (stream_select($read, $w, $e, 1) > 0) {
                foreach ($read as $s) {
                    $i = array_search($s, $socks, true);
                    $chunk = fread($s, 65536);
                    if ($chunk === '' || $chunk === false) {
                        fclose($s);
                        unset($open[$i]);
                    } else {
                        $out[$i] .= $chunk;
                    }
                }
            }
        }
        foreach ($open as $s) {
            fclose($s);
        }
        $this->assertSame([], array_keys($open), 'answers did not end in time');
        return array_map(static function (string $r): array {
            preg_match('~^HTTP/\S+ (\d+)~', $r, $m);
            [$head, $body] = array_pad(explode("\r\n\r\n", $r, 2), 2, '');
            if (stripos($head, 'transfer-encoding: chunked') !== false) {
                $plain = '';
                while (preg_match('/^([0-9a-f]+)\r\n/i', $body, $c) && hexdec($c[1]) > 0) {
                    $plain .= substr($body, strlen($c[0]), (int) hexdec($c[1]));
                    $body = substr($body, strlen($c[0]) + (int) hexdec($c[1]) + 2);
                }
                $body = $plain;
            }
            return ['status' => (int) ($m[1] ?? 0), 'body' => $body];
        }, $out);
    }

    /** @param array<string, string> $form @param list<string> $headers */
    private static function post(string $path, array $form, array $headers = []): string
    {
        $body = http_build_query($form);
        return "POST /$path HTTP/1.1\r\n" . implode('', array_map(static fn (string $h): string => "$h\r\n", $headers))
            . "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " . strlen($body) . "\r\n\r\n" . $body;
    }

    /**
     * The teacher withdraws a mail the moment the phone polls for it: either
     * the withdrawal is refused, or no answer lists the mail.
     */
    public function testAWithdrawalAndAPollNeverBothHaveTheMail(): void
    {
        $this->class = new ClassServer();
        $this->class->poll('PC2', '127.0.0.2');
        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD);
        $csrf = $teacher->csrf();
        $cookie = 'Cookie: ' . implode('; ', array_map(static fn ($k, $v): string => "$k=$v",
            array_keys($teacher->cookies), $teacher->cookies));
        $db = $this->class->store();
        $ack = '';
        $outcomes = ['withdrawn' => 0, 'refused' => 0, 'both' => []];
        for ($try = 1; $try <= 150; $try++) {
            $sent = $teacher->act(['action' => 'send', 'sender' => '先生', 'to' => ['PC2'], 'subject' => "try $try", 'body' => 'x'], $csrf);
            $this->assertSame(200, $sent['status'], $sent['body']);
            $id = (int) $db->one('SELECT MAX(id) AS id FROM kurivo_mails')['id'];
            [$poll, $withdraw] = $this->together([
                ['127.0.0.2', self::post('webmail/webmail.php', ['from' => 'PC2', 'ack' => $ack])],
                ['127.0.0.1', self::post('teacher/api.php', ['action' => 'withdraw', 'mail' => (string) $id, 'csrf' => $csrf],
                    [$cookie, "X-CSRF-Token: $csrf"])],
            ]);
            $this->assertSame(200, $poll['status'], $poll['body']);
            $listed = str_contains($poll['body'], "#c#try $try#c#");
            $answer = json_decode($withdraw['body'], true);
            $this->assertIsArray($answer, $withdraw['body']);
            if ($answer['ok']) {
                $outcomes['withdrawn']++;
                if ($listed) {
                    $outcomes['both'][] = $try;
                }
            } else {
                $this->assertStringContainsString('取り消せません', $answer['error']);
                $outcomes['refused']++;
            }
            $ack = preg_match('/name="ack" value="([^"]*)"/', $poll['body'], $m) ? $m[1] : '';
        }
        fwrite(STDERR, 'withdraw against poll: ' . json_encode($outcomes) . "\n");
        $this->assertSame([], $outcomes['both'], json_encode($outcomes));
    }

    /**
     * Once the wait after three wrong passwords is over, many tries at the
     * same moment from the same PC: one is looked at, the others wait.
     */
    public function testTheThrottleCountsTriesThatArriveTogether(): void
    {
        $this->class = new ClassServer();
        $db = $this->class->store();
        $db->run('INSERT INTO kurivo_teacher_throttle (address, failures, last_failure) VALUES (?, ?, ?)',
            ['127.0.0.5', 3, time() - \Kurivo\Teacher\Auth::delayAfter(3) - 1]);
        $token = bin2hex(random_bytes(16));
        $tries = [];
        for ($i = 0; $i < 16; $i++) {
            $tries[] = ['127.0.0.5', self::post('teacher/index.php',
                ['action' => 'login', 'csrf' => $token, 'password' => "wrong-$i"], ["Cookie: kurivo_teacher_login=$token"])];
        }
        $answers = $this->together($tries);
        $statuses = array_count_values(array_map(static fn (array $a): int => $a['status'], $answers));
        ksort($statuses);
        fwrite(STDERR, 'throttle, 16 tries at once: ' . json_encode($statuses) . "\n");
        $this->assertSame([403 => 1, 429 => 15], $statuses);
        $this->assertSame(4, (int) $db->one('SELECT failures FROM kurivo_teacher_throttle WHERE address = ?', ['127.0.0.5'])['failures']);
    }
}
