<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Tests\Fixture;
use Kurivo\Tests\TestServer;

/**
 * A teacher's (or a pupil's) HTTP client against a test server: keeps the
 * cookies it is given, sends from a chosen loopback address.
 */
final class Browserless
{
    /** @var array<string, string> */
    public array $cookies = [];

    public function __construct(private readonly TestServer $server, public string $from = '127.0.0.1')
    {
    }

    /**
     * @param array<string, string|list<string>>|null $form
     * @param list<string> $headers
     * @return array{status: int, headers: list<string>, body: string, cookies: list<string>}
     */
    public function request(string $path, ?array $form = null, array $headers = []): array
    {
        $http = ['ignore_errors' => true, 'timeout' => 10, 'method' => $form === null ? 'GET' : 'POST',
                 'follow_location' => 0];
        if ($this->cookies !== []) {
            $headers[] = 'Cookie: ' . implode('; ', array_map(static fn ($k, $v): string => "$k=$v",
                array_keys($this->cookies), $this->cookies));
        }
        if ($form !== null) {
            $headers[] = 'Content-Type: application/x-www-form-urlencoded';
            $http['content'] = http_build_query($form);
        }
        $http['header'] = implode("\r\n", $headers);
        $ctx = stream_context_create(['http' => $http, 'socket' => ['bindto' => $this->from . ':0']]);
        $body = (string) file_get_contents($this->server->url($path), false, $ctx);
        $lines = $http_response_header ?? [];
        preg_match('~^HTTP/\S+ (\d+)~', $lines[0] ?? '', $m);
        $set = [];
        foreach ($lines as $h) {
            if (preg_match('/^Set-Cookie:\s*([^=]+)=([^;]*)/i', $h, $c)) {
                $set[] = $h;
                if ($c[2] === 'deleted' || $c[2] === '') {
                    unset($this->cookies[$c[1]]);
                } else {
                    $this->cookies[$c[1]] = $c[2];
                }
            }
        }
        return ['status' => (int) ($m[1] ?? 0), 'headers' => $lines, 'body' => $body, 'cookies' => $set];
    }

    /** Opens the log-in form (of a room's page: "teacher/index.php?room=2-1") and sends the password with the form's token. */
    public function logIn(string $password, string $page = 'teacher/index.php'): array
    {
        $form = $this->request($page);
        preg_match('/name="csrf" value="([0-9a-f]+)"/', $form['body'], $m);
        preg_match('/<form method="post" action="([^"]*)"/', $form['body'], $action);
        return $this->request('teacher/' . html_entity_decode($action[1] ?? 'index.php'),
            ['action' => 'login', 'csrf' => $m[1] ?? '', 'password' => $password]);
    }

    /** The CSRF token of the logged-in page. */
    public function csrf(): string
    {
        $page = $this->request('teacher/index.php');
        return preg_match('/data-csrf="([0-9a-f]+)"/', $page['body'], $m) ? $m[1] : '';
    }

    /**
     * An action of the teacher's page; $room as the page's address names it ('' for the default room).
     *
     * @param array<string, string|list<string>> $fields
     */
    public function act(array $fields, ?string $csrf = null, string $room = ''): array
    {
        $r = $this->request('teacher/api.php' . ($room === '' ? '' : '?room=' . $room), $fields + ['csrf' => $csrf ?? $this->csrf()]);
        $r['json'] = json_decode($r['body'], true);
        return $r;
    }
}

/** Settings with a teacher's password, and a server on them. */
final class ClassServer
{
    public const PASSWORD = 'kyoshitsu-2026';

    public readonly Fixture $fixture;
    public readonly TestServer $server;

    /** @param array<string, scalar> $settings */
    public function __construct(array $settings = [], bool $password = true, ?array $spamReplies = null)
    {
        if ($password) {
            $settings += ['teacher_password_hash' => password_hash(self::PASSWORD, PASSWORD_DEFAULT)];
        }
        $this->fixture = new Fixture($settings, $spamReplies);
        $this->server = new TestServer($this->fixture->settingsFile);
    }

    public function client(string $from = '127.0.0.1'): Browserless
    {
        return new Browserless($this->server, $from);
    }

    /** A phone's poll (and send, with $to) from its own PC's address, in a room ('' for the default room). */
    public function poll(string $name, string $from, string $to = '', string $subject = '', string $body = '', string $ack = '',
                         string $room = ''): string
    {
        $r = $this->server->request('webmail/webmail.php' . ($room === '' ? '' : '?room=' . $room),
            ['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => $body, 'ack' => $ack], $from);
        return preg_match('/name="ack" value="([^"]*)"/', $r['body'], $m) ? $m[1] : '';
    }

    public function store(): \Kurivo\Store
    {
        $db = \Kurivo\Store::open($this->fixture->settings());
        \Kurivo\Teacher\Schema::ensure($db);
        return $db;
    }

    /**
     * Everything the database keeps: every row of every table, and for
     * SQLite the bytes of its files (WAL included), where deleted rows linger.
     */
    public function databaseBytes(): string
    {
        $db = $this->store();
        $tables = match ($db->driver) {
            'sqlite' => "SELECT name AS t FROM sqlite_master WHERE type = 'table'",
            'pgsql' => 'SELECT table_name AS t FROM information_schema.tables WHERE table_schema = current_schema()',
            default => 'SELECT table_name AS t FROM information_schema.tables WHERE table_schema = DATABASE()',
        };
        $bytes = '';
        foreach ($db->all($tables) as $row) {
            $name = (string) ($row['t'] ?? $row['T'] ?? $row['TABLE_NAME'] ?? '');
            if (preg_match('/^kurivo_\w+$/', $name)) {
                $bytes .= json_encode($db->all("SELECT * FROM $name"), JSON_UNESCAPED_UNICODE) . "\n";
            }
        }
        self::assertDumped($bytes);
        foreach (glob($this->fixture->dir . '/class.sqlite*') ?: [] as $f) {
            $bytes .= (string) file_get_contents($f);
        }
        return $bytes;
    }

    private static function assertDumped(string $bytes): void
    {
        if (!preg_match('/^\[\{/m', $bytes)) {
            throw new \RuntimeException('the database dump found no rows: the check would prove nothing');
        }
    }

    public function stop(): void
    {
        $this->server->stop();
        $this->fixture->remove();
    }
}
