<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Names;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * The names the teacher writes from: those of the settings (teacher_senders,
 * "先生" unless changed), the scenario mails' senders, and any other name the
 * teacher sent from in the lesson. No pupil may take one of them, nor a name
 * that looks like one, or the teacher's mail would pass for the pupil's; and a
 * pupil's mail to one of them goes to the teacher's page.
 */
final class Senders
{
    /**
     * The names kept for the teacher whatever the lesson. A name the phones
     * could not show, or one of the server's own, is left out.
     *
     * @return list<string>
     */
    public static function reserved(Settings $settings): array
    {
        $names = array_map('trim', explode(',', $settings->string('teacher_senders')));
        try {
            foreach (Scenarios::load(Scenarios::file($settings))->list as $s) {
                $names[] = $s['sender'];
            }
        } catch (\RuntimeException) {
            // a broken scenario file: the teacher's page says so; its senders cannot be known
        }
        $max = $settings->int('max_name_length') ?: 15;
        return array_values(array_unique(array_filter($names, static fn (string $n): bool => $n !== ''
            && Names::problem($n, $max, '') === null && !in_array($n, Names::RESERVED, true))));
    }

    /**
     * The names the teacher sent from in the lesson, each with the scenario
     * it was used for ('' for the teacher's own mail).
     *
     * @return list<array{name: string, scenario: string}>
     */
    public static function used(Store $db, int $lesson): array
    {
        // Before the teacher's page was first opened the table is not there (and
        // asking would abort the webmail's transaction on PostgreSQL).
        if (!Schema::exists($db)) {
            return [];
        }
        return array_map(static fn (array $r): array => ['name' => (string) $r['name'], 'scenario' => (string) $r['scenario']],
            $db->all('SELECT name, scenario FROM kurivo_teacher_senders WHERE lesson_id = ?', [$lesson]));
    }

    public static function record(Store $db, int $lesson, string $name, string $scenario): void
    {
        if ($db->one('SELECT 1 AS x FROM kurivo_teacher_senders WHERE lesson_id = ? AND name = ? AND scenario = ?',
                [$lesson, $name, $scenario]) === null) {
            $db->run('INSERT INTO kurivo_teacher_senders (lesson_id, name, scenario) VALUES (?, ?, ?)',
                [$lesson, $name, $scenario]);
        }
    }

    /**
     * The words that make a name the teacher's (teacher_name_words): a
     * pupil's name holding one, or one of the teacher's names, is refused.
     *
     * @return list<string>
     */
    public static function words(Settings $settings): array
    {
        return array_values(array_filter(array_map('trim', explode(',', $settings->string('teacher_name_words'))),
            static fn (string $w): bool => $w !== ''));
    }

    /** @return list<string> every name of the teacher in the lesson */
    public static function of(Store $db, Settings $settings, int $lesson): array
    {
        return array_values(array_unique([...self::reserved($settings), ...array_column(self::used($db, $lesson), 'name')]));
    }

    /** Whether a pupil's mail to $name goes to the teacher. */
    public static function isTeachers(Store $db, Settings $settings, int $lesson, string $name): bool
    {
        return in_array($name, self::of($db, $settings, $lesson), true);
    }

    /**
     * The senders of scenario mails (the fake senders a pupil may answer), by
     * name, with the scenario's title: the scenario file's, and those the
     * teacher chose instead for a scenario in the lesson. A name the teacher
     * also wrote plain mails from is the teacher's, not a fake one.
     *
     * @return array<string, string> name => scenario title
     */
    public static function fakes(Store $db, Scenarios $scenarios, Settings $settings, int $lesson): array
    {
        $titles = array_column($scenarios->list, 'title', 'id');
        $fake = [];
        foreach ($scenarios->list as $s) {
            $fake[$s['sender']] = $s['title'];
        }
        $own = array_map('trim', explode(',', $settings->string('teacher_senders')));
        foreach (self::used($db, $lesson) as $u) {
            if ($u['scenario'] === '') {
                $own[] = $u['name'];
            } else {
                $fake[$u['name']] ??= $titles[$u['scenario']] ?? $u['scenario'];
            }
        }
        return array_diff_key($fake, array_flip($own));
    }
}
