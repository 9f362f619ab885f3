<?php
// The room's lesson's records or mails as a CSV file for a spreadsheet.
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Csv;
use Kurivo\Teacher\Http;

$http = new Http(Http::TEXT);
if ($http->session === null) {
    http_response_code(403);
    header('Content-Type: text/plain; charset=UTF-8');
    echo "ログインしてください。\n";
    exit;
}
$what = ($_GET['what'] ?? '') === 'mails' ? 'mails' : 'events';
$state = (new Classroom($http->db, $http->settings, $http->scenarios(), $http->room))->state($http->now);
// The room in the file's name: files of two rooms saved the same minute stay apart. A room's name is safe in a file name.
$room = $http->room->isDefault() ? '' : $http->room->id . '-';
$stamp = date('Ymd-His', $http->now);
$name = ($what === 'mails' ? 'kurivo-mails-' : 'kurivo-events-') . $room . $stamp . '.csv';
$label = ($what === 'mails' ? 'メール_' : '記録_') . $room . $stamp . '.csv';
header('Content-Type: text/csv; charset=UTF-8');
header("Content-Disposition: attachment; filename=\"$name\"; filename*=UTF-8''" . rawurlencode($label));
echo $what === 'mails' ? Csv::mails($state) : Csv::events($state);
