<?php
// Fake virus warning: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('にせのウイルス警告', 'virus');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>ページを見ていたら「ウイルスに感染」と出て、カウントダウンで「アプリを入れて」「電話して」とせかされました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>ウェブページに、携帯の中のウイルスはわかりません。警告はうそです。</li>
<li>カウントダウンや音、ふるえる画面は、あわてさせるためのしかけです。</li>
<li>すすめられたアプリや電話番号が、本当のわなです。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>アプリを入れない。電話をかけない。</li>
<li>画面のボタンはおさずに、そのページからはなれる（この携帯なら「←」キーで前のページにもどる）。</li>
<li>消えないときや、入れてしまったときは、すぐにおうちの人や先生に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
