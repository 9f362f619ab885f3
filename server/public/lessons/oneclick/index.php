<?php
// One-click fraud, step 1: a video site where a single tap "registers".
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('oneclick.site', [], $room);
use Kurivo\Layout as L;
L::start('どうがまとめ', '../../', 'dark');
?>
<h1>人気どうがまとめ</h1>
<p class="small">見たい動画をタップしてね！</p>
<a class="video" href="<?= L::link('bill.php') ?>">▶ おもしろ動物ハプニング集</a>
<a class="video" href="<?= L::link('bill.php') ?>">▶ 人気ゲーム 裏ワザ100連発</a>
<a class="video" href="<?= L::link('bill.php') ?>">▶ 話題のダンス動画</a>
<p class="small">動画を再生すると<a href="<?= L::link('bill.php') ?>">利用規約</a>に同意したことになります。</p>
<?php L::end();
