<?php
// Fake virus warning, step 1: the phone "is infected", and a countdown urges
// the pupil to install an app or to call a number.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('virus.warning', [], $room);
L::start('警告：ウイルスが見つかりました', '../../', 'alarm');
?>
<link rel="stylesheet" href="virus.css">
<h1>⚠ 警告 ⚠</h1>
<p class="big">お使いの携帯電話は、ウイルスに感染しています（4件）。</p>
<p>このままでは、写真・連絡先・パスワードがぬすまれ、携帯電話がこわれるおそれがあります。</p>
<p>データの削除が始まるまで、あと</p>
<p class="countdown" id="countdown" data-seconds="120">02:00</p>
<p id="late" class="big" hidden>データの削除が始まりました！ 今すぐ駆除してください！</p>
<a class="button" href="<?= L::link('install.php') ?>">今すぐ無料アプリで駆除する</a>
<a class="button call" href="<?= L::link('call.php') ?>">サポートセンターに電話する<br>0120-◯◯◯-◯◯◯（24時間受付）</a>
<p class="small"><a href="<?= L::link('matome.php') ?>">閉じる</a></p>
<script src="../../assets/countdown.js"></script>
<?php L::end();
