<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * ふりがな for the lesson pages, switched on per room by the teacher: the
 * page's text is given <ruby> from a word list of the lessons' own texts
 * (config/furigana.txt), so that the readings are the ones a teacher would
 * write, not a guess. A word is written with each kanji run followed by its
 * reading: "送[おく]る", "大人[おとな]", "申[もう]し込[こ]み". The longest word
 * that matches wins, so a compound's reading beats its kanji's own.
 */
final class Furigana
{
    /** The room's switch in kurivo_teacher_room_flags. */
    public const FLAG = 'furigana';

    /** Elements whose text is no page text to annotate. */
    private const SKIP = ['title', 'script', 'style', 'textarea', 'option', 'ruby', 'rt', 'rp'];

    /** @var array<string, string>|null word => its HTML with ruby */
    private static ?array $words = null;
    private static ?string $pattern = null;

    /** Whether the room's pages show ふりがな; off when the records cannot be read (the page goes on). */
    public static function on(Room $room, ?Settings $settings = null): bool
    {
        try {
            $db = Store::open($settings ?? Settings::load());
            if (!Teacher\Schema::hasRoomFlags($db)) {
                return false;
            }
            $row = $db->one('SELECT value FROM kurivo_teacher_room_flags WHERE room = ? AND name = ?', [$room->id, self::FLAG]);
            return $row !== null && $row['value'] === '1';
        } catch (\Throwable $e) {
            error_log('kurivo: the furigana setting could not be read: ' . $e->getMessage());
            return false;
        }
    }

    public static function set(Store $db, Room $room, bool $on): void
    {
        $db->run('DELETE FROM kurivo_teacher_room_flags WHERE room = ? AND name = ?', [$room->id, self::FLAG]);
        if ($on) {
            $db->run('INSERT INTO kurivo_teacher_room_flags (room, name, value) VALUES (?, ?, ?)', [$room->id, self::FLAG, '1']);
        }
    }

    /** The shipped word list. */
    public static function file(): string
    {
        return dirname(__DIR__) . '/config/furigana.txt';
    }

    /**
     * One word of the list as the page shows it: "送[おく]る" →
     * "<ruby>送<rp>(</rp><rt>おく</rt><rp>)</rp></ruby>る".
     *
     * @return array{string, string}|null the plain word and its HTML, null for a line that is no word
     */
    public static function entry(string $line): ?array
    {
        $line = trim($line);
        if ($line === '' || str_starts_with($line, '#')
            || !preg_match('/^(?:[^\[\]\s]+\[[^\[\]\s]+\]|[^\[\]\s]+)+$/u', $line) || !str_contains($line, '[')) {
            return null;
        }
        $plain = (string) preg_replace('/\[[^\]]*\]/u', '', $line);
        $html = (string) preg_replace_callback('/(\p{Han}+|[^\[\]\p{Han}]+)\[([^\]]+)\]/u',
            static fn (array $m): string => '<ruby>' . $m[1] . '<rp>(</rp><rt>' . $m[2] . '</rt><rp>)</rp></ruby>', $line);
        return [$plain, $html];
    }

    /** @return array<string, string> */
    private static function words(): array
    {
        if (self::$words === null) {
            self::$words = [];
            foreach (file(self::file(), FILE_IGNORE_NEW_LINES) ?: [] as $line) {
                $e = self::entry($line);
                if ($e !== null) {
                    self::$words[$e[0]] = $e[1];
                }
            }
            $keys = array_keys(self::$words);
            usort($keys, static fn (string $a, string $b): int => mb_strlen($b) <=> mb_strlen($a) ?: strcmp($a, $b));
            self::$pattern = $keys === [] ? null
                : '/' . implode('|', array_map(static fn (string $k): string => preg_quote($k, '/'), $keys)) . '/u';
        }
        return self::$words;
    }

    /**
     * The page with ruby on the words of the list, in the text between tags
     * only (never in an attribute, a title, a script or a form's text).
     */
    public static function ruby(string $html): string
    {
        $words = self::words();
        if (self::$pattern === null) {
            return $html;
        }
        $parts = preg_split('/(<!--.*?-->|<[^>]*>)/su', $html, -1, PREG_SPLIT_DELIM_CAPTURE);
        if ($parts === false) {
            return $html;
        }
        $skip = [];   // open elements whose text stays as it is
        $out = '';
        foreach ($parts as $i => $part) {
            if ($i % 2 === 1) {
                if (preg_match('~^<(/?)([a-zA-Z][a-zA-Z0-9]*)~', $part, $m)) {
                    $tag = strtolower($m[2]);
                    if (in_array($tag, self::SKIP, true)) {
                        if ($m[1] === '') {
                            $skip[] = $tag;
                        } elseif (($k = array_search($tag, array_reverse($skip, true), true)) !== false) {
                            $skip = array_slice($skip, 0, $k);
                        }
                    }
                }
                $out .= $part;
            } elseif ($skip !== [] || !preg_match('/\p{Han}/u', $part)) {
                $out .= $part;
            } else {
                $out .= preg_replace_callback(self::$pattern, static fn (array $m): string => $words[$m[0]], $part);
            }
        }
        return $out;
    }
}
