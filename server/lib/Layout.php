<?php
declare(strict_types=1);

namespace Kurivo;

/** The frame of the lesson pages: one column for a phone screen 281 pixels wide. */
final class Layout
{
    public static function h(string $s): string
    {
        return htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
    }

    private static ?Room $room = null;

    /**
     * The room of this request, for the page's links; a malformed room ends
     * the request with 400 here, and a POST from another site's page with
     * 403, so a page asks first, before it records or reads anything.
     */
    public static function room(): Room
    {
        if (self::$room === null) {
            // A form of another site's page (a step, an answer) records nothing.
            Origin::refuseForeignPost();
        }
        return self::$room ??= Room::fromRequest();
    }

    /** A link or form action of the page, in the page's room, escaped for an attribute. */
    public static function link(string $url): string
    {
        return self::h(self::room()->withQuery($url));
    }

    /** Whether this page is being gathered for its ふりがな (the room's setting). */
    private static bool $ruby = false;

    /**
     * @param string $root the way back to the web root from the page, e.g. "../../"
     * @param ?bool $furigana null: as the teacher set it for the page's room
     */
    public static function start(string $title, string $root, string $theme = '', ?bool $furigana = null): void
    {
        header('Content-Type: text/html; charset=UTF-8');
        header('X-Content-Type-Options: nosniff');
        self::$ruby = $furigana ?? Furigana::on(self::room());
        if (self::$ruby) {
            // The page is gathered whole and given its ruby in end().
            ob_start();
            $theme = trim($theme . ' furigana');
        }
        $css = self::h($root . 'assets/phone.css');
        // The browser phone's hook goes before anything that could ask the pupil.
        $hook = self::h($root . 'phone/js/framehook.js');
        echo '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">',
            '<script src="', $hook, '"></script>',
            '<meta name="viewport" content="width=281, initial-scale=1">',
            '<title>', self::h($title), '</title>',
            '<link rel="stylesheet" href="', $css, '"></head>',
            '<body class="', self::h($theme), '">', "\n";
    }

    public static function end(): void
    {
        echo "\n</body></html>\n";
        if (self::$ruby) {
            self::$ruby = false;
            echo Furigana::ruby((string) ob_get_clean());
        }
    }
}
