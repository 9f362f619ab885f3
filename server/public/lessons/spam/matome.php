<?php
// Spam lesson: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
use Kurivo\Layout as L;
$room = Kurivo\Pages\Summary::start('迷惑メール', 'spam');
// The bills this PC's phone was sent, in turn, as its member page showed them.
$bills = array_map(static fn (int $a): string => number_format($a) . '円', Kurivo\Pages\SpamBills::received(
    Kurivo\Pages\SpamBills::amounts(), Kurivo\Pages\SpamBills::lastStep($room, (string) ($_SERVER['REMOTE_ADDR'] ?? ''))));
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「無料」の登録メールを送ったら、お金を払えというメールが次々と届きました。</p>
<?php if (count($bills) > 1): ?>
<p>あなたへの請求は <?= L::h(implode(' → ', $bills)) ?> と、どんどんふえていきました。</p>
<?php elseif (count($bills) === 1): ?>
<p>あなたには <?= L::h($bills[0]) ?> の請求が届きました。このままにしておくと、請求はもっとふえていきます。</p>
<?php endif; ?>
</div>
<h2>なぜ？</h2>
<ul>
<li>メールを送ると、あなたのメールアドレスが相手に知られます。</li>
<li>「無料」はさそうための言葉です。あとから料金を求めてきます。</li>
<li>「法的手続き」「学校へ連絡」はおどしです。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>あやしいページで登録しない。</li>
<li>届いたメールに返信しない。リンクも開かない。</li>
<li>お金は絶対に払わない。</li>
<li>こわくなったら、すぐにおうちの人や先生に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end();
