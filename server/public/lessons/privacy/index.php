<?php
// Personal information, step 1: a bulletin board that invites a full profile.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('privacy.board', [], $room);
use Kurivo\Layout as L;
L::start('なかよし掲示板', '../../', 'board');
?>
<h1>なかよし掲示板</h1>
<p>プロフィールを書いて、友だちをふやそう！</p>
<form method="post" action="<?= L::link('posted.php') ?>" autocomplete="off">
<label for="nick">ニックネーム</label><input type="text" id="nick" name="nick">
<label for="real">名前（本名）</label><input type="text" id="real" name="real">
<label for="school">学校名・学年</label><input type="text" id="school" name="school">
<label for="town">住んでいる町</label><input type="text" id="town" name="town">
<label for="tel">電話番号</label><input type="tel" id="tel" name="tel">
<label for="msg">ひとこと</label><textarea id="msg" name="msg" rows="2"></textarea>
<button class="button" type="submit">書きこむ</button>
</form>
<?php L::end();
