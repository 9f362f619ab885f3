<?php
declare(strict_types=1);

use PHPUnit\Framework\TestCase;

/**
 * The tests' own server goes with the test run that started it, also when
 * the run dies before its tearDown (a fatal error, exit(), an exception
 * nobody catches): nothing is left serving on the port.
 */
final class TestServerTest extends TestCase
{
    /** @return array<string, array{string}> */
    public static function endings(): array
    {
        return [
            'a fatal error' => ['ini_set("memory_limit", "32M"); $x = str_repeat("x", 1 << 30);'],
            'exit()' => ['exit(3);'],
            'an exception nobody catches' => ['throw new RuntimeException("a failed test");'],
        ];
    }

    /** @dataProvider endings */
    public function testTheServerEndsWithTheRunThatStartedIt(string $ending): void
    {
        $script = tempnam(sys_get_temp_dir(), 'kurivo-ending-');
        file_put_contents($script, '<?php require ' . var_export(__DIR__ . '/bootstrap.php', true) . ';'
            . '$fx = new Kurivo\Tests\Fixture(); $s = new Kurivo\Tests\TestServer($fx->settingsFile);'
            . 'register_shutdown_function([$fx, "remove"]);'
            . 'echo $s->port, "\n"; ' . $ending);
        try {
            // On SQLite (a database of the engines' server would outlive the run); the web server as for the suite.
            exec('KURIVO_TEST_DSN= ' . escapeshellarg(PHP_BINARY) . ' ' . escapeshellarg($script) . ' 2>/dev/null', $out, $status);
        } finally {
            unlink($script);
        }
        $this->assertNotSame(0, $status, 'the run was meant to fail');
        $port = (int) ($out[0] ?? 0);
        $this->assertGreaterThan(0, $port, implode("\n", $out));
        $s = @stream_socket_client('tcp://127.0.0.1:' . $port, $errno, $errstr, 1.0);
        if ($s !== false) {
            fclose($s);
        }
        $this->assertFalse($s, "a server still answers on port $port after its run ended");
    }
}
