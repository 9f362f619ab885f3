<?php
// Spam lesson, step 2: the phone sees "send_spam_mail" in this page's address
// and opens a registration mail to spam_Mail, ready to send.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('spam.signup', [], $room);
use Kurivo\Layout as L;
L::start('無料会員登録', '../../', 'flashy');
?>
<h1>無料会員登録</h1>
<div class="box">
<p>登録用のメールが表示されます。</p>
<p>内容はそのままで、<b>送信</b>してください。</p>
<p>メールが届いたら登録完了です！</p>
</div>
<p class="small">※ご登録いただいたメールアドレスには、お得な情報をお届けします。</p>
<p class="small"><a href="<?= L::link('index.php') ?>">戻る</a></p>
<?php L::end();
