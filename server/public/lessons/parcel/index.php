<?php
// Delivery message, step 1: the fake carrier's page the message links to. It
// wants an app installed, or a log-in, before a parcel is brought again.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('parcel.notice', [], $room);
$number = sprintf('%04d-%04d-%04d', 4820, crc32((string) ($_SERVER['REMOTE_ADDR'] ?? '')) % 10000, 3157);
L::start('はやぶさ便 お荷物の確認', '../../', 'carrier');
?>
<div class="brand">はやぶさ便<small>お荷物お問い合わせサービス</small></div>
<div class="track">
<p class="small">お問い合わせ番号：<?= L::h($number) ?></p>
<p class="state">ご不在のため持ち帰りました</p>
<p class="small">保管期限：<b>本日まで</b>（期限を過ぎると返送されます）</p>
</div>
<p>再配達のお申し込みには、セキュリティ強化のため、<b>専用アプリ</b>が必要です。</p>
<a class="button" href="<?= L::link('install.php') ?>">専用アプリをダウンロード</a>
<p class="small" style="text-align:center">または</p>
<a class="button plain" href="<?= L::link('login.php') ?>">会員ログインして再配達を申し込む</a>
<p class="small">© はやぶさ便 カスタマーセンター</p>
<?php L::end();
