<?php
// Fake virus warning, step 2a: the "cleaning app" the warning pushes.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('virus.install', [], $room);
L::start('ウイルス駆除アプリ', '../../', 'alarm');
?>
<link rel="stylesheet" href="virus.css">
<h1>スーパー駆除 Pro</h1>
<p>アプリをダウンロードしています…</p>
<div class="bar"><span></span></div>
<p class="small">インストールすると、連絡先・写真・位置情報へのアクセスを許可したことになります。月額 3,980円。</p>
<div class="lesson">
<h2>ちょっと待って！</h2>
<p>警告を出したのは、あなたが見ていた<b>ウェブページ</b>です。ページには、携帯の中のウイルスを調べることはできません。</p>
<p>すすめられたアプリこそが、情報をぬすんだりお金をとったりする<b>あやしいアプリ</b>かもしれません。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
