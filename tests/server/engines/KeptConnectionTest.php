<?php
declare(strict_types=1);

use Kurivo\Settings;
use Kurivo\Store;
use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/**
 * A web server's PHP keeps its database connection from one request to the
 * next. Two ways that could go wrong, each tried on PHP's built-in server in
 * one process, so that the next request meets the kept connection: a request
 * that dies inside a transaction must not leave the database locked (its
 * rows, or on MariaDB a named lock, which belongs to the connection), and a
 * SQLite file put in place of the old one must be the one written to.
 */
final class KeptConnectionTest extends TestCase
{
    private Fixture $fx;
    private string $docroot;
    /** @var resource */
    private $server;
    private int $port;

    protected function setUp(): void
    {
        $this->fx = new Fixture(['bind_sender' => false, 'sqlite_busy_timeout_ms' => 300]);
        $lib = dirname(__DIR__, 3) . '/server/lib';
        $this->docroot = $this->fx->dir . '-www';
        mkdir($this->docroot);
        symlink(dirname(__DIR__, 3) . '/server/public/webmail', $this->docroot . '/webmail');
        // A request that ends (exit, a fatal error, a time limit) inside its transaction.
        file_put_contents($this->docroot . '/dies.php', '<?php
            require ' . var_export($lib . '/bootstrap.php', true) . ';
            $db = Kurivo\Store::open(Kurivo\Settings::load());
            $db->transaction(function () use ($db): void {
                $db->lock("names:1");
                $db->run("UPDATE kurivo_lessons SET last_seen = last_seen + 1");
                echo "inside\n";
                exit;
            });');
        $this->port = Kurivo\Tests\TestServer::freePort();
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $this->fx->settingsFile;
        unset($env['PHP_CLI_SERVER_WORKERS']);
        $log = $this->fx->dir . '/server.log';
        $proc = proc_open([PHP_BINARY, '-S', '127.0.0.1:' . $this->port, '-t', $this->docroot],
            [0 => ['file', '/dev/null', 'r'], 1 => ['file', $log, 'a'], 2 => ['file', $log, 'a']], $pipes, null, $env);
        $this->assertNotFalse($proc);
        $this->server = $proc;
        for ($i = 0; $i < 100 && !($s = @stream_socket_client('tcp://127.0.0.1:' . $this->port)); $i++) {
            usleep(50000);
        }
        $this->assertNotFalse($s, 'php -S did not start');
        // The first poll makes the database file; the second opens it as a
        // file that is there, and the server keeps that connection.
        $this->assertStringContainsString('PC1#c#', $this->poll('PC1'));
        $this->assertStringContainsString('PC1#c#', $this->poll('PC1'));
    }

    protected function tearDown(): void
    {
        if (isset($this->server)) {
            proc_terminate($this->server);
            proc_close($this->server);
        }
        if (isset($this->fx)) {
            foreach (['webmail', 'dies.php'] as $f) {
                @unlink($this->docroot . '/' . $f);
            }
            @rmdir($this->docroot);
            $this->fx->remove();
        }
    }

    private function get(string $path, ?string $form = null): string
    {
        $http = ['ignore_errors' => true, 'timeout' => 10];
        if ($form !== null) {
            $http += ['method' => 'POST', 'header' => "Content-Type: application/x-www-form-urlencoded\r\n", 'content' => $form];
        }
        $body = file_get_contents("http://127.0.0.1:{$this->port}/$path", false, stream_context_create(['http' => $http]));
        $this->assertStringContainsString(' 200 ', $http_response_header[0] ?? '', (string) $body);
        return (string) $body;
    }

    private function poll(string $name): string
    {
        return $this->get('webmail/webmail.php', "from=$name&to=&subject=&body=&ack=");
    }

    private function settings(): Settings
    {
        return Settings::load($this->fx->settingsFile);
    }

    public function testARequestThatDiesInItsTransactionLeavesNoLock(): void
    {
        $mine = Store::open($this->settings());
        $seen = $mine->all('SELECT last_seen FROM kurivo_lessons');
        $this->assertSame("inside\n", $this->get('dies.php'));
        // Another connection takes the lock and writes at once (SQLite: within
        // the busy timeout of 300 ms; MariaDB: GET_LOCK gives up after 10 s),
        // and the dead request's change was rolled back ...
        $mine->transaction(function () use ($mine): void {
            $mine->lock('names:1');
            $mine->run('UPDATE kurivo_lessons SET last_seen = last_seen');
        });
        $this->assertSame($seen, $mine->all('SELECT last_seen FROM kurivo_lessons'));
        // ... and the server's next request writes too, on the connection it kept: a new name.
        $this->assertStringContainsString('PC2#c#', $this->poll('PC2'));
        $this->assertSame(['PC1', 'PC2'], array_column($mine->all('SELECT name FROM kurivo_phones ORDER BY name'), 'name'));
    }

    public function testADatabaseFilePutInPlaceOfTheOldOneIsTheOneWritten(): void
    {
        if (!str_starts_with($this->settings()->dsn(), 'sqlite:')) {
            $this->markTestSkipped('a database file: SQLite only');
        }
        $file = $this->fx->dir . '/class.sqlite';
        foreach (['', '-wal', '-shm'] as $suffix) {
            @unlink($file . $suffix);
        }
        // A fresh database at the same path (an administrator starting anew).
        Store::open($this->settings());
        $answer = $this->poll('PC7');
        $this->assertStringContainsString('PC7#c#', $answer);
        $this->assertStringNotContainsString('PC1#c#', $answer, 'the answer came from the removed file');
        $names = Store::open($this->settings())->all('SELECT name FROM kurivo_phones');
        $this->assertSame(['PC7'], array_column($names, 'name'));
    }
}
