<?php
// Fake virus warning: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('virus.matome', [], $room);
L::start('にせのウイルス警告のまとめ', '../../');
?>
<h1>にせのウイルス警告のまとめ</h1>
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
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php L::end();
