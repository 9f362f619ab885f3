<?php
declare(strict_types=1);

namespace Kurivo;

use PDO;
use PDOException;

/**
 * The database behind the webmail page: a PDO connection from the settings'
 * DSN, the schema (created on first use) and one transaction per request.
 */
final class Store
{
    public readonly string $driver;

    /**
     * Which database this is, for what the web server keeps between requests
     * about it (Lessons::names): another database, or a SQLite file put in
     * place of the old one, never finds another's.
     */
    public readonly string $cacheKey;

    private function __construct(public readonly PDO $pdo, string $cacheKey = '')
    {
        $this->driver = (string) $pdo->getAttribute(PDO::ATTR_DRIVER_NAME);
        $this->cacheKey = substr(hash('sha256', $cacheKey), 0, 24);
    }

    public static function open(Settings $settings): self
    {
        $dsn = $settings->dsn();
        if (str_starts_with($dsn, 'sqlite:')) {
            $dir = dirname(substr($dsn, 7));
            if (!is_dir($dir)) {
                @mkdir($dir, 0770, true);
            }
        }
        $user = $settings->string('db_user');
        $pass = $settings->string('db_password');
        $options = [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
            PDO::ATTR_EMULATE_PREPARES => false,
            PDO::ATTR_STRINGIFY_FETCHES => false,
        ];
        if (str_starts_with($dsn, 'pgsql:')) {
            // A new PostgreSQL connection is a new server process (some
            // milliseconds, more than a whole poll): each PHP worker keeps its
            // own. PDO rolls back what a request left open. Statements go with
            // their parameters in one round trip (bound by the server, not
            // pasted in), instead of a prepare, an execute and a deallocate.
            $options[PDO::ATTR_PERSISTENT] = true;
            $options[PDO::PGSQL_ATTR_DISABLE_PREPARES] = true;
        } elseif (str_starts_with($dsn, 'mysql:') && PHP_SAPI !== 'cli') {
            // MariaDB too: a new connection (its handshake, a server thread,
            // the session's settings) costs a quiet poll's time again. PDO
            // pings a kept one before handing it out and rolls back what a
            // request left open; named locks are released at the request's
            // end below. (The command line runs one request: nothing kept.)
            $options[PDO::ATTR_PERSISTENT] = true;
        } elseif (str_starts_with($dsn, 'sqlite:') && PHP_SAPI !== 'cli'
            && ($inode = @fileinode(substr($dsn, 7))) !== false) {
            // SQLite too: opening the file costs more than a quiet poll (its
            // WAL index and schema are read anew). The key names the file's
            // inode, so that a database file put in place of the old one is
            // opened afresh. (The command line runs one request: nothing kept.)
            $options[PDO::ATTR_PERSISTENT] = 'inode ' . $inode;
        }
        $pdo = new PDO($dsn, $user === '' ? null : $user, $pass === '' ? null : $pass, $options);
        if (str_starts_with($dsn, 'pgsql:')) {
            try {
                return self::prepared($pdo, $dsn, $user, $settings, $options);
            } catch (PDOException $e) {
                // A kept connection to a database server that has gone (stopped,
                // or a standby promoted in its place) fails its first statement;
                // PDO then sees it broken and connects anew, through the hosts
                // of the DSN, so that this request is answered, not just the next.
                $pdo = new PDO($dsn, $user === '' ? null : $user, $pass === '' ? null : $pass, $options);
            }
        }
        return self::prepared($pdo, $dsn, $user, $settings, $options);
    }

    /** @param array<int, mixed> $options */
    private static function prepared(PDO $pdo, string $dsn, string $user, Settings $settings, array $options = []): self
    {
        $inode = str_starts_with($dsn, 'sqlite:') ? @fileinode(substr($dsn, 7)) : false;
        $store = new self($pdo, $dsn . "\n" . $user . "\n" . ($inode === false ? '' : $inode));
        if ($store->driver === 'sqlite') {
            if (isset($options[PDO::ATTR_PERSISTENT])) {
                // PDO does not see BEGIN IMMEDIATE: a request that dies inside
                // a transaction must not leave the kept connection holding the lock.
                register_shutdown_function(static function () use ($pdo): void {
                    try {
                        $pdo->exec('ROLLBACK');
                    } catch (PDOException) {
                        // nothing was open
                    }
                });
            }
            $pdo->exec('PRAGMA busy_timeout = ' . max(0, $settings->int('sqlite_busy_timeout_ms')));
            $store->walMode($settings->int('sqlite_busy_timeout_ms'));
            $pdo->exec('PRAGMA synchronous = NORMAL');
        } elseif ($store->driver === 'mysql') {
            // As PostgreSQL does by default: each statement sees what others
            // committed before it, so a read after lock() sees the winner's rows.
            $pdo->exec('SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED');
            if (isset($options[PDO::ATTR_PERSISTENT])) {
                // A named lock belongs to the connection, which outlives a request
                // that dies inside its transaction (exit, a fatal error, a time
                // limit): it would hold the lock against every other worker.
                register_shutdown_function(static function () use ($store): void {
                    $store->releaseLocks();
                });
            }
        }
        $store->ensureSchema();
        return $store;
    }

    /**
     * Switching to WAL needs the file to itself and does not wait for a busy
     * one, so the first requests of a new file, arriving together, retry.
     */
    private function walMode(int $waitMs): void
    {
        $until = microtime(true) + max(0, $waitMs) / 1000;
        for (;;) {
            try {
                if (strtolower((string) $this->pdo->query('PRAGMA journal_mode')->fetchColumn()) !== 'wal') {
                    // A memory database answers with its own mode, which is fine too.
                    $this->pdo->query('PRAGMA journal_mode = WAL')->fetchAll();
                }
                return;
            } catch (PDOException $e) {
                if (microtime(true) > $until) {
                    throw $e;
                }
            }
            usleep(10000);
        }
    }

    /**
     * Runs $work in one transaction. SQLite takes the write lock at the start
     * (BEGIN IMMEDIATE), so that two requests never both read and then fail to
     * upgrade; other databases retry a request that lost a race on a key.
     *
     * @template T
     * @param callable(): T $work
     * @return T
     */
    public function transaction(callable $work): mixed
    {
        for ($attempt = 1; ; $attempt++) {
            try {
                if ($this->driver === 'sqlite') {
                    $this->pdo->exec('BEGIN IMMEDIATE');
                } else {
                    $this->pdo->beginTransaction();
                }
                $result = $work();
                if ($this->driver === 'sqlite') {
                    $this->pdo->exec('COMMIT');
                } else {
                    $this->pdo->commit();
                }
                $this->releaseLocks();
                return $result;
            } catch (\Throwable $e) {
                $this->rollBack();
                $this->releaseLocks();
                // 23: lost a race on a key; 40: deadlock or serialisation failure,
                // which MariaDB reports under load even for short transactions.
                $retry = $e instanceof PDOException && $attempt < 6
                    && in_array(substr((string) $e->getCode(), 0, 2), ['23', '40'], true);
                if (!$retry) {
                    throw $e;
                }
                usleep(random_int(1000, 5000) * $attempt); // so the two do not meet again at once
            }
        }
    }

    /**
     * Inside transaction(): waits until no other transaction holds the lock
     * $name, and holds it until this one ends. For a check-then-insert that a
     * key cannot guard (two requests both starting a new lesson). SQLite needs
     * none: BEGIN IMMEDIATE already lets one writer in at a time.
     */
    public function lock(string $name): void
    {
        if ($this->driver === 'pgsql') {
            $this->run('SELECT pg_advisory_xact_lock(?)', [self::lockKey($name)]);
        } elseif ($this->driver === 'mysql') {
            // A named lock belongs to the connection; transaction() releases it.
            $got = $this->one('SELECT GET_LOCK(?, 10) AS got', ['kurivo.' . $name]);
            if ((int) ($got['got'] ?? 0) !== 1) {
                throw new \RuntimeException("could not take the lock $name");
            }
            $this->held[] = 'kurivo.' . $name;
        }
    }

    /** @var list<string> MySQL named locks to release when the transaction ends */
    private array $held = [];

    private static function lockKey(string $name): int
    {
        return (int) hexdec(substr(hash('sha256', 'kurivo.' . $name), 0, 15));
    }

    private function releaseLocks(): void
    {
        foreach ($this->held as $name) {
            try {
                $this->run('SELECT RELEASE_LOCK(?)', [$name]);
            } catch (PDOException) {
                // the connection is gone, and the lock with it
            }
        }
        $this->held = [];
    }

    private function rollBack(): void
    {
        try {
            if ($this->driver === 'sqlite') {
                $this->pdo->exec('ROLLBACK');
            } elseif ($this->pdo->inTransaction()) {
                $this->pdo->rollBack();
            }
        } catch (PDOException) {
            // nothing was open
        }
    }

    /**
     * " FOR UPDATE" for a SELECT whose rows another transaction must not
     * change or take until this one ends (a database server); '' for
     * SQLite, whose BEGIN IMMEDIATE lets one writer in at a time already.
     */
    public function forUpdate(): string
    {
        return $this->driver === 'sqlite' ? '' : ' FOR UPDATE';
    }

    /** @param list<mixed> $params */
    public function run(string $sql, array $params = []): \PDOStatement
    {
        $st = $this->pdo->prepare($sql);
        $st->execute($params);
        return $st;
    }

    /** @param list<mixed> $params @return list<array<string, mixed>> */
    public function all(string $sql, array $params = []): array
    {
        return $this->run($sql, $params)->fetchAll();
    }

    /** @param list<mixed> $params @return array<string, mixed>|null */
    public function one(string $sql, array $params = []): ?array
    {
        $row = $this->run($sql, $params)->fetch();
        return $row === false ? null : $row;
    }

    public function insert(string $sql, array $params = []): int
    {
        $this->run($sql, $params);
        return (int) $this->pdo->lastInsertId();
    }

    private function ensureSchema(): void
    {
        if ($this->hasSchema()) {
            return;
        }
        // Two first requests at once: PostgreSQL's CREATE TABLE IF NOT EXISTS
        // is not safe against a concurrent one, so the second waits and looks again.
        // (In one transaction, which PostgreSQL allows for DDL, so that the lock
        // cannot outlive a request that dies on a kept connection.)
        if ($this->driver === 'pgsql') {
            $this->pdo->beginTransaction();
            try {
                $this->run('SELECT pg_advisory_xact_lock(?)', [self::lockKey('schema')]);
                $this->pdo->exec('SAVEPOINT probe');
                if (!$this->hasSchema()) {
                    $this->pdo->exec('ROLLBACK TO SAVEPOINT probe'); // the failed probe, not the lock
                    $this->createSchema();
                }
                $this->pdo->commit();
            } catch (\Throwable $e) {
                $this->pdo->rollBack();
                throw $e;
            }
            return;
        }
        $this->createSchema();
    }

    private function hasSchema(): bool
    {
        try {
            // The newest table and the newest column: a database made by an
            // older version is brought up to date.
            $this->pdo->query("SELECT 1 FROM kurivo_refused, kurivo_sends, kurivo_barred, kurivo_lessons WHERE 1 = 0 AND kurivo_lessons.room = ''"
                . ' AND kurivo_lessons.names_version = 0');
            return true;
        } catch (PDOException) {
            return false; // first use: the tables are made next
        }
    }

    /** Stands in schema() for the columns a database of an older version lacks. */
    private const UPGRADE = 'upgrade';

    private function createSchema(): void
    {
        foreach ($this->schema() as $sql) {
            if ($sql === self::UPGRADE) {
                $this->upgrade();
                continue;
            }
            try {
                $this->pdo->exec($sql);
            } catch (PDOException $e) {
                // MySQL has no CREATE INDEX IF NOT EXISTS: an index made by an
                // earlier, unfinished first run is already there.
                if (!($this->driver === 'mysql' && str_contains($sql, 'INDEX') && ($e->errorInfo[1] ?? 0) === 1061)) {
                    throw $e;
                }
            }
        }
    }

    /**
     * Columns of kurivo_lessons that a database of an older version lacks.
     * Lessons made before rooms belong to the default room: room is added
     * with '' for them. names_version counts the changes of a lesson's names
     * (Lessons::names keeps the sorted list under it).
     */
    private const ADDED_COLUMNS = [
        'room' => "VARCHAR(32) NOT NULL DEFAULT ''",
        'names_version' => 'BIGINT NOT NULL DEFAULT 0',
    ];

    /**
     * Adds the missing columns. Two first requests may both try; the second
     * finds each column there (PostgreSQL: they run one after the other).
     */
    private function upgrade(): void
    {
        $columns = $this->driver === 'sqlite'
            ? array_column($this->pdo->query('PRAGMA table_info(kurivo_lessons)')->fetchAll(), 'name') : [];
        foreach (self::ADDED_COLUMNS as $column => $type) {
            if (in_array($column, $columns, true)) {
                continue;
            }
            $add = "ALTER TABLE kurivo_lessons ADD COLUMN $column $type";
            if ($this->driver === 'pgsql') {
                $this->pdo->exec(str_replace('ADD COLUMN', 'ADD COLUMN IF NOT EXISTS', $add));
                continue;
            }
            try {
                $this->pdo->exec($add);
            } catch (PDOException $e) {
                // MySQL 1060, SQLite "duplicate column name": another request added it first.
                $dup = ($e->errorInfo[1] ?? 0) === 1060 || str_contains($e->getMessage(), 'duplicate column');
                if (!$dup) {
                    throw $e;
                }
            }
        }
    }

    /** @return list<string> */
    private function schema(): array
    {
        [$id, $text, $name] = match ($this->driver) {
            'pgsql' => ['BIGSERIAL PRIMARY KEY', 'TEXT', 'VARCHAR(64)'],
            'mysql' => ['BIGINT AUTO_INCREMENT PRIMARY KEY', 'MEDIUMTEXT', 'VARCHAR(64)'],
            default => ['INTEGER PRIMARY KEY AUTOINCREMENT', 'TEXT', 'TEXT'],
        };
        // Names compare byte for byte, trailing spaces included: MariaDB's
        // utf8mb4_bin would take "PC1 " for "PC1" (PAD SPACE); its nopad_bin does not.
        $tail = '';
        if ($this->driver === 'mysql') {
            $maria = str_contains((string) $this->pdo->getAttribute(PDO::ATTR_SERVER_VERSION), 'MariaDB');
            $tail = ' ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=' . ($maria ? 'utf8mb4_nopad_bin' : 'utf8mb4_bin');
        }
        $tables = [
            // room: '' for the default room (and for every lesson of a database
            // made before rooms; upgrade() adds the column there).
            "CREATE TABLE IF NOT EXISTS kurivo_lessons (
                id $id,
                room VARCHAR(32) NOT NULL DEFAULT '',
                started_at BIGINT NOT NULL,
                last_seen BIGINT NOT NULL,
                names_version BIGINT NOT NULL DEFAULT 0
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_phones (
                lesson_id BIGINT NOT NULL,
                name $name NOT NULL,
                address $name NOT NULL,
                polls BIGINT NOT NULL DEFAULT 0,
                first_seen BIGINT NOT NULL,
                last_seen BIGINT NOT NULL,
                PRIMARY KEY (lesson_id, name)
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_mails (
                id $id,
                lesson_id BIGINT NOT NULL,
                sender $name NOT NULL,
                recipient $name NOT NULL,
                subject $text NOT NULL,
                body $text NOT NULL,
                created_at BIGINT NOT NULL,
                delivered_at BIGINT NULL
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_listed (
                token VARCHAR(40) NOT NULL,
                mail_id BIGINT NOT NULL,
                PRIMARY KEY (token, mail_id)
            )$tail",
            "CREATE TABLE IF NOT EXISTS kurivo_spam (
                lesson_id BIGINT NOT NULL,
                phone $name NOT NULL,
                step INTEGER NOT NULL,
                due_polls BIGINT NOT NULL,
                due_at BIGINT NOT NULL,
                subject $text NOT NULL,
                body $text NOT NULL,
                sent INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (lesson_id, phone, step)
            )$tail",
            // The PCs told once that they cannot have a name, and the notice they got.
            "CREATE TABLE IF NOT EXISTS kurivo_refused (
                lesson_id BIGINT NOT NULL,
                address $name NOT NULL,
                name $name NOT NULL,
                mail_id BIGINT NOT NULL,
                created_at BIGINT NOT NULL,
                PRIMARY KEY (lesson_id, address, name)
            )$tail",
            // The sends taken by their phone's id: a repeat is not stored again.
            "CREATE TABLE IF NOT EXISTS kurivo_sends (
                lesson_id BIGINT NOT NULL,
                phone $name NOT NULL,
                send_id VARCHAR(64) NOT NULL,
                stored INTEGER NOT NULL,
                created_at BIGINT NOT NULL,
                PRIMARY KEY (lesson_id, phone, send_id)
            )$tail",
            // The PCs the teacher barred for the lesson: their requests change nothing.
            "CREATE TABLE IF NOT EXISTS kurivo_barred (
                lesson_id BIGINT NOT NULL,
                address $name NOT NULL,
                created_at BIGINT NOT NULL,
                PRIMARY KEY (lesson_id, address)
            )$tail",
        ];
        $indexes = [
            // a room's newest lesson, asked for by every poll
            'CREATE INDEX kurivo_lessons_room ON kurivo_lessons (room, id)',
            'CREATE INDEX kurivo_mails_inbox ON kurivo_mails (lesson_id, recipient, delivered_at, id)',
            // the sends of one phone in the last minute
            'CREATE INDEX kurivo_mails_sent ON kurivo_mails (lesson_id, sender, created_at)',
            // the lists that name a mail, dropped once it is delivered; without
            // it MariaDB scans (and locks) every list, and phones deadlock
            'CREATE INDEX kurivo_listed_mail ON kurivo_listed (mail_id)',
        ];
        if ($this->driver !== 'mysql') {
            $indexes = str_replace('CREATE INDEX', 'CREATE INDEX IF NOT EXISTS', $indexes);
        }
        // The probe table last, so that a half-made schema (or one from an
        // older version) is completed next time.
        return [$tables[0], $tables[1], $tables[2], $tables[4], $tables[3], $tables[5], self::UPGRADE, ...$indexes,
            $tables[6], $tables[7]];
    }
}
