<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Failure;
use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * A database that fails under the teacher's pages and the webmail: each
 * says in Japanese what failed and what to do, never a blank page or the
 * exception's text; a send that could not be stored is not answered as
 * sent; once the database is back, the teacher's page works without a new
 * log-in.
 */
final class FailureTest extends TestCase
{
    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /** @return array<string, array{string, string}> how the database fails, and what the page says */
    public static function failures(): array
    {
        return [
            'the SQLite file cannot be opened' => ['sqlite', 'データベースにつながりません。'],
            'the database server does not answer' => ['pgsql', 'データベースにつながりません。'],
            'the settings file is gone' => ['settings', 'サーバーの設定ファイルが読めません。'],
        ];
    }

    /** Breaks the server's settings the way $how says; returns what puts them back. */
    private function break(string $how): \Closure
    {
        $file = $this->class->fixture->settingsFile;
        $good = (string) file_get_contents($file);
        if ($how === 'settings') {
            rename($file, "$file.away");
            return static fn () => rename("$file.away", $file);
        }
        $dsn = $how === 'sqlite' ? 'sqlite:/proc/kurivo-no-such-folder/class.sqlite'
            : 'pgsql:host=127.0.0.1;port=' . TestServer::freePort() . ';dbname=kurivo;connect_timeout=2';
        file_put_contents($file, preg_replace('/^dsn = .*$/m', 'dsn = "' . $dsn . '"', $good));
        return static fn () => file_put_contents($file, $good);
    }

    /**
     * @dataProvider failures
     */
    public function testEveryPageSaysWhatFailedAndWorksAgainWithoutANewLogIn(string $how, string $what): void
    {
        if ($how === 'pgsql' && !extension_loaded('pdo_pgsql')) {
            $this->markTestSkipped('needs pdo_pgsql');
        }
        $this->class = new ClassServer();
        $this->class->poll('PC3', '127.0.0.3');
        $teacher = $this->class->client();
        $teacher->logIn(ClassServer::PASSWORD);
        $csrf = $teacher->csrf();
        $this->assertNotSame('', $csrf);

        $restore = $this->break($how);
        try {
            $page = $teacher->request('teacher/index.php');
            $api = $teacher->request('teacher/api.php');
            $act = $teacher->request('teacher/api.php', ['action' => 'pause', 'on' => '1', 'csrf' => $csrf]);
            $csv = $teacher->request('teacher/export.php?what=mails');
            $summary = $teacher->request('teacher/summary.php');
            $seats = $teacher->request('teacher/seats.php?to=3');
            $send = $this->class->server->request('webmail/webmail.php',
                ['from' => 'PC2', 'to' => 'PC3', 'subject' => '届かないはず', 'body' => '本文', 'ack' => ''], '127.0.0.2');
        } finally {
            $restore();
        }
        foreach (['page' => $page, 'summary' => $summary, 'seat sheet' => $seats] as $which => $r) {
            $this->assertSame(503, $r['status'], $which);
            $this->assertStringContainsString('<p class="bad" role="alert" id="failure">' . $what . '</p>', $r['body'], $which);
            $this->assertStringContainsString('ログインし直す必要はありません', $r['body'], $which);
        }
        foreach (['api' => $api, 'action' => $act] as $which => $r) {
            $this->assertSame(503, $r['status'], $which);
            $json = json_decode($r['body'], true);
            $this->assertFalse($json['ok'], $which);
            $this->assertStringStartsWith($what, $json['error'], $which);
        }
        $this->assertSame(503, $csv['status']);
        $this->assertStringStartsWith($what, $csv['body']);
        $this->assertFalse((bool) preg_grep('/^Content-Disposition/i', $csv['headers']), 'no file for a failure');
        foreach ([$page, $api, $act, $csv, $summary, $send] as $r) {
            $this->assertDoesNotMatchRegularExpression('~SQLSTATE|PDO|Exception|Stack trace|/lib/|\.php:\d|\.php on line~', $r['body']);
        }

        // The send: not stored, and said so to the sender at once.
        $this->assertStringContainsString('メールは送っていません', $send['body']);
        $dom = new \DOMDocument();
        @$dom->loadHTML($send['body']);
        $parsed = PhoneParse::parse((new \DOMXPath($dom))->query('//body/span[@id="mailtext"]')->item(0)->textContent);
        $this->assertSame(['kurivo-server'], array_column($parsed['mails'], 'sender'));
        $this->assertStringContainsString('届かないはず', $parsed['mails'][0]['subject']);
        $this->assertStringContainsString($what, $parsed['mails'][0]['body']);

        // Back: the same session works, the pause was not set, the mail was never stored.
        $api = $teacher->request('teacher/api.php');
        $this->assertSame(200, $api['status'], $api['body']);
        $state = json_decode($api['body'], true);
        $this->assertFalse($state['paused']);
        $this->assertSame([], array_column($state['mails'], 'subject'));
        $this->assertSame(200, $teacher->request('teacher/index.php')['status']);
    }

    /** @return array<string, array{\Closure(): \PDOException, string}> real failures of the engines, as caught */
    public static function exceptions(): array
    {
        $sqlite = static function (int $flags, string $sql, ?string $file = null): \PDOException {
            $file ??= tempnam(sys_get_temp_dir(), 'kurivo-failure');
            (new \PDO("sqlite:$file"))->exec('CREATE TABLE IF NOT EXISTS t (x)');
            try {
                $pdo = new \PDO("sqlite:$file", null, null,
                    [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION, \PDO::SQLITE_ATTR_OPEN_FLAGS => $flags]);
                $pdo->exec($sql);
            } catch (\PDOException $e) {
                return $e;
            } finally {
                @unlink($file);
            }
            throw new \LogicException('no failure');
        };
        return [
            'a read-only SQLite file' => [static fn () => $sqlite(\PDO::SQLITE_OPEN_READONLY, 'INSERT INTO t VALUES (1)'),
                'データベースに書きこめません（読み取り専用になっています）。'],
            'a missing SQLite file opened without creating it' => [static function (): \PDOException {
                try {
                    new \PDO('sqlite:/nonexistent-kurivo/x.sqlite', null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
                } catch (\PDOException $e) {
                    return $e;
                }
                throw new \LogicException('no failure');
            }, 'データベースにつながりません。'],
            'the settings file' => [static fn () => new \RuntimeException('cannot read the settings file /x/settings.ini'),
                'サーバーの設定ファイルが読めません。'],
            'a fault of the code' => [static fn () => new \TypeError('x'), 'サーバーの中でエラーが起きました。'],
        ];
    }

    /** @dataProvider exceptions */
    public function testEachFailureIsNamed(\Closure $make, string $what): void
    {
        $e = $make();
        [$said, $todo] = Failure::describe($e);
        $this->assertSame($what, $said);
        $this->assertNotSame('', $todo);
        $this->assertSame($e instanceof \TypeError ? 500 : 503, Failure::status($e));
    }
}
