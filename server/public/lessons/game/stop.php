<?php
// Game spending, step 2: the pupil stops, and sees what the pulls cost.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$num = static fn (string $k, int $max): int => max(0, min($max, (int) (is_string($_POST[$k] ?? null) ? $_POST[$k] : 0)));
$spent = $num('spent', 10_000_000);
$pulls = $num('pulls', 100_000);
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    Kurivo\Teacher\Recorder::step('game.stop', ['spent' => $spent, 'pulls' => $pulls], $room);
}
L::start('ガチャの結果', '../../');
?>
<h1>ガチャで使ったお金</h1>
<div class="bill">
<p class="price"><?= L::h(number_format($spent)) ?>円</p>
<p style="text-align:center"><?= $pulls ?>回ひきました</p>
</div>
<div class="lesson">
<h2>ふりかえってみよう</h2>
<p>1回300円でも、くり返すとすぐに大きな金額になります。お金は、この携帯に登録された<b>おうちの人のカード</b>から払われます。</p>
<p>「出現率アップ」「のこり時間」は、もっとひかせるためのしかけです。★5が出る確率は、1回あたり200回に1回です。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php L::end();
