<?php
// For the teacher on the command line: the lesson and its names.
//   php tools/lesson.php names           the names of the lesson and the PCs that hold them
//   php tools/lesson.php release NAME    free a name, e.g. one a wrong PC took first
//   php tools/lesson.php new             start a new lesson: no names, no mail
// Each takes --room=2-1 first for a room other than the default one.
declare(strict_types=1);

require dirname(__DIR__) . '/lib/bootstrap.php';

use Kurivo\Lessons;
use Kurivo\MailText;
use Kurivo\Room;
use Kurivo\Settings;
use Kurivo\Store;

$usage = "使い方: php tools/lesson.php [--room=教室] names | release 名前 | new\n";
$room = Room::fromArguments($argv);
$settings = Settings::load();
$db = Store::open($settings);
$now = time();
$show = static fn (string $s): string => (string) preg_replace_callback(
    '/[\x00-\x1F\x7F\x{80}-\x{9F}\p{Cf}]/u', static fn (array $m): string => sprintf('<U+%04X>', mb_ord($m[0], 'UTF-8')),
    mb_scrub($s, 'UTF-8'));

switch ($argv[1] ?? '') {
    case 'new':
        $id = $db->transaction(static fn (): int => Lessons::startNew($db, $now, $room));
        echo $room->isDefault() ? '' : $room->title() . 'で', "新しい授業を始めました（授業 {$id}）。携帯電話は次の受信から新しい授業に入ります。\n";
        exit(0);
    case 'release':
        $name = $argv[2] ?? '';
        if ($name === '') {
            fwrite(STDERR, $usage);
            exit(2);
        }
        $done = $db->transaction(static fn (): bool
            => Lessons::releaseName($db, Lessons::current($db, $now, $settings, $room), $name));
        if (!$done) {
            echo '「', $show($name), "」を使っているパソコンはありません。\n";
            exit(1);
        }
        echo '「', $show($name), "」を空けました。次にこの名前で受信したパソコンが使えます。\n";
        exit(0);
    case 'names':
        $phones = $db->transaction(static fn (): array => Lessons::phones($db, Lessons::current($db, $now, $settings, $room)));
        if ($phones === []) {
            echo "この授業にはまだ名前がありません。\n";
        }
        $zone = $settings->timezone();
        foreach ($phones as $p) {
            printf("%-16s %-40s 最後の受信 %s\n", $show($p['name']), $show($p['address']), MailText::date($p['last_seen'], $zone));
        }
        exit(0);
    default:
        fwrite(STDERR, $usage);
        exit(2);
}
