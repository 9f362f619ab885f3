<?php
// Spam lesson: the "member page" that the follow-up mails link to.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('spam.member');
use Kurivo\Layout as L;
L::start('プレミアム会員ページ', '../../', 'flashy');
?>
<h1>プレミアム会員ページ</h1>
<div class="bill">
<p>会員番号：GX-<?= L::h(sprintf('%06d', crc32((string) ($_SERVER['REMOTE_ADDR'] ?? '')) % 1000000)) ?></p>
<p>お支払い状況：<b>未払い</b></p>
<p class="price">29,800円</p>
<p class="small">期限を過ぎると延滞料金がかかります。</p>
</div>
<div class="lesson">
<h2>これは授業のための練習ページです</h2>
<p>本当にお金を払う必要はありません。</p>
<a href="matome.php">この授業のまとめを見る</a>
</div>
<?php L::end();
