<?php
// Stranger: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
// The teacher's page sees that this PC's phone reached this step.
Kurivo\Teacher\Recorder::step('stranger.matome', [], $room);
L::start('知らない人からのメッセージのまとめ', '../../');
?>
<h1>知らない人からのメッセージのまとめ</h1>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>ゲームで知り合った「同じ学年の友だち」が、ほめたり「ないしょだよ」とひみつを作ったりしながら、写真や会う約束をもとめてきました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>ネットでは、年も名前も写真も、いくらでもいつわれます。</li>
<li>「おうちの人にはないしょ」と言う人は、大人に知られたくない人です。</li>
<li>一度送った写真は消せません。広められたり、おどしに使われたりします。</li>
<li>送ってしまっても、あなたは悪くありません。すぐに相談しよう。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li><b>「会わない」</b>：ネットで知り合った人と、会う約束をしない。</li>
<li><b>「送らない」</b>：自分の写真や、名前・学校・住所を送らない。</li>
<li><b>「大人に相談」</b>：おうちの人や先生に見せる。相手はブロックする。</li>
</ul>
<p class="small">相談できるところ：24時間子供SOSダイヤル 0120-0-78310（いつでも、無料）／警察の相談電話 #9110</p>
<p class="small"><a href="<?= L::link('../../index.php') ?>">授業メニューへ戻る</a></p>
<?php L::end();
