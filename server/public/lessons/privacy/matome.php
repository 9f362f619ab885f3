<?php
// Personal information: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('個人情報の書き込み', 'privacy');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「友だちをふやそう」という掲示板に、名前や学校、町、電話番号を書くと、世界中のだれでも見られるページにのりました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>名前・学校・町・電話番号がそろうと、知らない人があなたを見つけたり、会いに来たりできてしまいます。</li>
<li>一度ネットに出た情報は、消してもだれかが保存しているかもしれません。</li>
<li>写真にも、制服や景色、名札から、場所や学校がわかる手がかりが写ります。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>本名・学校・住所・電話番号は、ネットに書かない。</li>
<li>書く前に「知らない人に見られても平気かな？」と考える。</li>
<li>書いてしまったら、消して、おうちの人や先生に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
