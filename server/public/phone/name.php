<?php
// The browser phone's name, asked once on the tablet: judged by the same
// rules, and claimed the same way, as the first poll of a phone of that name.
declare(strict_types=1);

require dirname(__DIR__, 2) . '/lib/bootstrap.php';

$room = Kurivo\Room::fromRequest();
header('Content-Type: application/json; charset=UTF-8');
header('Cache-Control: no-store');
header('X-Content-Type-Options: nosniff');
if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'POST') {
    http_response_code(405);
    echo json_encode(['ok' => false, 'reason' => ''], JSON_UNESCAPED_UNICODE);
    return;
}
if (Kurivo\Origin::foreign($_SERVER)) {
    http_response_code(403);
    echo json_encode(['ok' => false, 'reason' => Kurivo\Origin::REFUSAL], JSON_UNESCAPED_UNICODE);
    return;
}
$name = $_POST['name'] ?? '';
$name = is_string($name) ? str_replace(["\r\n", "\r"], "\n", mb_scrub($name, 'UTF-8')) : '';
try {
    $settings = Kurivo\Settings::load();
    $db = Kurivo\Store::open($settings);
    // A poll under that name: the server's own checks, and the name is this tablet's from now on.
    $answer = (new Kurivo\Webmail($db, $settings, null, $room))
        ->handle(['from' => $name], (string) ($_SERVER['REMOTE_ADDR'] ?? ''), time(), '');
    $reasons = $answer->messages;
    if ($name === '') {
        $reasons = ['名前を入れてください。'];
    } elseif ($reasons === [] && !in_array($name, $answer->names, true)) {
        $reasons = ['この名前は使えません。ほかの名前にしてください。'];
    }
    echo json_encode(['ok' => $reasons === [], 'reason' => implode("\n", $reasons)], JSON_UNESCAPED_UNICODE);
} catch (\Throwable $e) {
    error_log('kurivo: ' . $e);
    http_response_code(500);
    echo json_encode(['ok' => false, 'reason' => 'サーバーでエラーが起きました。先生に知らせてください。'], JSON_UNESCAPED_UNICODE);
}
