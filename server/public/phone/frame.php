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
$scheme = is_string($url) ? strtolower((string) parse_url($url, PHP_URL_SCHEME)) : '';
if ($scheme !== 'http' && $scheme !== 'https') {
    echo '{"framable":null}';
    return;
}
$context = stream_context_create(['http' => ['method' => 'GET', 'timeout' => 4, 'follow_location' => 1, 'max_redirects' => 3,
    'ignore_errors' => true, 'header' => "Accept: text/html\r\n"]]);
$headers = @get_headers($url, true, $context);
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
