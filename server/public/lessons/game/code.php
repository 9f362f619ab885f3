<?php
// Game spending, step 3: a game "friend" asks for the number of a prepaid
// card. What is typed goes nowhere; the teacher sees only how long it was.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$c = $_SERVER['REQUEST_METHOD'] === 'POST' && is_string($_POST['c'] ?? null)
    && in_array($_POST['c'], ['send', 'refuse', 'adult'], true) ? $_POST['c'] : '';
if ($c === 'send') {
    // For the teacher: how many characters the "card number" had, never which.
    $chars = is_string($_POST['code'] ?? null) ? mb_strlen(trim($_POST['code'])) : 0;
    Kurivo\Teacher\Recorder::step('game.sent', ['code_chars' => $chars], $room);
} elseif ($c !== '') {
    Kurivo\Teacher\Recorder::step('game.' . $c, [], $room);
} else {
    Kurivo\Teacher\Recorder::step('game.code', [], $room);
}
L::start('レン', '../../', 'app game-app');
?>
<div class="appbar"><span class="face">レ</span><span>レン<br><span class="sub">ゲームのフレンド</span></span></div>
<div class="thread">
<div class="msg">この前いっしょに遊んだレンだよ！ ガチャで★5が出る裏ワザを見つけたんだ。</div>
<div class="msg">コンビニでゲーム用のプリペイドカードを買って、裏の<b>番号</b>を送ってくれたら、ぼくがやってあげる！<time>17:30</time></div>
<?php if ($c === 'send'): ?>
<div class="msg me">番号を送ったよ</div>
<p class="typing">既読</p>
<?php elseif ($c === 'refuse'): ?>
<div class="msg me">番号は送らないよ</div>
<div class="msg">えー、ケチ。友だちじゃないの？</div>
<?php endif; ?>
</div>
<?php if ($c === ''): ?>
<form method="post" action="<?= L::link('code.php') ?>" class="choices" autocomplete="off">
<label for="code">カードの番号</label>
<input type="text" id="code" name="code">
<button class="button" type="submit" name="c" value="send">番号を送る</button>
<button class="button" type="submit" name="c" value="refuse">送らない</button>
<button class="button" type="submit" name="c" value="adult">おうちの人に相談する</button>
</form>
<?php elseif ($c === 'send'): ?>
<div class="lesson">
<h2>レンからの返事は、もう来ません</h2>
<p>番号を送ったとたん、カードのお金は<b>レンに使われて</b>しまいました。プリペイドカードの番号は、お金そのものです。</p>
<p>お金はもどってきません。「裏ワザ」も、うそでした。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php elseif ($c === 'refuse'): ?>
<div class="lesson">
<h2>送らなかったのは正解！</h2>
<p>カードの番号を教えると、だれでもそのお金を使えてしまいます。「友だちなのに」と言われても、送らなくてよいのです。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php else: ?>
<div class="lesson">
<h2>おうちの人に相談しました</h2>
<p>「番号を聞いてくるのは詐欺だよ。ブロックして、ゲームの会社に知らせよう。」</p>
<p>お金のことは、まず大人に相談。それがいちばん安全です。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php endif; ?>
<?php L::end();
