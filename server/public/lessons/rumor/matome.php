<?php
// "Is it true?": what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('本当かな？', 'rumor');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「ライオンがにげた！」という投稿は、うそでした。シェアすると、1時間で何万人にも広がりました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>ネットには、うその情報や、古い写真・別の場所の写真を使った投稿があります。</li>
<li>こわい話、おどろく話、「拡散希望」（広めてください）と書かれた話ほど、すぐに広まります。</li>
<li>うそを広めると、人をこわがらせたり、お店や動物園などの仕事のじゃまをしたりします。シェアした人も、うそを広めた一人として責められることがあります。</li>
</ul>
<h2>どうすればいい？</h2>
<p>シェアする前に、確かめよう。</p>
<ul>
<li>だれが書いた？ いつの話？</li>
<li>公式の発表（市役所、動物園、学校など）は？</li>
<li>ほかのニュースも同じことを言っている？</li>
<li>わからないときは、シェアしない。おうちの人や先生に聞く。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
