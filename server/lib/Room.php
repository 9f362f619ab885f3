<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * A computer room: one server serves several at once, each with its own
 * lesson (and so its own names, address list, mail and spam series). The
 * room travels in the query of every address the phones use, "?room=2-1":
 * the home address in url.txt names it, the phone's webmail address keeps
 * the query, and every link and form of the pages adds it again. An address
 * without a room (or with "room=" empty) is the default room, which is what
 * a server had before it knew rooms.
 *
 * How a request's room reaches the code: a page calls Room::fromRequest()
 * before anything else (a malformed room gets 400 and the page stops, before
 * the database is opened); Webmail takes the room as its constructor's
 * fourth argument (null: the default room); Lessons::current(), startNew()
 * and latest() take it as their last argument (null: the default room).
 * Everything else hangs off the lesson id the room's lesson has.
 */
final class Room
{
    /** What a room's name may be: safe in an address, a file name and a lock name, as typed in url.txt (and not holding "index.php", see fromQuery()). */
    public const PATTERN = '/^[A-Za-z0-9][A-Za-z0-9._-]{0,31}$/D';

    /** The page a malformed room gets, with status 400. */
    public const REFUSAL = '教室の名前が正しくありません。';

    private function __construct(public readonly string $id)
    {
    }

    public static function default(): self
    {
        return new self('');
    }

    /**
     * The room a request's query names. A malformed one is refused, never
     * taken for the default room: its phones would join another room's lesson.
     *
     * @param array<mixed> $query as $_GET holds it
     * @throws \InvalidArgumentException
     */
    public static function fromQuery(array $query): self
    {
        $v = $query['room'] ?? '';
        if ($v === '') {
            return self::default();
        }
        // The phone makes its webmail address by replacing every "index.php"
        // of the home address: a room named so would not reach its webmail.
        if (!is_string($v) || !preg_match(self::PATTERN, $v) || stripos($v, 'index.php') !== false) {
            throw new \InvalidArgumentException('malformed room name');
        }
        return new self($v);
    }

    /**
     * For the pages: the room of this request, or the 400 answer and the
     * end of the request when its room is malformed.
     */
    public static function fromRequest(): self
    {
        try {
            return self::fromQuery($_GET);
        } catch (\InvalidArgumentException) {
            Origin::refuse(400, self::REFUSAL);
        }
    }

    public function isDefault(): bool
    {
        return $this->id === '';
    }

    /** "room=2-1" to append to a query, or '' for the default room. */
    public function param(): string
    {
        return $this->id === '' ? '' : 'room=' . rawurlencode($this->id);
    }

    /**
     * A link of the pages with the room in its query ("a.php" → "a.php?room=2-1",
     * "a.php?x=1#top" → "a.php?x=1&room=2-1#top"); unchanged for the default room.
     * Not HTML-escaped: the caller escapes the whole link.
     */
    public function withQuery(string $url): string
    {
        if ($this->id === '') {
            return $url;
        }
        $hash = strpos($url, '#');
        [$head, $tail] = $hash === false ? [$url, ''] : [substr($url, 0, $hash), substr($url, $hash)];
        return $head . (str_contains($head, '?') ? '&' : '?') . $this->param() . $tail;
    }

    /**
     * A mail text of the lessons with the room added to every link to the
     * server ("{base}lessons/spam/member.php"), before {base} is filled in.
     */
    public function inLinks(string $template): string
    {
        if ($this->id === '') {
            return $template;
        }
        return (string) preg_replace_callback('~\{base\}[^\s<>"\']*~u',
            fn (array $m): string => $this->withQuery($m[0]), $template);
    }

    /** The room as the teacher reads it. */
    public function label(): string
    {
        return $this->id === '' ? '既定の教室' : $this->id;
    }

    /** The room as a heading names it: "教室 2-1", or "既定の教室". */
    public function title(): string
    {
        return $this->id === '' ? $this->label() : '教室 ' . $this->id;
    }

    /**
     * The room of a command-line tool: "--room=2-1" as its first argument,
     * taken out of $argv; none is the default room. A malformed one ends the
     * tool with status 2.
     *
     * @param list<string> $argv
     */
    public static function fromArguments(array &$argv): self
    {
        if (!str_starts_with($argv[1] ?? '', '--room=')) {
            return self::default();
        }
        [$arg] = array_splice($argv, 1, 1);
        try {
            return self::fromQuery(['room' => substr($arg, 7)]);
        } catch (\InvalidArgumentException) {
            fwrite(STDERR, self::REFUSAL . "（英数字と - _ . で32文字まで）\n");
            exit(2);
        }
    }
}
