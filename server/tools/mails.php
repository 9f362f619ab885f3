<?php
// For the teacher: lists the mails of the current lesson, e.g. the pupils'
// registration mails to spam_Mail.
//   php tools/mails.php              every mail of the current lesson
//   php tools/mails.php spam_Mail    only the mails to (or from) that name
//   php tools/mails.php --room=2-1   the same for a room other than the default one
// What pupils wrote stands between the lines 件名 and └: every line of it
// begins with │, so no mail can pass a line of its own for an entry, and a
// control or format character left in an old mail is shown as <U+....>.
declare(strict_types=1);

require dirname(__DIR__) . '/lib/bootstrap.php';

use Kurivo\Lessons;
use Kurivo\MailText;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

$room = Room::fromArguments($argv);
$name = $argv[1] ?? '';
$settings = Settings::load();
$store = Store::open($settings);
$lesson = Lessons::latest($store, $room);
if ($lesson === null) {
    echo $room->isDefault() ? '' : $room->title() . 'に', "まだ授業の記録がありません。\n";
    exit(0);
}

/** The text with every character that could steer the terminal shown by its number. */
function visible(string $s, bool $lines = false): string
{
    $s = mb_scrub($s, 'UTF-8');
    $pattern = $lines ? '/[\x00-\x08\x0B-\x1F\x7F\x{80}-\x{9F}\p{Cf}\x{2028}\x{2029}]/u'
                      : '/[\x00-\x08\x0A-\x1F\x7F\x{80}-\x{9F}\p{Cf}\x{2028}\x{2029}]/u';
    return (string) preg_replace_callback($pattern, static fn (array $m): string
        => sprintf('<U+%04X>', mb_ord($m[0], 'UTF-8')), $s);
}

$zone = $settings->timezone();
$sql = 'SELECT m.sender, m.recipient, m.subject, m.body, m.created_at, m.delivered_at, r.address AS refused
        FROM kurivo_mails m LEFT JOIN kurivo_refused r ON r.mail_id = m.id WHERE m.lesson_id = ?';
$params = [$lesson['id']];
if ($name !== '') {
    $sql .= ' AND (m.recipient = ? OR m.sender = ?)';
    array_push($params, $name, $name);
}
$mails = $store->all($sql . ' ORDER BY m.id', $params);
printf("%s授業の開始 %s　メール %d 通\n", $room->isDefault() ? '' : $room->title() . '　', MailText::date((int) $lesson['started_at'], $zone), count($mails));
foreach ($mails as $m) {
    $to = visible((string) $m['recipient']);
    if ($m['refused'] !== null) {
        $to .= '（名前を使えなかったパソコン ' . visible((string) $m['refused']) . '）';
    }
    printf("\n%s  %s → %s%s\n", MailText::date((int) $m['created_at'], $zone), visible((string) $m['sender']), $to,
        $m['delivered_at'] === null ? '' : '  (届いた)');
    echo '件名 │', visible((string) $m['subject']), "\n";
    foreach (explode("\n", visible((string) $m['body'], true)) as $line) {
        echo '     │', $line, "\n";
    }
    echo "     └\n";
}
