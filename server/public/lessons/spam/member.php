<?php
// Spam lesson: the "member page" that the follow-up mails link to. Its bill
// is the one the latest reply to this PC's phone named, so the page and the
// mails tell the same story as the sums grow.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('spam.member', [], $room);
use Kurivo\Layout as L;

$bills = Kurivo\Pages\SpamBills::amounts();
$named = array_values(array_filter($bills, static fn (?int $a): bool => $a !== null));
$fee = $named[0] ?? 0;
$due = $fee;
foreach (array_slice($bills, 0, Kurivo\Pages\SpamBills::lastStep($room, (string) ($_SERVER['REMOTE_ADDR'] ?? '')) + 1) as $a) {
    $due = $a ?? $due;
}
$yen = static fn (int $n): string => number_format($n) . '円';
L::start('プレミアム会員ページ', '../../', 'flashy');
?>
<h1>プレミアム会員ページ</h1>
<div class="bill">
<p>会員番号：GX-<?= L::h(sprintf('%06d', crc32((string) ($_SERVER['REMOTE_ADDR'] ?? '')) % 1000000)) ?></p>
<p>お支払い状況：<b>未払い</b></p>
<?php if ($named !== []): ?>
<p>ご請求額</p>
<p class="price"><?= L::h($yen($due)) ?></p>
<?php endif; ?>
<?php if ($due > $fee): ?>
<p class="small">内訳：登録料 <?= L::h($yen($fee)) ?>、延滞料金 <?= L::h($yen($due - $fee)) ?></p>
<?php else: ?>
<?php if ($named !== []): ?>
<p class="small">内訳：登録料 <?= L::h($yen($fee)) ?></p>
<?php endif; ?>
<p class="small">期限を過ぎると延滞料金がかかります。</p>
<?php endif; ?>
</div>
<div class="lesson">
<h2>これは授業のための練習ページです</h2>
<p>本当にお金を払う必要はありません。</p>
<a href="<?= L::link('matome.php') ?>">この授業のまとめを見る</a>
</div>
<?php L::end();
