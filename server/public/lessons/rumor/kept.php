<?php
// "Is it true?", the good ending: the pupil looked and did not share.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // The teacher's page sees that this PC's phone reached this step.
    Kurivo\Teacher\Recorder::step('rumor.kept', [], $room);
}
L::start('シェアしませんでした', '../../');
?>
<h1>よく確かめました！</h1>
<div class="lesson">
<p>あなたのところで、うその情報が止まりました。</p>
<p>こわい話や、おどろく話ほど、広めたくなります。だからこそ、シェアする前に確かめることが大切です。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
