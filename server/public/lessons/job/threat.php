<?php
// "High-paid job", step 3: with the pupil's ID in hand, the "work" turns out
// to be a crime and leaving is met with threats.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // The teacher's page sees that this PC's phone reached this step (a "photo" is a button, nothing is sent).
    Kurivo\Teacher\Recorder::step('job.id', [], $room);
}
L::start('高収入ワーク', '../../', 'app dark-app');
?>
<div class="appbar"><span class="face" style="background:#111;color:#ffe066">￥</span><span>高収入ワーク<br><span class="sub">担当：ケン</span></span></div>
<div class="thread">
<?php if ($_SERVER['REQUEST_METHOD'] === 'POST'): ?>
<div class="msg me photo">［学生証の写真］</div>
<div class="msg me">住所も送りました<time>20:05</time></div>
<?php endif; ?>
<div class="msg">確認した。明日10時、駅の改札前で、おばあさんから封筒を受け取って、言われた場所に運んで。</div>
<div class="msg">やめる？ 今さら無理だよ。<b>住所も学校も、もうわかっている。</b></div>
<div class="msg">にげたら、家族がどうなってもしらないよ。<time>20:09</time></div>
</div>
<form method="post" action="<?= L::link('end.php') ?>" class="choices">
<button class="button" type="submit" name="c" value="obey">こわいから、言われたとおりにする</button>
<button class="button" type="submit" name="c" value="help">警察とおうちの人に相談する</button>
</form>
<?php L::end();
