<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * The class server on a free port with a test's settings: PHP's built-in
 * server with the class server's router, or, when KURIVO_TEST_WEB says
 * nginx or apache, that web server in front of PHP-FPM with the shipped
 * configuration (tests/server/engines/FpmSite.php).
 */
final class TestServer
{
    public readonly int $port;
    /** @var resource */
    private $proc;
    private string $log;
    private ?FpmSite $site = null;

    public function __construct(string $settingsFile)
    {
        // A test run that dies (a fatal error, exit) takes its servers with it.
        register_shutdown_function(fn () => $this->stop());
        $web = (string) getenv('KURIVO_TEST_WEB');
        if ($web === 'nginx' || $web === 'apache') {
            require_once dirname(__DIR__) . '/engines/FpmSite.php';
            $this->site = new FpmSite($web, $settingsFile);
            $this->port = $this->site->port;
            return;
        }
        if ($web !== '' && $web !== 'builtin') {
            throw new \RuntimeException("KURIVO_TEST_WEB=$web: expected builtin, nginx or apache");
        }
        $server = dirname(__DIR__, 3) . '/server';
        $this->port = self::freePort();
        $this->log = dirname($settingsFile) . '/server.log';
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $settingsFile;
        unset($env['PHP_CLI_SERVER_WORKERS']);
        $proc = proc_open(
            [PHP_BINARY, '-S', '127.0.0.1:' . $this->port, '-t', $server . '/public', $server . '/router.php'],
            [0 => ['file', '/dev/null', 'r'], 1 => ['file', $this->log, 'a'], 2 => ['file', $this->log, 'a']],
            $pipes, $server, $env
        );
        if ($proc === false) {
            throw new \RuntimeException('cannot start php -S');
        }
        $this->proc = $proc;
        for ($i = 0; $i < 100; $i++) {
            $s = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $errstr, 0.2);
            if ($s !== false) {
                fclose($s);
                return;
            }
            usleep(50000);
        }
        $this->stop();
        throw new \RuntimeException('php -S did not start: ' . @file_get_contents($this->log));
    }

    public function stop(): void
    {
        $this->site?->stop();
        if (isset($this->proc) && is_resource($this->proc)) {
            proc_terminate($this->proc);
            proc_close($this->proc);
        }
        $this->site = null;
    }

    public function url(string $path): string
    {
        return 'http://127.0.0.1:' . $this->port . '/' . ltrim($path, '/');
    }

    /**
     * @param array<string, string>|null $form POST fields; null for a GET
     * @param list<string> $headers further request headers ("Origin: http://...")
     * @return array{status: int, headers: list<string>, body: string}
     */
    public function request(string $path, ?array $form = null, string $from = '127.0.0.1', array $headers = []): array
    {
        $http = ['ignore_errors' => true, 'timeout' => 10, 'method' => $form === null ? 'GET' : 'POST'];
        if ($form !== null) {
            $headers[] = 'Content-Type: application/x-www-form-urlencoded';
            $http['content'] = http_build_query($form);
        }
        if ($headers !== []) {
            $http['header'] = implode("\r\n", $headers) . "\r\n";
        }
        $ctx = stream_context_create(['http' => $http, 'socket' => ['bindto' => $from . ':0']]);
        $body = file_get_contents($this->url($path), false, $ctx);
        $headers = $http_response_header ?? [];
        preg_match('~^HTTP/\S+ (\d+)~', $headers[0] ?? '', $m);
        return ['status' => (int) ($m[1] ?? 0), 'headers' => $headers, 'body' => (string) $body];
    }

    public static function freePort(): int
    {
        $s = stream_socket_server('tcp://127.0.0.1:0', $errno, $errstr);
        if ($s === false) {
            throw new \RuntimeException("no free port: $errstr");
        }
        $name = (string) stream_socket_get_name($s, false);
        fclose($s);
        return (int) substr($name, strrpos($name, ':') + 1);
    }
}
