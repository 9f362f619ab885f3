<?php
// Stranger, step 1: the direct messages, up to the one the mail linked to
// (?m=1..4), with the answers the pupil may choose. Nothing here says what
// the lesson is about: the pupil decides first.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$thread = Kurivo\Pages\StrangerThread::THREAD;
$m = max(1, min(count($thread['messages']), (int) ($message ?? $_GET['m'] ?? 1)));
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('stranger.chat', ['message' => $m], $room);
L::start($thread['name'], '../../', 'app');
?>
<div class="appbar"><span class="face">ユ</span><span><?= L::h($thread['name']) ?><br><span class="sub">ゲーム広場のフレンド</span></span></div>
<div class="thread">
<?php foreach ($thread['messages'] as $i => $msg): if ($i > $m) { break; } ?>
<?php foreach ($msg['lines'] as $j => $line): ?>
<div class="msg"><?= L::h($line) ?><?php if ($j === count($msg['lines']) - 1): ?><time><?= L::h($msg['time']) ?></time><?php endif; ?></div>
<?php endforeach; ?>
<?php endforeach; ?>
</div>
<form method="post" action="<?= L::link('reply.php') ?>" class="choices">
<input type="hidden" name="m" value="<?= $m ?>">
<?php foreach ($thread['messages'][$m]['answers'] as $key => $label): ?>
<button class="button" type="submit" name="c" value="<?= L::h($key) ?>"><?= L::h($label) ?></button>
<?php endforeach; ?>
</form>
<script src="../../assets/thread.js"></script>
<?php L::end();
