<?php
declare(strict_types=1);

use Kurivo\Tests\Fixture;
use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * The class server over HTTP when things go wrong: a database that cannot
 * answer, requests PHP cannot read, and stopping the server.
 */
final class HostileHttpTest extends TestCase
{
    private ?Fixture $fx = null;
    private ?TestServer $server = null;

    protected function tearDown(): void
    {
        $this->server?->stop();
        $this->fx?->remove();
    }

    private function start(array $settings = []): void
    {
        $this->fx = new Fixture($settings + ['timezone' => 'Asia/Tokyo']);
        $this->server = new TestServer($this->fx->settingsFile);
    }

    /** @return array{status: int, text: string, ack: string, action: string, notes: list<string>} */
    private function page(array $r): array
    {
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']), $r['body']);
        $xp = new DOMXPath($dom);
        return [
            'status' => $r['status'],
            'text' => $xp->query('//body/span[@id="mailtext"]')->item(0)->textContent,
            'ack' => $xp->query('//form//input[@name="ack"]')->item(0)->getAttribute('value'),
            'action' => $xp->query('//form')->item(0)->getAttribute('action'),
            'notes' => array_map(static fn (DOMNode $n): string => $n->textContent, iterator_to_array($xp->query('//p[@class="note"]'))),
        ];
    }

    private function post(array $form, string $ip, string $path = 'webmail/webmail.php'): array
    {
        return $this->page($this->server->request($path, $form + ['ack' => ''], $ip));
    }

    /** PC2 has been given one mail from PC1 and holds the acknowledgement of that answer. */
    private function mailForPc2(): array
    {
        $this->post(['from' => 'PC2'], '127.0.0.2');
        $this->post(['from' => 'PC1', 'to' => 'PC2', 'subject' => 'once', 'body' => 'b'], '127.0.0.1');
        $given = $this->post(['from' => 'PC2'], '127.0.0.2');
        $this->assertSame(['once'], array_column(PhoneParse::parse($given['text'])['mails'], 'subject'));
        return $given;
    }

    public function testBusyDatabaseGivesBackTheAcknowledgementAndTheAddressList(): void
    {
        if (getenv('KURIVO_TEST_DSN')) {
            $this->markTestSkipped('holds the SQLite file of the fixture');
        }
        $this->start(['sqlite_busy_timeout_ms' => 200]);
        $given = $this->mailForPc2();

        $lock = new PDO('sqlite:' . $this->fx->dir . '/class.sqlite');
        $lock->exec('BEGIN IMMEDIATE');
        try {
            $failed = $this->post(['from' => 'PC2', 'ack' => $given['ack']], '127.0.0.2');
        } finally {
            $lock->exec('ROLLBACK');
        }
        $this->assertSame(500, $failed['status']);
        $this->assertSame(['サーバーでエラーが起きました。先生に知らせてください。'], $failed['notes']);
        $this->assertSame(['names' => ['PC1', 'PC2'], 'mails' => []], PhoneParse::parse($failed['text']));
        $this->assertSame($given['ack'], $failed['ack']);

        // The next request, made on the error page, delivers the mail: it is not listed again.
        $next = $this->post(['from' => 'PC2', 'ack' => $failed['ack']], '127.0.0.2');
        $this->assertSame(['names' => ['PC1', 'PC2'], 'mails' => []], PhoneParse::parse($next['text']));
    }

    /** @return array<string, array{callable(): string, string}> */
    public static function unreadable(): array
    {
        return [
            'body over post_max_size' => [static fn (): string => 'from=PC2&to=PC1&subject=big&body=' . str_repeat('x', 9 << 20),
                'メールが大きすぎて、サーバーが受け取れませんでした。メールは送っていません。'],
            // nginx reads none of it (client_max_body_size): the page must answer it all the same.
            'body over the web server\'s own limit' => [static fn (): string => 'from=PC2&to=PC1&subject=big&body='
                . str_repeat('x', self::nginxBodyLimit() + (1 << 20)),
                'メールが大きすぎて、サーバーが受け取れませんでした。メールは送っていません。'],
            'twenty thousand fields' => [static fn (): string => 'from=PC2&to=PC1&subject=many&body=b&'
                . implode('&', array_map(static fn (int $i): string => "f$i=1", range(1, 20000))),
                '送られてきた項目が多すぎて、サーバーが受け取れませんでした。メールは送っていません。'],
        ];
    }

    /** The largest body the shipped nginx site reads, in bytes. */
    private static function nginxBodyLimit(): int
    {
        $conf = (string) file_get_contents(dirname(__DIR__, 2) . '/server/conf/nginx-kurivo.conf');
        if (!preg_match('/^\s*client_max_body_size\s+(\d+)([kKmMgG]?);/m', $conf, $m)) {
            throw new \RuntimeException('nginx-kurivo.conf sets no client_max_body_size');
        }
        return (int) $m[1] << ['' => 0, 'k' => 10, 'm' => 20, 'g' => 30][strtolower($m[2])];
    }

    /**
     * @dataProvider unreadable
     * @param callable(): string $body
     */
    public function testRequestPhpCannotReadIsRefusedAndKeepsTheAcknowledgement(callable $body, string $message): void
    {
        $this->start();
        $given = $this->mailForPc2();
        $this->assertSame('webmail.php?ack=' . $given['ack'], $given['action']);
        $ctx = stream_context_create(['http' => ['method' => 'POST', 'ignore_errors' => true, 'timeout' => 20,
            'header' => "Content-Type: application/x-www-form-urlencoded\r\n", 'content' => $body()],
            'socket' => ['bindto' => '127.0.0.2:0']]);
        $html = (string) file_get_contents($this->server->url('webmail/' . $given['action']), false, $ctx);
        preg_match('~^HTTP/\S+ (\d+)~', $http_response_header[0] ?? '', $status);
        $this->assertSame('200', $status[1] ?? '', $html);
        $got = $this->page(['status' => 200, 'body' => $html]);
        $this->assertSame([$message], $got['notes']);
        $parsed = PhoneParse::parse($got['text']);
        $this->assertSame(['PC1', 'PC2'], $parsed['names']);
        // The mail of the earlier answer is not listed again; the refusal comes as a returned mail.
        $this->assertSame([['kurivo-server', '届かなかったメール']],
            array_map(static fn (array $m): array => [$m['sender'], $m['subject']], $parsed['mails']));
        $this->assertStringContainsString('理由: ' . str_replace('メールは送っていません。', '', $message), $parsed['mails'][0]['body']);
        $after = $this->post(['from' => 'PC2', 'ack' => $got['ack']], '127.0.0.2');
        $this->assertSame([], PhoneParse::parse($after['text'])['mails']);
        $this->assertSame([], PhoneParse::parse($this->post(['from' => 'PC1'], '127.0.0.1')['text'])['mails']);
    }

    /** @return array<string, array{int}> */
    public static function signals(): array
    {
        return ['TERM' => [SIGTERM], 'INT' => [SIGINT], 'HUP' => [SIGHUP]];
    }

    /** @dataProvider signals */
    public function testRunStopsWithAllItsWorkersAndFreesThePort(int $signal): void
    {
        $this->fx = new Fixture();
        $s = stream_socket_server('tcp://127.0.0.1:0');
        $port = (int) substr((string) stream_socket_get_name($s, false), strrpos((string) stream_socket_get_name($s, false), ':') + 1);
        fclose($s);
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $this->fx->settingsFile;
        $env['PHP_CLI_SERVER_WORKERS'] = '3';
        $log = $this->fx->dir . '/run.log';
        $proc = proc_open([PHP_BINARY, dirname(__DIR__, 2) . '/server/run', (string) $port, '127.0.0.1'],
            [0 => ['file', '/dev/null', 'r'], 1 => ['file', $log, 'a'], 2 => ['file', $log, 'a']], $pipes);
        $run = proc_get_status($proc)['pid'];
        try {
            $up = false;
            for ($i = 0; $i < 100 && !$up; $i++) {
                usleep(50000);
                $up = @file_get_contents("http://127.0.0.1:$port/webmail/webmail.php") !== false;
            }
            $this->assertTrue($up, (string) @file_get_contents($log));
            $group = self::processesOf($run);
            $this->assertGreaterThanOrEqual(4, count($group), 'the server and its three workers');

            posix_kill($run, $signal);
            $alive = $group;
            for ($i = 0; $i < 100 && $alive !== []; $i++) {
                usleep(50000);
                $alive = array_values(array_filter($alive, static fn (int $p): bool => self::running($p)));
            }
            $this->assertSame([], $alive);
            $free = @stream_socket_server("tcp://127.0.0.1:$port");
            $this->assertNotFalse($free, 'the port is free again');
            fclose($free);
        } finally {
            foreach (self::processesOf($run) as $p) {
                @posix_kill($p, SIGKILL);
            }
            proc_close($proc);
        }
    }

    /** @return list<int> $pid and every process below it */
    private static function processesOf(int $pid): array
    {
        $all = [$pid];
        for ($i = 0; $i < count($all); $i++) {
            foreach (glob('/proc/[0-9]*/stat') ?: [] as $stat) {
                $fields = explode(' ', (string) preg_replace('/^.*\) /s', '', (string) @file_get_contents($stat)));
                if ((int) ($fields[1] ?? 0) === $all[$i]) {
                    $all[] = (int) basename(dirname($stat));
                }
            }
        }
        return array_values(array_filter($all, static fn (int $p): bool => self::running($p)));
    }

    private static function running(int $pid): bool
    {
        $stat = @file_get_contents("/proc/$pid/stat");
        // A zombie has stopped; only its parent has yet to read its status.
        return $stat !== false && preg_replace('/^.*\) /s', '', $stat)[0] !== 'Z';
    }
}
