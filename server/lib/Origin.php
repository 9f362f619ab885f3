<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * Whether a request comes from a document of another site. A page that a
 * classmate's phone opens (from another PC, or a file opened in the URL
 * panel) could otherwise post the webmail form or a lesson form under the
 * visitor's name and address, past the sender check.
 *
 * The browser says where a request comes from: `Origin` (sent with every
 * POST by current browsers), or else `Sec-Fetch-Site`. A request with
 * neither (an older browser or phone) is taken as before.
 */
final class Origin
{
    /** The page a refused request gets, with status 403. */
    public const REFUSAL = 'ほかのページから送られたため、受けつけませんでした。';

    /** @param array<string, mixed> $server as $_SERVER holds it */
    public static function foreign(array $server): bool
    {
        $origin = $server['HTTP_ORIGIN'] ?? null;
        if (is_string($origin) && $origin !== '') {
            return !self::sameAsHost($origin, (string) ($server['HTTP_HOST'] ?? ''));
        }
        $site = $server['HTTP_SEC_FETCH_SITE'] ?? null;
        if (is_string($site) && $site !== '') {
            // "none": the user's own action (a reload, a bookmark), not another document.
            return !in_array(strtolower($site), ['same-origin', 'none'], true);
        }
        return false;
    }

    /**
     * A page of another site that loads a lesson page as an image, a frame or
     * a fetch (not a page the pupil opens): it must not record a step for
     * the visitor's PC. Told by Sec-Fetch-Site and Sec-Fetch-Dest; a request
     * with neither is taken as before.
     *
     * @param array<string, mixed> $server as $_SERVER holds it
     */
    public static function embeddedElsewhere(array $server): bool
    {
        $site = strtolower((string) ($server['HTTP_SEC_FETCH_SITE'] ?? ''));
        $dest = strtolower((string) ($server['HTTP_SEC_FETCH_DEST'] ?? ''));
        return ($site === 'cross-site' || $site === 'same-site') && $dest !== '' && $dest !== 'document';
    }

    /**
     * "http://host:port" of the request against the Host it was sent to.
     * "null" (a file, a sandboxed frame) is never the same.
     */
    private static function sameAsHost(string $origin, string $host): bool
    {
        $parts = parse_url($origin);
        if ($parts === false || !isset($parts['scheme'], $parts['host']) || $host === ''
            || isset($parts['path']) || isset($parts['query']) || isset($parts['user'])) {
            return false;
        }
        $scheme = strtolower($parts['scheme']);
        if ($scheme !== 'http' && $scheme !== 'https') {
            return false;
        }
        $default = $scheme === 'https' ? 443 : 80;
        $norm = static function (string $h, ?int $port) use ($default): string {
            $h = strtolower($h);
            return $port === null || $port === $default ? $h : $h . ':' . $port;
        };
        if (!preg_match('/^(\[[^\]]*\]|[^:]*)(?::(\d+))?$/D', $host, $m)) {
            return false;
        }
        $hostPort = isset($m[2]) && $m[2] !== '' ? (int) $m[2] : null;
        return $norm($parts['host'], $parts['port'] ?? null) === $norm($m[1], $hostPort);
    }

    /** For the pages: a POST from another site ends here with 403 and the page's words for it. */
    public static function refuseForeignPost(): void
    {
        if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'POST' || !self::foreign($_SERVER)) {
            return;
        }
        self::refuse(403, self::REFUSAL);
    }

    /** Ends the request with a short Japanese page saying why it was refused. */
    public static function refuse(int $status, string $why): never
    {
        http_response_code($status);
        header('Content-Type: text/html; charset=UTF-8');
        header('Cache-Control: no-store');
        header('X-Content-Type-Options: nosniff');
        $text = htmlspecialchars($why, ENT_QUOTES, 'UTF-8');
        echo '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>', $text,
            '</title></head><body><p>', $text, "</p></body></html>\n";
        exit;
    }
}
