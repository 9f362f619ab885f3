<?php
// One-click fraud: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('ワンクリック詐欺', 'oneclick');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>動画をタップしただけで「登録完了」と出て、お金を請求されました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>タップしただけで契約が決まることはありません。払う必要はありません。</li>
<li>IPアドレスや機種は、どのサイトにも自動で伝わる情報です。これだけでは名前も住所もわかりません。</li>
<li>カウントダウンは、あわてさせるためのしかけです。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>無視して、ページを閉じる。</li>
<li>書いてある連絡先に、電話やメールをしない。</li>
<li>心配なときは、おうちの人や先生に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
