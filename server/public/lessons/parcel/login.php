<?php
// Delivery message, step 2b: a log-in that asks for the phone number and a
// password. What is typed goes only to caught.php, which keeps none of it.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('parcel.login', [], $room);
L::start('はやぶさ便 会員ログイン', '../../', 'carrier');
?>
<div class="brand">はやぶさ便<small>会員ログイン</small></div>
<p>再配達のお申し込みには、ログインが必要です。</p>
<form method="post" action="<?= L::link('caught.php') ?>" autocomplete="off">
<label for="tel">携帯電話番号</label>
<input type="tel" id="tel" name="tel">
<label for="pw">パスワード</label>
<input type="password" id="pw" name="pw">
<button class="button" type="submit">ログインして申し込む</button>
</form>
<p class="small">※本人確認のため、携帯に届く確認コードの入力をお願いすることがあります。</p>
<?php L::end();
