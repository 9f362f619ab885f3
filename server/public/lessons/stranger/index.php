<?php
// Stranger, step 0: the game's board with the pupil's own post, where a
// friendly stranger's message comes in.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
Kurivo\Layout::room();
use Kurivo\Layout as L;
L::start('ゲーム広場', '../../', 'app game-app');
?>
<div class="appbar"><span class="face">G</span><span>ゲーム広場<br><span class="sub">フレンド募集・攻略の話</span></span></div>
<div class="thread">
<p class="day">きょう</p>
<div class="msg me">フレンド募集中！ ランクはゴールドです。いっしょに遊べる人いませんか？<time>18:55 あなたの投稿</time></div>
<div class="msg">ゴールドすごい！<time>18:58 たっくん</time></div>
</div>
<div class="box" style="background:#fff">
<p><b>新しいメッセージが1件あります</b></p>
<p class="small">ユウキ さんから</p>
<a class="button" style="background:#7b1fa2;color:#fff" href="<?= L::link('chat.php?m=1') ?>">メッセージを見る</a>
</div>
<?php L::end();
