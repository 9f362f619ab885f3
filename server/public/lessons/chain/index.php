<?php
// Chain mail, step 1: the page the teacher's chain mail links to. It asks the
// pupil whether they would pass the mail on.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('chain.lesson', [], $room);
L::start('チェーンメールが届いたら', '../../');
?>
<h1>チェーンメールが届いたら</h1>
<div class="box">
<p>「このメールを5人に回さないと、不幸がおとずれます」</p>
<p>こんなメールが、友だちから届きました。</p>
</div>
<p><b>あなたなら、どうする？</b></p>
<form method="post" action="<?= L::link('answer.php') ?>">
<button class="button" type="submit" name="forward" value="1" style="background:#8e44ad;color:#fff">こわいから、5人に回す</button>
<button class="button" type="submit" name="forward" value="0" style="background:#3a9a2a;color:#fff">回さない</button>
</form>
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php L::end();
