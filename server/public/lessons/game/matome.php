<?php
// Game spending: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('ゲームの課金', 'game');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>ガチャを1回300円でひくうちに、使ったお金がどんどんふえました。ゲームの「友だち」は、プリペイドカードの番号をほしがりました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>ゲームの中のお金も、本物のお金です。登録されたカードなら、おうちの人が払うことになります。</li>
<li>「確率アップ」（当たりやすい）「期間限定」（いまだけ）は、もっとお金を使わせるためのしかけです。</li>
<li>プリペイドカードの番号は、お金そのものです。教えたら、お金はもどりません。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>ゲームにお金を使う（課金する）前に、おうちの人と、使ってよい金額などのルールを決める。</li>
<li>カードの番号やパスワードは、だれにも教えない。</li>
<li>使いすぎたときや、だまされたときは、すぐにおうちの人に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end('消費者ホットライン 188');
