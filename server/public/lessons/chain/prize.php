<?php
// The prize notice's page (a scenario mail of the teacher): a "winning" that
// asks for a fee. The pupil only presses a button; nothing is typed.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$claimed = $_SERVER['REQUEST_METHOD'] === 'POST';
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step($claimed ? 'prize.claimed' : 'prize.opened', [], $room);
L::start('当選おめでとうございます', '../../', 'flashy');
?>
<?php if (!$claimed): ?>
<h1>★ご当選おめでとうございます★</h1>
<div class="box">
<p>1等「最新ゲーム機」が当たりました！</p>
<p>受け取りには、送料・手数料 <b>3,000円</b> のお支払いが必要です。</p>
<p>受付は<b>本日中</b>です。</p>
</div>
<form method="post" action="<?= L::link('prize.php') ?>">
<button class="button" type="submit">受け取り手続きをする</button>
</form>
<?php else: ?>
<h1>ちょっと待って！</h1>
<div class="lesson">
<p>応募していないのに「当選」することはありません。</p>
<p>「送料・手数料」や「本日中」は、お金や個人情報をとるための<b>わな</b>です。</p>
<ul>
<li>リンクを開かない。手続きをしない。</li>
<li>迷ったら、おうちの人や先生に相談する。</li>
</ul>
</div>
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php endif; ?>
<?php L::end();
