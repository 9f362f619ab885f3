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

/** @return list<?int> each reply's bill in yen, or null where it names none */
$amounts = static function (): array {
    try {
        $data = json_decode((string) @file_get_contents(Kurivo\Settings::load()->path('spam_replies')), true);
    } catch (Throwable $e) {
        error_log('kurivo: the member page could not read the spam replies: ' . $e->getMessage());
        $data = null;
    }
    return array_map(static fn ($r): ?int => is_array($r) && is_int($r['amount'] ?? null) ? $r['amount'] : null,
        is_array($data['replies'] ?? null) ? array_values($data['replies']) : []);
};
/** The last reply this PC's phone has been sent in its room's newest lesson, or -1. */
$lastStep = static function () use ($room): int {
    try {
        $db = Kurivo\Store::open(Kurivo\Settings::load());
        $lesson = Kurivo\Lessons::latest($db, $room);
        if ($lesson === null) {
            return -1;
        }
        $phone = $db->one('SELECT name FROM kurivo_phones WHERE lesson_id = ? AND address = ? ORDER BY last_seen DESC LIMIT 1',
            [$lesson['id'], (string) ($_SERVER['REMOTE_ADDR'] ?? '')]);
        $row = $phone === null ? null : $db->one('SELECT MAX(step) AS s FROM kurivo_spam WHERE lesson_id = ? AND phone = ? AND sent = 1',
            [$lesson['id'], (string) $phone['name']]);
        return $row === null || $row['s'] === null ? -1 : (int) $row['s'];
    } catch (Throwable $e) {
        // The page still shows a bill, the first one, when the records cannot be read.
        error_log('kurivo: the member page could not read the spam replies sent: ' . $e->getMessage());
        return -1;
    }
};

$bills = $amounts();
$named = array_values(array_filter($bills, static fn (?int $a): bool => $a !== null));
$fee = $named[0] ?? 0;
$due = $fee;
foreach (array_slice($bills, 0, $lastStep() + 1) as $a) {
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
