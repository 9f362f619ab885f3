<?php
// "High-paid job", the endings: scrolling past or leaving before sending
// anything is safe (and the recruiter's later mails never come); asking the
// police or an adult for help is safe; doing as told makes the pupil the one
// who is caught.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$c = is_string($_POST['c'] ?? null) && in_array($_POST['c'], ['leave', 'help', 'obey'], true) ? $_POST['c'] : '';
if ($_SERVER['REQUEST_METHOD'] !== 'POST' || $c === '') {
    // Opened without a choice: the way back to the post, nothing recorded.
    L::start('高収入ワーク', '../../', 'sns');
    echo '<p><a href="', L::link('index.php'), '">タイムラインを見る</a></p>';
    L::end();
    exit;
}
if ($c === 'leave') {
    // Never answered: the recruiter has no way to write again.
    Kurivo\Teacher\FollowUps::stop('job', $room, (string) ($_SERVER['REMOTE_ADDR'] ?? ''));
}
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('job.' . $c, [], $room);
L::start('高収入ワーク', '../../');
?>
<?php if ($c === 'leave'): ?>
<h1>はなれて正解！</h1>
<div class="lesson">
<p>「高収入・即日・簡単」な仕事は、ふつうはありません。こうした投稿は、犯罪の手伝いをさせる<b>闇バイト</b>の入り口です。</p>
<p>応募しなかったので、相手はあなたのことを何も知りません。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php elseif ($c === 'help'): ?>
<h1>相談して正解！</h1>
<div class="lesson">
<p>おどされても、言うことを聞く必要はありません。警察は、相談した人とその家族を守ってくれます。</p>
<p>おうちの人といっしょに、警察の相談電話 <b>#9110</b> に電話しよう。あぶないときは <b>110番</b>。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php else: ?>
<h1>次の日…</h1>
<div class="warn">
<p>封筒の中身は、お年寄りからだまし取ったお金でした。あなたは、詐欺の<b>「受け子」</b>（だまし取ったお金を受け取りに行く役）をさせられたのです。</p>
<p>言われた場所に行ったあなたは、警察につかまります。やらせた人は、あなたを助けてくれません。「知らなかった」では、すみません。</p>
</div>
<div class="lesson">
<p>おどされたときこそ、言うことを聞かずに、警察とおうちの人に相談しよう。</p>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
</div>
<?php endif; ?>
<?php L::end();
