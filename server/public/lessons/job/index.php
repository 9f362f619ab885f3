<?php
// "High-paid job", step 1: a social network's timeline with a post offering
// easy money. Applying leads to the recruiter's DM; scrolling past is safe.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('job.post', [], $room);
L::start('タイムライン', '../../', 'sns');
?>
<div class="snsbar"><span>●</span> タイムライン</div>
<div class="post">
<div class="who"><span class="face">ミ</span><b>ミキ</b><span class="handle">@miki_0412・2時間</span></div>
<p class="text">テスト終わった〜！ 週末は友だちとカラオケ行く！</p>
<div class="counts"><span>♡ 12</span><span>↻ 0</span></div>
</div>
<div class="post ad">
<div class="who"><span class="face" style="background:#111;color:#ffe066">￥</span><b>高収入ワーク</b><span class="handle">@kousyuunyu_work・5分</span></div>
<p class="text"><b>【急募】高収入・即日・簡単！</b><br>日給5万円以上！ その日のうちに現金で払います。スマホ1台でOK。学生も大歓迎！ くわしくはDMで。</p>
<div class="counts"><span class="hot">♡ 1.2万</span><span>↻ 3,481</span></div>
<a class="button" href="<?= L::link('dm.php') ?>">DMで応募する</a>
<form method="post" action="<?= L::link('end.php') ?>"><button class="button plain" type="submit" name="c" value="leave">気になるけど、スルーする</button></form>
</div>
<div class="post">
<div class="who"><span class="face">ケ</span><b>ケンタ</b><span class="handle">@kenta_fc・3時間</span></div>
<p class="text">部活の試合、勝った！！</p>
<div class="counts"><span>♡ 25</span><span>↻ 1</span></div>
</div>
<?php L::end();
