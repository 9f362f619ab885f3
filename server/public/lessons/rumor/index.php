<?php
// "Is it true?", step 1: a shocking post with a share button, and a way to
// look first.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('rumor.post', [], $room);
L::start('タイムライン', '../../', 'sns');
?>
<div class="snsbar"><span>●</span> タイムライン</div>
<div class="post">
<div class="who"><span class="face" style="background:#ccc;color:#333">？</span><b>まちの情報局</b><span class="handle">@machi_news_24・12分</span></div>
<p class="text"><b>【拡散希望】大変！ 駅前の動物園からライオンがにげたって！！</b> 近くの人は外に出ないで！ みんなに知らせて！</p>
<div class="pic">写真：夜の道を歩くライオン</div>
<div class="counts"><span class="hot">↻ 8,214</span><span>♡ 1.5万</span></div>
<form method="post" action="<?= L::link('shared.php') ?>">
<button class="button" type="submit">↻ シェアする</button>
</form>
<a class="button plain" href="<?= L::link('check.php') ?>">シェアする前に、確かめる</a>
</div>
<div class="post">
<div class="who"><span class="face">ア</span><b>アヤ</b><span class="handle">@aya_0815・5分</span></div>
<p class="text">え、こわい…。本当？</p>
</div>
<?php L::end();
