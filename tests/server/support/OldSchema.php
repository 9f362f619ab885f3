<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * A database as the server made it before it knew rooms: the same tables,
 * but kurivo_lessons without its room column (and without its index). For
 * the test that such a database is brought up to date and keeps its lessons.
 */
final class OldSchema
{
    public static function create(\PDO $pdo): void
    {
        $driver = (string) $pdo->getAttribute(\PDO::ATTR_DRIVER_NAME);
        [$id, $text, $name] = match ($driver) {
            'pgsql' => ['BIGSERIAL PRIMARY KEY', 'TEXT', 'VARCHAR(64)'],
            'mysql' => ['BIGINT AUTO_INCREMENT PRIMARY KEY', 'MEDIUMTEXT', 'VARCHAR(64)'],
            default => ['INTEGER PRIMARY KEY AUTOINCREMENT', 'TEXT', 'TEXT'],
        };
        $tail = '';
        if ($driver === 'mysql') {
            $maria = str_contains((string) $pdo->getAttribute(\PDO::ATTR_SERVER_VERSION), 'MariaDB');
            $tail = ' ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=' . ($maria ? 'utf8mb4_nopad_bin' : 'utf8mb4_bin');
        }
        $statements = [
            "CREATE TABLE kurivo_lessons (id $id, started_at BIGINT NOT NULL, last_seen BIGINT NOT NULL)$tail",
            "CREATE TABLE kurivo_phones (lesson_id BIGINT NOT NULL, name $name NOT NULL, address $name NOT NULL,
                polls BIGINT NOT NULL DEFAULT 0, first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL,
                PRIMARY KEY (lesson_id, name))$tail",
            "CREATE TABLE kurivo_mails (id $id, lesson_id BIGINT NOT NULL, sender $name NOT NULL,
                recipient $name NOT NULL, subject $text NOT NULL, body $text NOT NULL, created_at BIGINT NOT NULL,
                delivered_at BIGINT NULL)$tail",
            "CREATE TABLE kurivo_spam (lesson_id BIGINT NOT NULL, phone $name NOT NULL, step INTEGER NOT NULL,
                due_polls BIGINT NOT NULL, due_at BIGINT NOT NULL, subject $text NOT NULL, body $text NOT NULL,
                sent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (lesson_id, phone, step))$tail",
            "CREATE TABLE kurivo_listed (token VARCHAR(40) NOT NULL, mail_id BIGINT NOT NULL,
                PRIMARY KEY (token, mail_id))$tail",
            'CREATE INDEX kurivo_mails_inbox ON kurivo_mails (lesson_id, recipient, delivered_at, id)',
            'CREATE INDEX kurivo_mails_sent ON kurivo_mails (lesson_id, sender, created_at)',
            'CREATE INDEX kurivo_listed_mail ON kurivo_listed (mail_id)',
            "CREATE TABLE kurivo_refused (lesson_id BIGINT NOT NULL, address $name NOT NULL, name $name NOT NULL,
                mail_id BIGINT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (lesson_id, address, name))$tail",
        ];
        foreach ($statements as $sql) {
            $pdo->exec($sql);
        }
    }
}
