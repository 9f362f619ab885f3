<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Settings;
use Kurivo\Store;

/**
 * What every teacher's page does first: strict headers, the store, and the
 * session from the cookie. The cookie is HttpOnly and SameSite=Strict and
 * valid for the teacher's folder only.
 */
final class Http
{
    public const COOKIE = 'kurivo_teacher';
    public const LOGIN_COOKIE = 'kurivo_teacher_login';

    public readonly Settings $settings;
    public readonly Store $db;
    public readonly Auth $auth;
    public readonly int $now;
    /** @var array{csrf: string}|null */
    public readonly ?array $session;

    public function __construct()
    {
        header('X-Content-Type-Options: nosniff');
        header('Cache-Control: no-store');
        header('Referrer-Policy: no-referrer');
        header("Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            . "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
        header('X-Frame-Options: DENY');
        $this->settings = Settings::load();
        $this->db = Store::open($this->settings);
        Schema::ensure($this->db);
        $this->now = time();
        $this->auth = new Auth($this->db, $this->settings, $this->now, (string) ($_SERVER['REMOTE_ADDR'] ?? ''));
        $this->session = $this->auth->session(self::cookie(self::COOKIE));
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
