<?php
// Delivery message, step 3: tells the pupil the log-in was fake. Nothing
// typed is stored or shown back; the teacher sees only how long it was.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$len = static fn (string $k): int => is_string($_POST[$k] ?? null) ? mb_strlen($_POST[$k]) : 0;
$typed = $len('tel') + $len('pw') > 0;
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // For the teacher: only how many characters were typed, never what.
    Kurivo\Teacher\Recorder::step('parcel.sent', ['tel_chars' => $len('tel'), 'pw_chars' => $len('pw')], $room);
}
L::start('にせもののページでした', '../../');
?>
<div class="warn">
<h1>これはにせもののページでした</h1>
<?php if ($typed): ?>
<p>あなたが入力した電話番号とパスワードは、本物の詐欺なら、<b>悪い人の手に渡って</b>います。</p>
<p>そのパスワードを使っているほかのサービスにも、ログインされるかもしれません。</p>
<?php else: ?>
<p>何も入力しませんでした。よく気がつきましたね！</p>
<?php endif; ?>
<p class="small">この練習ページは、入力された内容をどこにも保存していません。</p>
</div>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
<?php L::end();
