<?php
// "Is it true?", step 2: the checks a pupil can make before sharing, each
// with what it shows here; then the pupil decides.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('rumor.checked', [], $room);
L::start('確かめてみよう', '../../', 'sns');
?>
<div class="snsbar"><span>●</span> 確かめてみよう</div>
<ol class="checks">
<li><b>だれが書いた？</b><br>「まちの情報局」は、先週できたばかりのアカウント。ほかの投稿は、ほとんどありません。</li>
<li><b>その写真は本物？</b><br>同じ写真が、何年も前に外国のニュースで使われていました。</li>
<li><b>公式の発表は？</b>
<div class="official"><b>駅前動物園のお知らせ</b><br>ライオンはにげていません。動物はみんな元気です。うその投稿に注意してください。</div></li>
<li><b>ほかのニュースは？</b><br>テレビや新聞のニュースは、どこも伝えていません。</li>
</ol>
<form method="post" action="<?= L::link('kept.php') ?>">
<button class="button" type="submit">シェアしない</button>
</form>
<form method="post" action="<?= L::link('shared.php') ?>">
<button class="button plain" type="submit">それでもシェアする</button>
</form>
<?php L::end();
