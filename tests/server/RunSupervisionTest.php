<?php
declare(strict_types=1);

namespace Kurivo\Tests;

use PHPUnit\Framework\TestCase;

/**
 * `run` keeps its server whole: a worker that dies is replaced by starting
 * the group again, the workers end with `run` however it ends (SIGKILL
 * included), and a stop asked for ends with 0 (systemd: not failed).
 */
final class RunSupervisionTest extends TestCase
{
    private Fixture $fx;
    /** @var resource|null */
    private $proc = null;
    private int $run = 0;
    private int $port = 0;
    private string $log = '';
    /** @var list<int> every process seen in the server, for the clean-up */
    private array $seen = [];

    protected function setUp(): void
    {
        $this->fx = new Fixture();
        $s = stream_socket_server('tcp://127.0.0.1:0');
        $name = (string) stream_socket_get_name($s, false);
        $this->port = (int) substr($name, strrpos($name, ':') + 1);
        fclose($s);
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $this->fx->settingsFile;
        $env['PHP_CLI_SERVER_WORKERS'] = '3';
        unset($env['INVOCATION_ID']);
        $this->log = $this->fx->dir . '/run.log';
        // A socket read gives up after default_socket_timeout: a short one
        // shows in seconds whether a quiet watcher takes that for the end.
        $this->proc = proc_open([PHP_BINARY, '-d', 'default_socket_timeout=1', dirname(__DIR__, 2) . '/server/run',
            (string) $this->port, '127.0.0.1'],
            [0 => ['file', '/dev/null', 'r'], 1 => ['file', $this->log, 'a'], 2 => ['file', $this->log, 'a']], $pipes, null, $env);
        $this->run = proc_get_status($this->proc)['pid'];
        $this->assertTrue($this->answers(), (string) @file_get_contents($this->log));
        $this->assertTrue($this->until(fn (): bool => count($this->workers()) === 3), 'three workers');
    }

    protected function tearDown(): void
    {
        foreach (array_merge($this->seen, self::below($this->run)) as $p) {
            @posix_kill($p, SIGKILL);
        }
        if ($this->proc !== null) {
            proc_close($this->proc);
        }
        $this->fx->remove();
    }

    public function testADeadWorkerIsReplaced(): void
    {
        $before = $this->workers();
        // run looks at its workers every tenth of a second until it has seen
        // them all: a kill sooner than that is a worker that never started.
        // (It used to look every half second, and took such a kill for a
        // slow start for ten seconds.)
        usleep(300000);
        posix_kill($before[0], SIGKILL);
        $this->assertTrue($this->until(function () use ($before): bool {
            $now = $this->workers();
            return count($now) === 3 && array_intersect($now, $before) === [];
        }), 'a whole new set of three workers: ' . @file_get_contents($this->log));
        $this->assertTrue($this->answers());
        $this->assertStringContainsString('ワーカーが 3 個から 2 個に減りました。', (string) file_get_contents($this->log));
        $this->assertTrue(proc_get_status($this->proc)['running'], 'run goes on');
    }

    public function testKillingRunEndsItsWorkersAndFreesThePort(): void
    {
        $group = self::below($this->run);
        $this->assertGreaterThanOrEqual(5, count($group), 'run, the server, three workers and the watcher');
        posix_kill($this->run, SIGKILL);
        $this->assertTrue($this->until(fn (): bool => array_filter($group, self::running(...)) === []),
            'left: ' . implode(' ', array_filter($group, self::running(...))));
        $free = @stream_socket_server("tcp://127.0.0.1:{$this->port}");
        $this->assertNotFalse($free, 'the port is free again');
        fclose($free);
    }

    public function testAQuietServerIsLeftAlone(): void
    {
        $workers = $this->workers();
        sleep(3);
        $this->assertSame($workers, $this->workers(), 'the same workers: ' . @file_get_contents($this->log));
        $this->assertStringNotContainsString('起動し直します', (string) file_get_contents($this->log));
        $this->assertTrue($this->answers());
    }

    public function testAStopAskedForEndsWithZero(): void
    {
        posix_kill($this->run, SIGTERM);
        $status = proc_get_status($this->proc);
        for ($i = 0; $i < 100 && $status['running']; $i++) {
            usleep(50000);
            $status = proc_get_status($this->proc);
        }
        $this->assertFalse($status['running']);
        $this->assertSame(0, $status['exitcode']);
    }

    /** @return list<int> the server's workers: the children of run's child that serve */
    private function workers(): array
    {
        $all = self::below($this->run);
        $this->seen = array_values(array_unique(array_merge($this->seen, $all)));
        $server = array_values(array_filter($all, fn (int $p): bool => self::parent($p) === $this->run
            && str_contains((string) @file_get_contents("/proc/$p/cmdline"), "-S\0")));
        return $server === [] ? [] : array_values(array_filter($all, fn (int $p): bool => self::parent($p) === $server[0]));
    }

    private function answers(): bool
    {
        return $this->until(fn (): bool => @file_get_contents("http://127.0.0.1:{$this->port}/webmail/webmail.php") !== false);
    }

    /** Polls for at most 10 s. */
    private function until(callable $ok): bool
    {
        for ($i = 0; $i < 100; $i++) {
            if ($ok()) {
                return true;
            }
            usleep(100000);
        }
        return false;
    }

    /** @return list<int> $pid and every live process below it */
    private static function below(int $pid): array
    {
        $all = [$pid];
        for ($i = 0; $i < count($all); $i++) {
            foreach (glob('/proc/[0-9]*/stat') ?: [] as $stat) {
                $p = (int) basename(dirname($stat));
                if (self::parent($p) === $all[$i] && !in_array($p, $all, true)) {
                    $all[] = $p;
                }
            }
        }
        return array_values(array_filter($all, self::running(...)));
    }

    private static function parent(int $pid): int
    {
        $fields = explode(' ', (string) preg_replace('/^.*\) /s', '', (string) @file_get_contents("/proc/$pid/stat")));
        return (int) ($fields[1] ?? 0);
    }

    private static function running(int $pid): bool
    {
        $stat = @file_get_contents("/proc/$pid/stat");
        // A zombie has stopped; only its parent has yet to read its status.
        return $stat !== false && preg_replace('/^.*\) /s', '', $stat)[0] !== 'Z';
    }
}
