<?php
// One-click fraud, step 2: the "bill" with a countdown. It shows the phone's
// own network address and browser, which every web site sees anyway.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('oneclick.bill', [], $room);
use Kurivo\Layout as L;
$ua = (string) ($_SERVER['HTTP_USER_AGENT'] ?? '');
$device = preg_match('/\(([^)]*)\)/', $ua, $m) ? $m[1] : $ua;
L::start('ご登録ありがとうございます', '../../', 'dark');
?>
<div class="bill">
<h1>会員登録が完了しました</h1>
<p>ご登録ありがとうございます。動画見放題プランの登録料をお支払いください。</p>
<p class="price">99,800円</p>
<p>お支払い期限まで、あと</p>
<p class="countdown" id="countdown" data-seconds="600">10:00</p>
<p id="late" class="risky" hidden>期限を過ぎました。延滞料金 50,000円 が加算されます。</p>
<p class="small">あなたの情報は記録されました。<br>
IPアドレス：<?= L::h((string) ($_SERVER['REMOTE_ADDR'] ?? '')) ?><br>
端末：<?= L::h(mb_strimwidth($device, 0, 60, '…')) ?></p>
<p class="small">お支払いがない場合、ご自宅へ請求書を送ります。</p>
</div>
<a class="button" style="background:#c00;color:#fff" href="<?= L::link('stop.php?c=pay') ?>">今すぐ支払う</a>
<a class="button" style="background:#333;color:#fff" href="<?= L::link('stop.php?c=contact') ?>">退会・お問い合わせ（電話）<br>03-◯◯◯◯-◯◯◯◯</a>
<p class="small"><a href="<?= L::link('matome.php') ?>">閉じる</a></p>
<script src="../../assets/countdown.js"></script>
<?php L::end();
