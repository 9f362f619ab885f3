<?php
// Chain mail, step 2: answers the pupil's choice and leads to the summary.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$forward = ($_POST['forward'] ?? '') === '1';
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // The teacher's page sees that this PC's phone reached this step.
    Kurivo\Teacher\Recorder::step('chain.answer', ['forward' => $forward], $room);
}
L::start('チェーンメール', '../../');
?>
<h1><?= $forward ? '回すと、どうなる？' : 'よく止めました！' ?></h1>
<div class="lesson">
<?php if ($forward): ?>
<p>あなたが5人に回し、その5人がまた5人に回すと、10回目には<b>約1000万人</b>に届く計算です。</p>
<p>たくさんのメールが、サーバーや友だちの迷惑になります。「回さないと不幸になる」ことは、<b>ありません</b>。</p>
<?php else: ?>
<p>回さなくても、何も起きません。あなたのところで止めたので、広がりませんでした。</p>
<?php endif; ?>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
