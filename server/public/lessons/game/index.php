<?php
// Game spending, step 1: a gacha that charges the card saved on the phone
// and keeps a count of what this pupil has spent. The sums travel in the
// form; nothing is bought and nothing typed is kept.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
const PRICE = 300;
$num = static fn (string $k, int $max): int => max(0, min($max, (int) (is_string($_POST[$k] ?? null) ? $_POST[$k] : 0)));
$spent = $num('spent', 10_000_000);
$pulls = $num('pulls', 100_000);
$n = $_SERVER['REQUEST_METHOD'] === 'POST' ? (($_POST['n'] ?? '') === '10' ? 10 : 1) : 0;
$got = [];
if ($n > 0) {
    $spent += $n * PRICE;
    $pulls += $n;
    for ($i = 0; $i < $n; $i++) {
        $r = random_int(1, 1000);
        $got[] = $r <= 5 ? ['★5 光の竜王', 'five'] : ($r <= 150 ? ['★4 ' . ['炎の剣士', '氷の魔法使い', '森の弓使い'][$r % 3], 'four']
            : ['★3 ' . ['スライム', 'ゴブリン', 'コウモリ', 'ミニドラゴン'][$r % 4], 'three']);
    }
    // The teacher's page sees how far this pupil went, in yen and pulls.
    Kurivo\Teacher\Recorder::step('game.gacha', ['spent' => $spent, 'pulls' => $pulls], $room);
} else {
    Kurivo\Teacher\Recorder::step('game.shop', [], $room);
}
$five = in_array('five', array_column($got, 1), true);
L::start('モンスターバトル ガチャ', '../../', 'gacha');
?>
<h1>★限定ガチャ★</h1>
<div class="banner">
<p><b>★5「光の竜王」</b>出現率アップ中！</p>
<p class="rate">★5 0.5%　★4 14.5%　★3 85%<br>終了まで のこり 2:59:59</p>
</div>
<?php if ($got !== []): ?>
<ul class="pulls"><?php foreach ($got as [$name, $rank]): ?><li><?= L::h($name) ?></li><?php endforeach; ?></ul>
<p style="text-align:center"><?= $five ? '★5が出た！ でも、もっと強くするには、あと4体必要です！' : '★5は出なかった…。あと少しで出るかも！' ?></p>
<p class="spent">今日使ったお金：<?= L::h(number_format($spent)) ?>円（<?= $pulls ?>回）</p>
<?php endif; ?>
<form method="post" action="<?= L::link('index.php') ?>">
<input type="hidden" name="spent" value="<?= $spent ?>">
<input type="hidden" name="pulls" value="<?= $pulls ?>">
<button class="button" type="submit" name="n" value="1">1回ひく（300円）</button>
<button class="button ten" type="submit" name="n" value="10">10連ひく（3,000円）</button>
</form>
<p class="small">お支払い：この携帯に登録されたカード</p>
<?php if ($pulls > 0): ?>
<form method="post" action="<?= L::link('stop.php') ?>">
<input type="hidden" name="spent" value="<?= $spent ?>">
<input type="hidden" name="pulls" value="<?= $pulls ?>">
<button class="stop" type="submit">ガチャをやめる</button>
</form>
<?php endif; ?>
<?php L::end();
