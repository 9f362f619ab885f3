<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * The server's settings file (config/settings.ini, or the file named by the
 * environment variable KURIVO_SETTINGS), merged over built-in defaults, and
 * under it the local settings file its `local_settings` names, when there is
 * one. The shipped file holds defaults only, so that a new version can change
 * them without touching what the school or the password tool set locally.
 */
final class Settings
{
    public const DEFAULTS = [
        'dsn' => 'sqlite:data/kurivo.sqlite',
        'db_user' => '',
        'db_password' => '',
        'sqlite_busy_timeout_ms' => 5000,
        'bind_sender' => true,
        'lesson_idle_minutes' => 60,
        'mails_per_answer' => 20,
        'max_name_length' => 15,
        'max_subject_length' => 100,
        'max_body_length' => 2000,
        'max_waiting_mails' => 200,
        'max_sends_per_minute' => 30,
        'max_name_notices' => 10,
        'max_rooms_per_pc' => 3,
        'max_names_per_pc' => 40,
        'timezone' => '',
        'spam_replies' => 'config/spam_replies.json',
        'teacher_senders' => '先生',
        'local_settings' => '',
        'port' => 8080,
        'log_requests' => false,
        'teacher_name_words' => 'せんせ,センセ,担任,たんにん,校長,こうちょう,教頭,きょうとう,教師,sensei,teacher',
    ];

    /** @param array<string, mixed> $values */
    private function __construct(private array $values, public readonly string $root)
    {
    }

    public static function load(?string $file = null): self
    {
        $root = dirname(__DIR__);
        $env = getenv('KURIVO_SETTINGS');
        $file ??= ($env !== false && $env !== '') ? $env : $root . '/config/settings.ini';
        $ini = self::read($file);
        $local = self::localFile($ini, dirname($file));
        if ($local !== '' && is_file($local)) {
            $over = self::read($local);
            unset($over['local_settings']);
            $ini = array_merge($ini, $over);
        }
        return self::fromArray($ini, $root);
    }

    /**
     * The local settings file named by a settings file's values (absolute, or
     * from that file's folder $dir, so that a copy of the file names a local
     * file beside the copy); '' when it names none.
     *
     * @param array<string, mixed> $ini
     */
    public static function localFile(array $ini, string $dir): string
    {
        $name = (string) ($ini['local_settings'] ?? '');
        return $name === '' ? '' : self::fromArray([], $dir)->absolute($name);
    }

    /** @return array<string, mixed> */
    private static function read(string $file): array
    {
        $ini = @parse_ini_file($file, false, INI_SCANNER_TYPED);
        if ($ini === false) {
            throw new \RuntimeException("cannot read the settings file $file");
        }
        return $ini;
    }

    /** @param array<string, mixed> $values */
    public static function fromArray(array $values, ?string $root = null): self
    {
        return new self(array_merge(self::DEFAULTS, $values), $root ?? dirname(__DIR__));
    }

    public function string(string $key): string
    {
        $v = $this->values[$key] ?? '';
        return is_bool($v) ? ($v ? '1' : '') : (string) $v;
    }

    public function int(string $key): int
    {
        return (int) ($this->values[$key] ?? 0);
    }

    public function bool(string $key): bool
    {
        $v = $this->values[$key] ?? false;
        if (is_string($v)) {
            return filter_var($v, FILTER_VALIDATE_BOOLEAN);
        }
        return (bool) $v;
    }

    /** A path from the settings, made absolute against the server folder. */
    public function path(string $key): string
    {
        return $this->absolute($this->string($key));
    }

    public function absolute(string $p): string
    {
        if ($p === '' || $p[0] === '/' || $p[0] === '\\' || preg_match('~^[A-Za-z]:[\\\\/]~', $p)) {
            return $p;
        }
        return $this->root . '/' . $p;
    }

    /** The DSN, with a relative SQLite file name taken from the server folder. */
    public function dsn(): string
    {
        $dsn = $this->string('dsn');
        if (str_starts_with($dsn, 'sqlite:')) {
            $file = substr($dsn, 7);
            if ($file !== ':memory:' && $file !== '') {
                return 'sqlite:' . $this->absolute($file);
            }
        }
        return $dsn;
    }

    public function timezone(): \DateTimeZone
    {
        $tz = $this->string('timezone');
        if ($tz === '') {
            $tz = ini_get('date.timezone') ?: (getenv('TZ') ?: self::systemZone());
        }
        try {
            return new \DateTimeZone($tz);
        } catch (\Exception) {
            return new \DateTimeZone('UTC');
        }
    }

    private static function systemZone(): string
    {
        if (is_file('/etc/timezone')) {
            $z = trim((string) file_get_contents('/etc/timezone'));
            if ($z !== '') {
                return $z;
            }
        }
        $link = @readlink('/etc/localtime');
        if ($link !== false && preg_match('~zoneinfo/(.+)$~', $link, $m)) {
            return $m[1];
        }
        return date_default_timezone_get();
    }
}
