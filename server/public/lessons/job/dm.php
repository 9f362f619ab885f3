<?php
// "High-paid job", step 2: the recruiter's DM asks for an ID photo and the
// home address before telling what the work is.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('job.apply', [], $room);
L::start('高収入ワーク', '../../', 'app dark-app');
?>
<div class="appbar"><span class="face" style="background:#111;color:#ffe066">￥</span><span>高収入ワーク<br><span class="sub">担当：ケン</span></span></div>
<div class="thread">
<div class="msg me">DMから応募します<time>20:01</time></div>
<div class="msg">応募ありがとう！ 仕事はかんたん。荷物を受け取って、言われた場所に運ぶだけ。1回5万円。</div>
<div class="msg">まず本人確認をするから、<b>学生証か保険証の写真</b>と、<b>住所</b>を送ってね。</div>
<div class="msg">連絡は、このあと送るアプリでするよ。やりとりは、あとで消える設定にしてね。<time>20:03</time></div>
</div>
<form method="post" action="<?= L::link('threat.php') ?>" class="choices">
<button class="button" type="submit" name="c" value="id">身分証の写真と住所を送る</button>
</form>
<form method="post" action="<?= L::link('end.php') ?>" class="choices">
<button class="button" type="submit" name="c" value="leave">やっぱりやめておく</button>
<button class="button" type="submit" name="c" value="help">おうちの人に相談する</button>
</form>
<?php L::end();
