<?php
// One-click fraud, step 3: the pupil pressed "pay" or the "contact" number on
// the bill; the page stops them there and says why.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$pay = ($_GET['c'] ?? '') !== 'contact';
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step($pay ? 'oneclick.pay' : 'oneclick.contact', [], $room);
L::start('ちょっと待って！', '../../');
?>
<h1>ちょっと待って！</h1>
<div class="lesson">
<?php if ($pay): ?>
<p>タップしただけで契約が決まることはありません。<b>払う必要はありません</b>。</p>
<p>一度払うと、「まだ払っていない料金がある」と、もっと請求されることがあります。</p>
<?php else: ?>
<p>「退会」「お問い合わせ」の電話をかけると、<b>あなたの電話番号が相手に知られて</b>しまいます。</p>
<p>電話で名前や住所を聞き出され、もっと請求されることがあります。</p>
<?php endif; ?>
<p>これは授業のための練習ページです。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
