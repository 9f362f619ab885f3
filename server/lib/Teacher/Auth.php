<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Settings;
use Kurivo\Store;

/**
 * Who may use the teacher's page: the password (kept in the settings only as
 * a password_hash), sessions kept in the database (the cookie holds a random
 * token, the table only its SHA-256), a CSRF token per session, and a delay
 * after repeated wrong passwords from one address.
 */
final class Auth
{
    /** Wrong passwords from one address before tries are slowed down. */
    public const FREE_FAILURES = 3;
    /** The longest wait between tries, in seconds. */
    public const MAX_WAIT = 300;
    public const DEFAULT_SESSION_MINUTES = 480;

    public function __construct(
        private readonly Store $db,
        private readonly Settings $settings,
        private readonly int $now,
        private readonly string $address,
    ) {
    }

    /** The stored hash, or '' when none (or something that is not a hash) is set. */
    public function passwordHash(): string
    {
        $hash = $this->settings->string('teacher_password_hash');
        return ($hash !== '' && password_get_info($hash)['algo'] !== null) ? $hash : '';
    }

    /** True when the settings hold something that is not a password hash (e.g. a password typed in). */
    public function passwordMalformed(): bool
    {
        return $this->settings->string('teacher_password_hash') !== '' && $this->passwordHash() === '';
    }

    /** teacher_addresses: empty for any PC, else the only addresses (comma separated) that may log in. */
    public function addressAllowed(): bool
    {
        $list = trim($this->settings->string('teacher_addresses'));
        if ($list === '') {
            return true;
        }
        $allowed = array_filter(array_map('trim', explode(',', $list)), static fn (string $a): bool => $a !== '');
        return in_array($this->address, $allowed, true);
    }

    /** Seconds this address must still wait before its next try; 0 when it may try now. */
    public function wait(): int
    {
        $row = $this->db->one('SELECT failures, last_failure FROM kurivo_teacher_throttle WHERE address = ?', [$this->address]);
        if ($row === null || (int) $row['failures'] < self::FREE_FAILURES) {
            return 0;
        }
        $delay = self::delayAfter((int) $row['failures']);
        return max(0, (int) $row['last_failure'] + $delay - $this->now);
    }

    public static function delayAfter(int $failures): int
    {
        if ($failures < self::FREE_FAILURES) {
            return 0;
        }
        return min(self::MAX_WAIT, 10 * (2 ** min(10, $failures - self::FREE_FAILURES)));
    }

    /**
     * @return array{result: 'ok'|'wrong'|'wait'|'unset'|'address', token?: string, wait?: int}
     */
    public function login(string $password): array
    {
        $hash = $this->passwordHash();
        if ($hash === '') {
            return ['result' => 'unset'];
        }
        if (!$this->addressAllowed()) {
            return ['result' => 'address'];
        }
        return $this->db->transaction(function () use ($password, $hash): array {
            // One try of an address at a time, whatever the number of workers:
            // the next reads the count this one leaves.
            $this->db->lock('login:' . $this->address);
            $wait = $this->wait();
            if ($wait > 0) {
                // Refused unchecked: guessing on does not get faster by trying more.
                return ['result' => 'wait', 'wait' => $wait];
            }
            if (!password_verify($password, $hash)) {
                $done = $this->db->run(
                    'UPDATE kurivo_teacher_throttle SET failures = failures + 1, last_failure = ? WHERE address = ?',
                    [$this->now, $this->address]
                )->rowCount();
                if ($done === 0) {
                    $this->db->run(
                        'INSERT INTO kurivo_teacher_throttle (address, failures, last_failure) VALUES (?, 1, ?)',
                        [$this->address, $this->now]
                    );
                }
                return ['result' => 'wrong', 'wait' => $this->wait()];
            }
            $this->db->run('DELETE FROM kurivo_teacher_throttle WHERE address = ?', [$this->address]);
            $this->db->run('DELETE FROM kurivo_teacher_sessions WHERE last_seen < ?', [$this->now - $this->lifetime()]);
            $token = bin2hex(random_bytes(32));
            $this->db->run(
                'INSERT INTO kurivo_teacher_sessions (token_hash, csrf, address, created_at, last_seen) VALUES (?, ?, ?, ?, ?)',
                [hash('sha256', $token), bin2hex(random_bytes(32)), $this->address, $this->now, $this->now]
            );
            return ['result' => 'ok', 'token' => $token];
        });
    }

    /**
     * The session of this cookie token, if it is live, was made from this
     * address, and a password is still set (removing it locks everyone out).
     *
     * @return array{csrf: string}|null
     */
    public function session(string $token): ?array
    {
        if ($token === '' || $this->passwordHash() === '' || !$this->addressAllowed()) {
            return null;
        }
        $key = hash('sha256', $token);
        $row = $this->db->one(
            'SELECT csrf, address, last_seen FROM kurivo_teacher_sessions WHERE token_hash = ?', [$key]
        );
        if ($row === null || $row['address'] !== $this->address || (int) $row['last_seen'] < $this->now - $this->lifetime()) {
            return null;
        }
        if ((int) $row['last_seen'] < $this->now - 60) {
            $this->db->run('UPDATE kurivo_teacher_sessions SET last_seen = ? WHERE token_hash = ?', [$this->now, $key]);
        }
        return ['csrf' => (string) $row['csrf']];
    }

    public function logout(string $token): void
    {
        $this->db->run('DELETE FROM kurivo_teacher_sessions WHERE token_hash = ?', [hash('sha256', $token)]);
    }

    public static function csrfMatches(array $session, string $given): bool
    {
        return $given !== '' && hash_equals($session['csrf'], $given);
    }

    private function lifetime(): int
    {
        $minutes = $this->settings->int('teacher_session_minutes');
        return 60 * ($minutes > 0 ? $minutes : self::DEFAULT_SESSION_MINUTES);
    }
}
