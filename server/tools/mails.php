<?php
// For the teacher: lists the mails of the current lesson, e.g. the pupils'
// registration mails to spam_Mail.
//   php tools/mails.php              every mail of the current lesson
//   php tools/mails.php spam_Mail    only the mails to (or from) that name
declare(strict_types=1);

require dirname(__DIR__) . '/lib/bootstrap.php';

use Kurivo\MailText;
use Kurivo\Settings;
use Kurivo\Store;

$name = $argv[1] ?? '';
$settings = Settings::load();
$store = Store::open($settings);
$lesson = $store->one('SELECT id, started_at FROM kurivo_lessons ORDER BY id DESC LIMIT 1');
if ($lesson === null) {
    echo "まだ授業の記録がありません。\n";
    exit(0);
}
$zone = $settings->timezone();
$sql = 'SELECT sender, recipient, subject, body, created_at, delivered_at FROM kurivo_mails WHERE lesson_id = ?';
$params = [$lesson['id']];
if ($name !== '') {
    $sql .= ' AND (recipient = ? OR sender = ?)';
    array_push($params, $name, $name);
}
$mails = $store->all($sql . ' ORDER BY id', $params);
printf("授業の開始 %s　メール %d 通\n", MailText::date((int) $lesson['started_at'], $zone), count($mails));
foreach ($mails as $m) {
    printf("\n%s  %s → %s%s\n件名: %s\n%s\n", MailText::date((int) $m['created_at'], $zone), $m['sender'],
        $m['recipient'], $m['delivered_at'] === null ? '' : '  (届いた)', $m['subject'], $m['body']);
}
