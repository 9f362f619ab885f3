<?php
// Whether another site's page lets itself be shown inside the phone's page:
// a browser shows its own error page in the frame for one that refuses, and
// tells the phone nothing, so the server asks for the page's headers.
declare(strict_types=1);

require dirname(__DIR__, 2) . '/lib/bootstrap.php';

Kurivo\Room::fromRequest();
header('Content-Type: application/json; charset=UTF-8');
header('Cache-Control: no-store');
header('X-Content-Type-Options: nosniff');
if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'POST' || Kurivo\Origin::foreign($_SERVER)) {
    http_response_code(403);
    echo '{"framable":null}';
    return;
}
$url = $_POST['url'] ?? '';
$url = is_string($url) ? $url : '';
// A pupil chooses the address: the server asks no address of its own machine
// (its loopback, link-local or unspecified ones) on anybody's behalf, at any
// hop of a redirect; frame_check_loopback lets tests serve the other site on
// loopback.
$ownMachineToo = Kurivo\Settings::load()->bool('frame_check_loopback');
$reachable = static function (string $url) use ($ownMachineToo): bool {
    $scheme = strtolower((string) parse_url($url, PHP_URL_SCHEME));
    $host = trim((string) parse_url($url, PHP_URL_HOST), '[]');
    if (($scheme !== 'http' && $scheme !== 'https') || $host === '') {
        return false;
    }
    $ips = filter_var($host, FILTER_VALIDATE_IP) !== false ? [$host] : (gethostbynamel($host) ?: []);
    if ($ips === []) {
        return false;
    }
    foreach ($ips as $ip) {
        if (!$ownMachineToo && filter_var($ip, FILTER_VALIDATE_IP, FILTER_FLAG_NO_RES_RANGE) === false) {
            return false;
        }
    }
    return true;
};
$context = stream_context_create(['http' => ['method' => 'GET', 'timeout' => 4, 'follow_location' => 0,
    'ignore_errors' => true, 'header' => "Accept: text/html\r\n"]]);
$headers = false;
for ($hop = 0; $hop <= 3; $hop++) {
    if (!$reachable($url)) {
        $headers = false;
        break;
    }
    $headers = @get_headers($url, true, $context);
    $status = $headers === false ? 0 : (int) (explode(' ', (string) ($headers[0] ?? ''))[1] ?? 0);
    $next = $headers === false ? null : ($headers['Location'] ?? $headers['location'] ?? null);
    if ($status < 300 || $status >= 400 || $next === null) {
        break;
    }
    $next = is_array($next) ? (string) end($next) : (string) $next;
    if (!preg_match('#^https?://#i', $next)) {
        // A path on the same site.
        $p = parse_url($url);
        $origin = $p['scheme'] . '://' . (str_contains($p['host'], ':') ? '[' . $p['host'] . ']' : $p['host'])
            . (isset($p['port']) ? ':' . $p['port'] : '');
        $next = str_starts_with($next, '/') ? $origin . $next : $origin . '/' . $next;
    }
    $url = $next;
    $headers = $hop < 3 ? false : $headers;
}
if ($headers === false) {
    echo '{"framable":null}';
    return;
}
$headers = array_change_key_case($headers, CASE_LOWER);
$last = static function (mixed $v): string {
    return strtolower(trim((string) (is_array($v) ? end($v) : $v)));
};
$framable = true;
if (isset($headers['x-frame-options']) && in_array($last($headers['x-frame-options']), ['deny', 'sameorigin'], true)) {
    $framable = false;
}
if (isset($headers['content-security-policy'])
    && preg_match('/(?:^|;)\s*frame-ancestors\s+([^;]*)/', $last($headers['content-security-policy']), $m)
    && !preg_match('/(?:^|\s)\*(?:\s|$)/', $m[1])) {
    $framable = false;
}
echo json_encode(['framable' => $framable]);
