<?php
// Chain mail: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('チェーンメール', null);
?>
<div class="lesson">
<h2>チェーンメールって？</h2>
<p>「○人に回して」と、次々に転送させようとするメールです。不幸の話、うその「拡散希望」、お得な話などがあります。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>回さなくても、何も起きません。</li>
<li>回すと、友だちをこわがらせたり、うその情報を広めたりします。</li>
<li>友だちから届いても、書いた人はだれだかわかりません。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>回さない。返信もしない。</li>
<li>こわいときや、しつこく届くときは、おうちの人や先生に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
