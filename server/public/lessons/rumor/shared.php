<?php
// "Is it true?", the other ending: the share spreads, then the post turns
// out to be false. The page shows how far it went, and how many of the
// class shared it too.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // The teacher's page sees that this PC's phone reached this step.
    Kurivo\Teacher\Recorder::step('rumor.shared', [], $room);
}
$class = Kurivo\Teacher\Recorder::pupilsAt('rumor.shared', $room);
// Each of 120 followers passes it to a few of theirs: five rounds in an hour.
$reach = [120, 480, 1900, 7600, 30000];
L::start('シェアしました', '../../', 'sns');
?>
<div class="snsbar"><span>●</span> シェアしました</div>
<p>あなたのシェアを見た人の数</p>
<p class="spread" id="spread" data-steps="<?= L::h(implode(',', $reach)) ?>"><?= L::h(number_format(end($reach))) ?>人</p>
<p class="small" style="text-align:center">フォロワー120人 → その人たちもシェアして、1時間で</p>
<?php if ($class > 0): ?>
<p class="small" style="text-align:center">このクラスでシェアした人：<b><?= $class ?>人</b></p>
<?php endif; ?>
<div class="official"><b>2時間後　駅前動物園のお知らせ</b><br>ライオンはにげていません。うその投稿に注意してください。</div>
<div class="lesson">
<h2>うそを広めてしまいました</h2>
<p>シェアを消しても、ほかの人がシェアした分は消えません。うその投稿は人をこわがらせ、動物園には問い合わせの電話が次々とかかります。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<script src="spread.js"></script>
<?php L::end();
