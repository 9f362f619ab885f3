<?php
// "High-paid job": what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('job.matome', [], $room);
L::start('闇バイトのまとめ', '../../');
?>
<h1>闇バイトのまとめ</h1>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「高収入・即日・簡単」（お金がたくさん・その日のうちに・かんたん）の投稿に応募すると、身分証（学生証や保険証）の写真と住所をもとめられ、送ったあとは「家族がどうなっても…」とおどされました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>楽に大金がもらえる仕事は、ふつうはありません。「運ぶだけ」「受け取るだけ」は、詐欺やどろぼうの手伝いです。</li>
<li>身分証や住所を送ると、それを使っておどされ、やめにくくされます。</li>
<li>言われたとおりに動いた人は、警察につかまります。やらせた人は、助けてくれません。</li>
<li>おどされても、警察は、相談した人とその家族を守ってくれます。だから、やめてにげてよいのです。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>「高収入・即日・簡単」の投稿には、応募しない。DMもしない。</li>
<li>身分証の写真や住所は、ネットで知り合った人に送らない。</li>
<li>送ってしまったり、おどされたりしたら、すぐにおうちの人と警察に相談する。</li>
</ul>
<p class="small">相談できるところ：警察の相談電話 #9110／あぶないときは 110番／24時間子供SOSダイヤル 0120-0-78310</p>
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php L::end();
