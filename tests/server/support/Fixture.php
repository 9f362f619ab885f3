<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * A scratch folder with its own settings file and database. The database is
 * a SQLite file in the folder, or, when KURIVO_TEST_DSN names a database
 * server (tests/server/engines/run starts one), a fresh database on it that
 * remove() drops again.
 */
final class Fixture
{
    public readonly string $dir;
    public readonly string $settingsFile;
    private ?string $database = null;

    /** @param array<string, scalar> $settings */
    public function __construct(array $settings = [], ?array $spamReplies = null)
    {
        $this->dir = sys_get_temp_dir() . '/kurivo-test-' . bin2hex(random_bytes(6));
        mkdir($this->dir, 0700, true);
        if (!isset($settings['dsn']) && (string) getenv('KURIVO_TEST_DSN') !== '') {
            $this->database = 'kurivo_t' . bin2hex(random_bytes(6));
            try {
                self::admin()->exec('CREATE DATABASE ' . $this->database);
            } catch (\PDOException $e) {
                rmdir($this->dir);
                throw $e;
            }
            $settings += ['dsn' => getenv('KURIVO_TEST_DSN') . ';dbname=' . $this->database,
                'db_user' => (string) getenv('KURIVO_TEST_DB_USER'),
                'db_password' => (string) getenv('KURIVO_TEST_DB_PASSWORD')];
        }
        $settings += ['dsn' => 'sqlite:' . $this->dir . '/class.sqlite'];
        if ($spamReplies !== null) {
            file_put_contents($this->dir . '/spam.json', json_encode($spamReplies, JSON_UNESCAPED_UNICODE));
            $settings += ['spam_replies' => $this->dir . '/spam.json'];
        }
        $ini = '';
        foreach ($settings as $k => $v) {
            $ini .= $k . ' = ' . (is_bool($v) ? ($v ? 'On' : 'Off') : '"' . $v . '"') . "\n";
        }
        $this->settingsFile = $this->dir . '/settings.ini';
        file_put_contents($this->settingsFile, $ini);
    }

    public function settings(): \Kurivo\Settings
    {
        return \Kurivo\Settings::load($this->settingsFile);
    }

    /** A connection to the test's database server itself, for making and dropping databases. */
    private static function admin(): \PDO
    {
        $dsn = (string) getenv('KURIVO_TEST_DSN');
        $user = (string) getenv('KURIVO_TEST_DB_USER');
        $pass = (string) getenv('KURIVO_TEST_DB_PASSWORD');
        return new \PDO(str_starts_with($dsn, 'pgsql:') ? $dsn . ';dbname=postgres' : $dsn,
            $user === '' ? null : $user, $pass === '' ? null : $pass, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
    }

    public function remove(): void
    {
        if ($this->database !== null) {
            // FORCE: a web server's worker may still hold a connection to it.
            $pg = str_starts_with((string) getenv('KURIVO_TEST_DSN'), 'pgsql:');
            self::admin()->exec('DROP DATABASE IF EXISTS ' . $this->database . ($pg ? ' WITH (FORCE)' : ''));
            $this->database = null;
        }
        foreach (glob($this->dir . '/*') ?: [] as $f) {
            unlink($f);
        }
        rmdir($this->dir);
    }
}
