<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

/**
 * What every teacher's page does first: strict headers, the room of the
 * request, the store, and the session from the cookie. The cookie is
 * HttpOnly and SameSite=Strict and valid for the teacher's folder only; one
 * log-in serves every room.
 */
final class Http
{
    public const COOKIE = 'kurivo_teacher';
    public const LOGIN_COOKIE = 'kurivo_teacher_login';

    /** How a page answers a malformed room: the page itself, the page's API, a download. */
    public const HTML = 'html';
    public const JSON = 'json';
    public const TEXT = 'text';

    /** The room the page shows and acts on, from ?room= of its address (none: the default room). */
    public readonly Room $room;
    public readonly Settings $settings;
    public readonly Store $db;
    public readonly Auth $auth;
    public readonly int $now;
    /** @var array{csrf: string}|null */
    public readonly ?array $session;

    /** @param self::HTML|self::JSON|self::TEXT $answers */
    public function __construct(string $answers = self::HTML)
    {
        header('X-Content-Type-Options: nosniff');
        header('Cache-Control: no-store');
        header('Referrer-Policy: no-referrer');
        header("Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            . "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
        header('X-Frame-Options: DENY');
        // Before the database is opened: a malformed room touches nothing, and is never taken for another room.
        try {
            $this->room = Room::fromQuery($_GET);
        } catch (\InvalidArgumentException) {
            self::badRoom($answers);
        }
        // Whatever fails from here on (the database gone, read-only, unreachable)
        // is answered with what failed and what to do, never a blank page.
        set_exception_handler(static fn (\Throwable $e) => self::failed($answers, $e));
        $this->settings = Settings::load();
        $this->db = Store::open($this->settings);
        Schema::ensure($this->db);
        $this->now = time();
        $this->auth = new Auth($this->db, $this->settings, $this->now, (string) ($_SERVER['REMOTE_ADDR'] ?? ''));
        $this->session = $this->auth->session(self::cookie(self::COOKIE));
    }

    /**
     * The answer to a failure, in the form the page answers in: a short page
     * (what failed, what to do), the API's message, or a line of text. The
     * session cookie stays: once the database is back, the page works again
     * without a new log-in.
     */
    public static function failed(string $answers, \Throwable $e): never
    {
        error_log('kurivo teacher: ' . $e);
        [$what, $todo] = \Kurivo\Failure::describe($e);
        $again = '直ったら、このページを読みこみ直してください（ログインし直す必要はありません）。';
        $status = \Kurivo\Failure::status($e);
        if (headers_sent()) {
            // Mid-page: the words at least, after what was sent.
            echo '<p class="bad" role="alert">', self::h($what . $todo), '</p>';
            exit;
        }
        header_remove('Content-Disposition');
        if ($answers === self::JSON) {
            self::json($status, ['ok' => false, 'error' => $what . $todo, 'failed' => true]);
        }
        http_response_code($status);
        header('Retry-After: 10');
        if ($answers === self::TEXT) {
            header('Content-Type: text/plain; charset=UTF-8');
            echo $what, "\n", $todo, "\n", $again, "\n";
            exit;
        }
        header('Content-Type: text/html; charset=UTF-8');
        echo '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">',
            '<meta name="viewport" content="width=device-width, initial-scale=1">',
            '<title>', self::h($what), '｜ケータイ教室 先生用ページ</title><link rel="stylesheet" href="teacher.css"></head>',
            '<body class="gate"><main class="card"><h1>ケータイ教室 先生用ページ</h1>',
            '<p class="bad" role="alert" id="failure">', self::h($what), '</p>',
            '<p>', self::h($todo), '</p><p>', self::h($again), '</p>',
            '<p><a href="', self::h((string) ($_SERVER['REQUEST_URI'] ?? 'index.php')), '">読みこみ直す</a></p>',
            '</main></body></html>';
        exit;
    }

    /** The 400 answer to a malformed room, in the form the page answers in. */
    public static function badRoom(string $answers): never
    {
        $text = Room::REFUSAL . '教室の名前には、半角の英字・数字と「.」「_」「-」を32文字まで使えます（例：2-1）。';
        if ($answers === self::JSON) {
            self::json(400, ['ok' => false, 'error' => $text]);
        }
        http_response_code(400);
        if ($answers === self::TEXT) {
            header('Content-Type: text/plain; charset=UTF-8');
            echo $text, "\n";
            exit;
        }
        header('Content-Type: text/html; charset=UTF-8');
        echo '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>', self::h(Room::REFUSAL),
            '</title><link rel="stylesheet" href="teacher.css"></head><body class="gate"><main class="card">',
            '<p class="bad" role="alert">', self::h($text), '</p>',
            '<p><a href="index.php">既定の教室の先生用ページへ</a></p></main></body></html>';
        exit;
    }

    /** A link of the teacher's pages to $url in this page's room. */
    public function link(string $url): string
    {
        return $this->room->withQuery($url);
    }

    public static function cookie(string $name): string
    {
        $v = $_COOKIE[$name] ?? '';
        return is_string($v) ? $v : '';
    }

    public static function setCookie(string $name, string $value, int $expires = 0): void
    {
        setcookie($name, $value, [
            'expires' => $expires,
            'path' => self::folder(),
            'secure' => (($_SERVER['HTTPS'] ?? '') !== '' && ($_SERVER['HTTPS'] ?? '') !== 'off'),
            'httponly' => true,
            'samesite' => 'Strict',
        ]);
    }

    /** The URL path of the teacher's folder, "/teacher/" or "/kurivo/teacher/". */
    public static function folder(): string
    {
        $dir = rtrim(str_replace('\\', '/', dirname((string) ($_SERVER['SCRIPT_NAME'] ?? '/teacher/index.php'))), '/');
        return $dir . '/';
    }

    /** http://host/path/ of the web root, for the links in scenario mails. */
    public static function base(): string
    {
        $host = (string) ($_SERVER['HTTP_HOST'] ?? '');
        if (!preg_match('/^[A-Za-z0-9.\-]+(:\d+)?$|^\[[0-9A-Fa-f:.]+\](:\d+)?$/', $host)) {
            $host = (string) ($_SERVER['SERVER_NAME'] ?? 'localhost');
        }
        $dir = rtrim(str_replace('\\', '/', dirname((string) ($_SERVER['SCRIPT_NAME'] ?? '/teacher/api.php'), 2)), '/');
        return 'http://' . $host . $dir . '/';
    }

    public function scenarios(): Scenarios
    {
        return Scenarios::load(Scenarios::file($this->settings));
    }

    /** The CSRF token the request carries: a form field or the X-CSRF-Token header. */
    public static function givenCsrf(): string
    {
        $v = $_POST['csrf'] ?? ($_SERVER['HTTP_X_CSRF_TOKEN'] ?? '');
        return is_string($v) ? $v : '';
    }

    public static function json(int $status, array $data): never
    {
        http_response_code($status);
        header('Content-Type: application/json; charset=UTF-8');
        echo json_encode($data, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE);
        exit;
    }

    public static function h(string $s): string
    {
        return htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
    }
}
