<?php
// Delivery message, step 2a: the "app" asks for the phone's messages and
// contacts. Allowing it, or saying no, ends the story differently.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$answer = $_SERVER['REQUEST_METHOD'] === 'POST' ? (($_POST['allow'] ?? '') === '1') : null;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step(match ($answer) { true => 'parcel.allow', false => 'parcel.deny', null => 'parcel.install' }, [], $room);
L::start('はやぶさ便アプリ', '../../', 'carrier');
?>
<div class="brand">はやぶさ便<small>専用アプリ</small></div>
<?php if ($answer === null): ?>
<p>hayabusa-app.apk をダウンロードしました。</p>
<div class="progress"><span></span></div>
<div class="dialog">
<p><b>「はやぶさ便」に次の許可をあたえますか？</b></p>
<ul class="small">
<li>SMS（メッセージ）の送信と読み取り</li>
<li>連絡先の読み取り</li>
<li>電話の発信</li>
</ul>
<form method="post" action="<?= L::link('install.php') ?>">
<button class="button" type="submit" name="allow" value="1">許可する</button>
<button class="button plain" type="submit" name="allow" value="0">許可しない</button>
</form>
</div>
<?php elseif ($answer): ?>
<div class="warn">
<p>アプリが動き始めました。</p>
<p>あなたの携帯から、連絡先の人たちに<b>同じ「不在通知」</b>が勝手に送られています。</p>
<p>あなたの携帯のメッセージも、相手に読まれています。</p>
</div>
<div class="lesson">
<h2>ちょっと待って！</h2>
<p>これは宅配会社のアプリではなく、<b>携帯をのっとるアプリ</b>でした。友だちにまで、にせの通知を広げてしまいます。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php else: ?>
<div class="lesson">
<h2>許可しなかったのは正解！</h2>
<p>メッセージや連絡先を読みたがる「宅配アプリ」は、あやしいアプリです。</p>
<p>でも、ダウンロードしたファイルは残っています。おうちの人に見せて、消してもらおう。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php endif; ?>
<?php L::end();
