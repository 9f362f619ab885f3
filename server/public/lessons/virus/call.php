<?php
// Fake virus warning, step 2b: the "support centre" the warning wants called.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('virus.call', [], $room);
L::start('サポートセンター', '../../', 'alarm');
?>
<link rel="stylesheet" href="virus.css">
<h1>サポートセンター</h1>
<p class="big">「お電話ありがとうございます。すぐに遠隔操作で駆除します。」</p>
<p>「まず、こちらの指示どおりにアプリを入れてください。作業料金は 29,800円 です。コンビニでカードを買って、番号を教えてください。」</p>
<div class="lesson">
<h2>ちょっと待って！</h2>
<p>これは<b>サポート詐欺</b>です。電話をかけると、お金をだましとられたり、携帯を勝手に操作されたりします。</p>
<p>本物の会社は、ウェブページの警告で電話をかけさせることはありません。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
