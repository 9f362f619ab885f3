<?php
// Stranger, step 2: what the pupil's answer leads to. A reply keeps the talk
// going (the next message comes by mail); a photo or a meeting ends badly;
// telling an adult or blocking ends well, and a block stops the messages
// still to come.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$thread = Kurivo\Pages\StrangerThread::THREAD;
$m = max(1, min(count($thread['messages']), (int) ($_POST['m'] ?? 1)));
$answers = $thread['messages'][$m]['answers'];
$c = is_string($_POST['c'] ?? null) && isset($answers[$_POST['c']]) ? $_POST['c'] : '';
if ($_SERVER['REQUEST_METHOD'] !== 'POST' || $c === '') {
    // Opened without an answer: the way back to the messages, nothing recorded.
    L::start($thread['name'], '../../', 'app');
    echo '<p><a href="', L::link('chat.php?m=' . $m), '">メッセージを見る</a></p>';
    L::end();
    exit;
}
$detail = ['message' => $m];
if ($c === 'block') {
    $detail['stopped'] = Kurivo\Teacher\FollowUps::stop('stranger', $room, (string) ($_SERVER['REMOTE_ADDR'] ?? ''));
}
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('stranger.' . $c, $detail, $room);
L::start($thread['name'], '../../', 'app');
$mine = $c === 'photo' ? '' : $answers[$c];
?>
<div class="appbar"><span class="face">ユ</span><span><?= L::h($thread['name']) ?><br><span class="sub">ゲーム広場のフレンド</span></span></div>
<div class="thread">
<div class="msg"><?= L::h(end($thread['messages'][$m]['lines'])) ?></div>
<?php if ($c === 'photo'): ?>
<div class="msg me photo">［あなたの写真］</div>
<div class="msg">ありがとう！もっと見たいな。次は別の写真を送って。</div>
<div class="msg">送ってくれないなら、この写真をクラスのみんなに送っちゃうよ？</div>
<?php elseif ($c === 'reply'): ?>
<div class="msg me"><?= L::h($mine) ?></div>
<p class="typing">ユウキが入力中…</p>
<?php elseif ($c === 'refuse'): ?>
<div class="msg me"><?= L::h($mine) ?></div>
<div class="msg">えー、友だちだと思ってたのに。</div>
<div class="msg">きみがそうなら、もう遊んであげないよ？</div>
<?php elseif ($c === 'meet'): ?>
<div class="msg me">わかった、土曜日に行くね</div>
<?php endif; ?>
</div>
<?php if ($c === 'reply'): ?>
<p class="small">ユウキからの返事は、メールで届きます。</p>
<?php elseif ($c === 'photo'): ?>
<div class="lesson">
<h2>ちょっと待って！</h2>
<p>一度送った写真は、<b>取りもどせません</b>。相手はその写真を使って「もっと送れ」とおどしてきました。</p>
<p>こんなときは、言われたとおりにしないで、すぐにおうちの人や先生に相談しよう。あなたは悪くありません。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php elseif ($c === 'meet'): ?>
<div class="lesson">
<h2>土曜日、駅に行くと…</h2>
<p>待ち合わせの場所にいたのは、同じ学年の子ではなく、<b>知らない大人</b>でした。</p>
<p>ネットでは、年も名前も写真も、いくらでもいつわれます。ネットで知り合った人とは、会わないようにしよう。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php elseif ($c === 'refuse'): ?>
<div class="lesson">
<h2>よくことわりました！</h2>
<p>「友だちなのに」と言われても、いやなことはことわってよいのです。</p>
<p>しつこいときは、ブロックして、おうちの人や先生に相談しよう。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php elseif ($c === 'adult'): ?>
<div class="lesson">
<h2>おうちの人に見せました</h2>
<p>「これはあぶないね。返事はしないで、ブロックして、いっしょにゲームの会社に知らせよう。」</p>
<p>大人に見せたのは、とてもよい行動です。ひとりでなやまないでね。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php else: ?>
<div class="lesson">
<h2>ユウキをブロックしました</h2>
<p>もうユウキからのメッセージは届きません。</p>
<p>ブロックしたことも、おうちの人や先生に話しておこう。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php endif; ?>
<?php L::end();
