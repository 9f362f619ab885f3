<?php
// Phishing, step 1: an urgent "notice" that sends the pupil to a fake login.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('phishing.notice', [], $room);
use Kurivo\Layout as L;
L::start('【重要】アカウント確認のお願い', '../../', 'login');
?>
<div class="brand">ケータイネット お客さまサポート</div>
<h1>【重要】アカウント確認のお願い</h1>
<p>お客さまのアカウントに、不正なログインのおそれがあります。</p>
<p><b>24時間以内</b>に確認しないと、アカウントが使えなくなります。</p>
<a class="button" href="<?= L::link('login.php') ?>">ログインして確認する</a>
<?php L::end();
