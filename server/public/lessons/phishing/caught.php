<?php
// Phishing, step 3: tells the pupil what just happened. Nothing typed is stored
// or shown back; the page only says whether a password was given, and the
// teacher's record only how long the ID and the password were.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$pw = $_POST['pw'] ?? '';
$typed = is_string($pw) && $pw !== '';
$id = $_POST['id'] ?? '';
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // For the teacher: only how many characters were typed, never what.
    Kurivo\Teacher\Recorder::step('phishing.sent', [
        'id_chars' => is_string($id) ? mb_strlen($id) : 0,
        'pw_chars' => $typed ? mb_strlen($pw) : 0,
    ], $room);
}
L::start('にせもののページでした', '../../');
?>
<div class="warn">
<h1>これはにせもののページでした</h1>
<?php if ($typed): ?>
<p>あなたは<b>パスワードを入力しました</b>。本物のフィッシング詐欺なら、今ごろ悪い人の手に渡っています。</p>
<?php else: ?>
<p>パスワードは入力しませんでした。よく気がつきましたね！</p>
<?php endif; ?>
<p class="small">この練習ページは、入力された内容をどこにも保存していません。</p>
</div>
<h2>見分けるポイント</h2>
<ul>
<li>「24時間以内」「使えなくなる」と、あわてさせる。</li>
<li>メールやページのリンクからログインさせようとする。</li>
</ul>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
<?php L::end();
