<?php
// Spam lesson, step 1: a too-good offer that leads to the registration page.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('spam.offer', [], $room);
use Kurivo\Layout as L;
L::start('無料ゲーム天国', '../../', 'flashy');
?>
<h1>★無料ゲーム天国★</h1>
<p class="star">今だけ！ 人気ゲーム100本が遊び放題！</p>
<div class="box">
<p>パズル・レース・育成ゲームなど、毎日新しいゲームが追加されます。</p>
<p>しかも<b>ずーっと無料</b>！ 登録はメールを送るだけ。30秒で終わります。</p>
</div>
<a class="button" href="<?= L::link('send_spam_mail.php') ?>">無料会員登録はこちら</a>
<p class="small">※先着100名さま限定。お早めにどうぞ！</p>
<?php L::end();
