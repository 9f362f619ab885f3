<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Tests\Fixture;
use PHPUnit\Framework\TestCase;

/** tools/teacher-password.php: writes only the hash, keeps the rest of the settings, ends the sessions. */
final class PasswordToolTest extends TestCase
{
    /** @return array{int, string} exit code and standard error */
    private static function tool(string $settingsFile, string $input): array
    {
        $env = getenv();
        $env['KURIVO_SETTINGS'] = $settingsFile;
        $p = proc_open([PHP_BINARY, dirname(__DIR__, 2) . '/server/tools/teacher-password.php', '--stdin'],
            [0 => ['pipe', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, null, $env);
        fwrite($pipes[0], $input);
        fclose($pipes[0]);
        stream_get_contents($pipes[1]);
        $err = (string) stream_get_contents($pipes[2]);
        return [proc_close($p), $err];
    }

    /** @return array<string, array{bool}> */
    public static function settingsFiles(): array
    {
        return ['the shipped settings file' => [true], 'a file without the key' => [false]];
    }

    /**
     * The shipped file names a local settings file beside it: the hash goes
     * there (made at the first password) and the shipped file stays as it
     * was, so that an upgrade never meets a changed copy. A file that names
     * none takes the hash itself.
     *
     * @dataProvider settingsFiles
     */
    public function testTheHashReplacesTheOldOneAndNothingElseChanges(bool $shipped): void
    {
        $f = new Fixture(['bind_sender' => false]);
        try {
            if ($shipped) {
                // The shipped file, with the test's database named after it (a later key wins).
                $text = (string) file_get_contents(dirname(__DIR__, 2) . '/server/config/settings.ini');
                file_put_contents($f->settingsFile, $text . "\n" . file_get_contents($f->settingsFile));
            }
            $target = $shipped ? $f->dir . '/local.ini' : $f->settingsFile;
            $settingsText = (string) file_get_contents($f->settingsFile);
            $before = parse_ini_file($f->settingsFile, false, INI_SCANNER_TYPED);
            $db = \Kurivo\Store::open($f->settings());
            \Kurivo\Teacher\Schema::ensure($db);
            $db->run("INSERT INTO kurivo_teacher_sessions (token_hash, csrf, address, created_at, last_seen) VALUES ('x', 'y', 'z', 1, 1)");

            chmod($f->settingsFile, 0640);
            foreach (['first password', 'second $1 \\ pass'] as $pw) {
                [$code, $err] = self::tool($f->settingsFile, $pw . "\n");
                self::assertSame(0, $code, $err);
                $after = parse_ini_file($target, false, INI_SCANNER_TYPED);
                self::assertTrue(password_verify($pw, $after['teacher_password_hash']), 'the stored hash is of the password');
                self::assertTrue(password_verify($pw, $f->settings()->string('teacher_password_hash')), 'the server reads it');
                self::assertStringNotContainsString($pw, (string) file_get_contents($target));
                clearstatcache();
                self::assertSame(0640, fileperms($target) & 0777);
                self::assertSame(1, substr_count((string) file_get_contents($target), 'teacher_password_hash'));
                if ($shipped) {
                    self::assertSame($settingsText, (string) file_get_contents($f->settingsFile), 'the shipped file is untouched');
                    self::assertSame(['teacher_password_hash'], array_keys($after), 'the local file holds the hash only');
                } else {
                    unset($after['teacher_password_hash'], $before['teacher_password_hash']);
                    self::assertSame($before, $after, 'the other settings stay as they were');
                }
            }
            self::assertNull($db->one('SELECT token_hash FROM kurivo_teacher_sessions'), 'sessions of the old password end');
        } finally {
            $f->remove();
        }
    }

    public function testAShortPasswordIsRefusedAndTheFileStays(): void
    {
        $f = new Fixture();
        try {
            $before = (string) file_get_contents($f->settingsFile);
            [$code, $err] = self::tool($f->settingsFile, "short\n");
            self::assertSame(1, $code);
            self::assertStringContainsString('8文字以上', $err);
            self::assertSame($before, (string) file_get_contents($f->settingsFile));
        } finally {
            $f->remove();
        }
    }
}
