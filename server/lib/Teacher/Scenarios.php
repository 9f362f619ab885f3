<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\MailText;
use Kurivo\Settings;

/**
 * The teacher's ready-made mails (config/scenarios.json). A scenario with
 * "lineage" phrases is a chain mail: a pupil's mail that carries its subject
 * or one of the phrases passes it on. A scenario with "follow_ups" is a
 * series from the same sender: each later mail is stored with the time it is
 * due, and the webmail hands it out from then on.
 */
final class Scenarios
{
    /**
     * @param list<array{id: string, title: string, sender: string, subject: string, body: string, lineage: list<string>,
     *                   follow_ups: list<array{after_seconds: int, subject: string, body: string}>}> $list
     */
    private function __construct(public readonly array $list)
    {
    }

    /** The scenario file the settings name (teacher_scenarios), or the shipped one. */
    public static function file(Settings $settings): string
    {
        $file = $settings->string('teacher_scenarios');
        return $settings->absolute($file !== '' ? $file : 'config/scenarios.json');
    }

    public static function load(string $file): self
    {
        $json = @file_get_contents($file);
        if ($json === false) {
            throw new \RuntimeException("cannot read the scenario mails file $file");
        }
        try {
            $data = json_decode($json, true, 16, JSON_THROW_ON_ERROR);
        } catch (\JsonException $e) {
            throw new \RuntimeException("the scenario mails file $file is not valid JSON: " . $e->getMessage());
        }
        return self::fromArray(is_array($data) ? $data : [], $file);
    }

    /** @param array<mixed> $data */
    public static function fromArray(array $data, string $origin = 'scenario mails'): self
    {
        $items = $data['scenarios'] ?? null;
        if (!is_array($items)) {
            throw new \RuntimeException("$origin: \"scenarios\" must be a list");
        }
        $list = [];
        foreach (array_values($items) as $i => $s) {
            $n = $i + 1;
            foreach (['id', 'title', 'sender', 'subject'] as $k) {
                if (!is_array($s) || !is_string($s[$k] ?? null) || trim($s[$k]) === '') {
                    throw new \RuntimeException("$origin: scenario $n needs a \"$k\" text");
                }
            }
            $body = $s['body'] ?? '';
            if (is_array($body)) {
                $body = implode("\n", array_map('strval', $body));
            }
            if (!is_string($body)) {
                throw new \RuntimeException("$origin: scenario $n: \"body\" must be a text or a list of lines");
            }
            $lineage = $s['lineage'] ?? [];
            if (!is_array($lineage)) {
                throw new \RuntimeException("$origin: scenario $n: \"lineage\" must be a list of phrases");
            }
            $follow = $s['follow_ups'] ?? [];
            if (!is_array($follow)) {
                throw new \RuntimeException("$origin: scenario $n: \"follow_ups\" must be a list of mails");
            }
            $later = [];
            foreach (array_values($follow) as $j => $f) {
                $what = "$origin: scenario $n, follow-up " . ($j + 1);
                if (!is_array($f) || !is_string($f['subject'] ?? null) || trim($f['subject']) === '') {
                    throw new \RuntimeException("$what needs a \"subject\" text");
                }
                $minutes = $f['after_minutes'] ?? null;
                if ((!is_int($minutes) && !is_float($minutes)) || $minutes < 0) {
                    throw new \RuntimeException("$what: \"after_minutes\" must be a number of 0 or more");
                }
                $fBody = $f['body'] ?? '';
                $fBody = is_array($fBody) ? implode("\n", array_map('strval', $fBody)) : $fBody;
                if (!is_string($fBody)) {
                    throw new \RuntimeException("$what: \"body\" must be a text or a list of lines");
                }
                $later[] = ['after_seconds' => (int) round($minutes * 60), 'subject' => MailText::clean($f['subject']),
                            'body' => MailText::clean($fBody)];
            }
            $list[] = [
                'id' => $s['id'],
                'title' => $s['title'],
                'sender' => MailText::clean($s['sender']),
                'subject' => MailText::clean($s['subject']),
                'body' => MailText::clean($body),
                'lineage' => array_values(array_filter(array_map(
                    static fn ($p): string => self::squash((string) $p), $lineage), static fn (string $p): bool => $p !== '')),
                'follow_ups' => $later,
            ];
        }
        return new self($list);
    }

    /** @return array{id: string, title: string, sender: string, subject: string, body: string, lineage: list<string>, follow_ups: list<array{after_seconds: int, subject: string, body: string}>}|null */
    public function find(string $id): ?array
    {
        foreach ($this->list as $s) {
            if ($s['id'] === $id) {
                return $s;
            }
        }
        return null;
    }

    /** @return list<array{id: string, title: string, sender: string, subject: string, body: string, lineage: list<string>}> */
    public function chains(): array
    {
        return array_values(array_filter($this->list, static fn (array $s): bool => $s['lineage'] !== []));
    }

    /** The subject without the "Re:" and "Fw:" the phones put in front, and without spaces. */
    public static function baseSubject(string $subject): string
    {
        $s = self::squash($subject);
        while (preg_match('/^(?:re|fw|fwd|転送|返信)[:：]/iu', $s, $m)) {
            $s = substr($s, strlen($m[0]));
        }
        return $s;
    }

    /** Whether a subject is a reply's: the phone puts "Re:" in front of the subject it answers. */
    public static function isReply(string $subject): bool
    {
        return (bool) preg_match('/^(?:re|返信)[:：]/iu', self::squash($subject));
    }

    /** Text compared without white space and with fullwidth letters and digits made narrow. */
    public static function squash(string $text): string
    {
        return (string) preg_replace('/\s+/u', '', mb_convert_kana($text, 'as', 'UTF-8'));
    }

    /** Whether a mail carries the chain mail on: its subject, or one of its phrases in the body. */
    public static function carries(array $scenario, string $subject, string $body): bool
    {
        if ($scenario['lineage'] === []) {
            return false;
        }
        if (self::baseSubject($subject) === self::baseSubject($scenario['subject'])) {
            return true;
        }
        $b = self::squash($body);
        foreach ($scenario['lineage'] as $phrase) {
            if (str_contains($b, $phrase)) {
                return true;
            }
        }
        return false;
    }

    /** The scenario's text for one phone: {name} and {base} filled in. */
    public static function fill(string $text, string $name, string $base): string
    {
        return strtr($text, ['{name}' => $name, '{base}' => $base]);
    }
}
