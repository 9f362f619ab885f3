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

    /** The kanji (CJK ideographs and 々); PCRE's \p{Han} would also take the ideographic comma and brackets. */
    public const KANJI = '\x{3400}-\x{4DBF}\x{4E00}-\x{9FFF}\x{F900}-\x{FAFF}\x{3005}';

    /** Elements whose text is no page text to annotate. */
    private const SKIP = ['title', 'script', 'style', 'textarea', 'option', 'ruby', 'rt', 'rp'];

    /** @var array<string, string>|null word => its HTML with ruby */
    private static ?array $words = null;
    /** @var array<string, string> counter => its HTML with ruby, read so right after a digit */
    private static array $counters = [];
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
        $line = ltrim(trim($line), '~');
        if ($line === '' || str_starts_with($line, '#')
            || !preg_match('/^(?:[^\[\]\s]+\[[^\[\]\s]+\]|[^\[\]\s]+)+$/u', $line) || !str_contains($line, '[')) {
            return null;
        }
        $plain = (string) preg_replace('/\[[^\]]*\]/u', '', $line);
        $html = (string) preg_replace_callback('/([' . self::KANJI . ']+|[^\[\]' . self::KANJI . ']+)\[([^\]]+)\]/u',
            static fn (array $m): string => '<ruby>' . $m[1] . '<rp>(</rp><rt>' . $m[2] . '</rt><rp>)</rp></ruby>', $line);
        return [$plain, $html];
    }

    /** @return array<string, string> */
    private static function words(): array
    {
        if (self::$words === null) {
            self::$words = [];
            self::$counters = [];
            foreach (file(self::file(), FILE_IGNORE_NEW_LINES) ?: [] as $line) {
                $e = self::entry($line);
                if ($e !== null) {
                    if (str_starts_with(trim($line), '~')) {
                        self::$counters[$e[0]] = $e[1];
                    } else {
                        self::$words[$e[0]] = $e[1];
                    }
                }
            }
            $alternatives = static function (array $words): string {
                $keys = array_map('strval', array_keys($words));
                usort($keys, static fn (string $a, string $b): int => mb_strlen($b) <=> mb_strlen($a) ?: strcmp($a, $b));
                return implode('|', array_map(static fn (string $k): string => preg_quote($k, '/'), $keys));
            };
            // Right after a digit a counter comes first ("5人" ごにん); anywhere else the longest word.
            $parts = [];
            if (self::$counters !== []) {
                $parts[] = '(?<=[0-9０-９])(?<c>' . $alternatives(self::$counters) . ')';
            }
            if (self::$words !== []) {
                $parts[] = $alternatives(self::$words);
            }
            self::$pattern = $parts === [] ? null : '/' . implode('|', $parts) . '/u';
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
            } elseif ($skip !== [] || !preg_match('/[' . self::KANJI . ']/u', $part)) {
                $out .= $part;
            } else {
                $out .= preg_replace_callback(self::$pattern, static fn (array $m): string
                    => ($m['c'] ?? '') !== '' ? self::$counters[$m[0]] : $words[$m[0]], $part);
            }
        }
        return $out;
    }
}
