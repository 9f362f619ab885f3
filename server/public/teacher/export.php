<?php
// The room's lesson's records or mails as a CSV file for a spreadsheet.
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Csv;
use Kurivo\Teacher\Http;
use Kurivo\Teacher\Refused;

$http = new Http(Http::TEXT);
if ($http->session === null) {
    http_response_code(403);
    header('Content-Type: text/plain; charset=UTF-8');
    echo "ログインしてください。\n";
    exit;
}
$what = in_array($_GET['what'] ?? '', ['mails', 'table'], true) ? $_GET['what'] : 'events';
$lesson = ctype_digit((string) ($_GET['lesson'] ?? '')) ? (int) $_GET['lesson'] : null;
try {
    $state = (new Classroom($http->db, $http->settings, $http->scenarios(), $http->room))->state($http->now, $lesson);
} catch (Refused $e) {
    http_response_code(404);
    header('Content-Type: text/plain; charset=UTF-8');
    echo $e->getMessage(), "\n";
    exit;
}
// The room in the file's name: files of two rooms saved the same minute stay apart. A room's name is safe in a file name.
$room = $http->room->isDefault() ? '' : $http->room->id . '-';
// In the configured time zone, as every time in the files; an earlier lesson by its start.
$at = $lesson === null ? $http->now : (int) ($state['lesson']['started_at'] ?? $http->now);
$stamp = (new DateTimeImmutable('@' . $at))->setTimezone($http->settings->timezone())->format('Ymd-His');
[$file, $label] = ['mails' => ['kurivo-mails-', 'メール_'], 'table' => ['kurivo-steps-', '進み具合_'],
                   'events' => ['kurivo-events-', '記録_']][$what];
$name = $file . $room . $stamp . '.csv';
$label = $label . $room . $stamp . '.csv';
header('Content-Type: text/csv; charset=UTF-8');
header("Content-Disposition: attachment; filename=\"$name\"; filename*=UTF-8''" . rawurlencode($label));
echo match ($what) { 'mails' => Csv::mails($state), 'table' => Csv::table($state), default => Csv::events($state) };
