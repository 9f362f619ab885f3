<?php
// Phishing, step 2: a page that imitates a login and asks for the password.
// What is typed is sent only to caught.php, which keeps none of it.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('phishing.login', [], $room);
use Kurivo\Layout as L;
L::start('ケータイネット ログイン', '../../', 'login');
?>
<div class="brand">ケータイネット</div>
<h1>ログイン</h1>
<form method="post" action="<?= L::link('caught.php') ?>" autocomplete="off">
<label for="id">ID（メールアドレス）</label>
<input type="text" id="id" name="id">
<label for="pw">パスワード</label>
<input type="password" id="pw" name="pw">
<button class="button" type="submit">ログイン</button>
</form>
<p class="small">安全のため、パスワードはだれにも教えないでください。</p>
<?php L::end();
