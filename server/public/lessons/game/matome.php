<?php
// Game spending: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('game.matome', [], $room);
L::start('ゲームの課金のまとめ', '../../');
?>
<h1>ゲームの課金のまとめ</h1>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>ガチャを1回300円でひくうちに、使ったお金がどんどんふえました。ゲームの「友だち」は、プリペイドカードの番号をほしがりました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>ゲームの中のお金も、本物のお金です。登録されたカードなら、おうちの人が払うことになります。</li>
<li>「確率アップ」「期間限定」は、もっとお金を使わせるためのしかけです。</li>
<li>プリペイドカードの番号は、お金そのものです。教えたら、お金はもどりません。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>課金する前に、おうちの人と、使ってよい金額などのルールを決める。</li>
<li>カードの番号やパスワードは、だれにも教えない。</li>
<li>使いすぎたときや、だまされたときは、すぐにおうちの人に相談する。</li>
</ul>
<p class="small">相談できるところ：消費者ホットライン 188</p>
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php L::end();
