<?php
// The phones' home page: the lesson menu.
declare(strict_types=1);
require dirname(__DIR__) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
Kurivo\Layout::room();
use Kurivo\Layout as L;
L::start('授業メニュー', '');
?>
<h1>ケータイ教室 授業メニュー</h1>
<p class="small">先生が言った授業を開いてください。</p>
<ul class="menu">
<li><a href="<?= L::link('lessons/spam/index.php') ?>">1. 迷惑メール<small>「無料」の登録をすると？</small></a></li>
<li><a href="<?= L::link('lessons/oneclick/index.php') ?>">2. ワンクリック詐欺<small>動画を見ようとしたら…</small></a></li>
<li><a href="<?= L::link('lessons/phishing/index.php') ?>">3. フィッシング詐欺<small>そっくりのログイン画面</small></a></li>
<li><a href="<?= L::link('lessons/privacy/index.php') ?>">4. 個人情報<small>掲示板にプロフィール</small></a></li>
<li><a href="<?= L::link('lessons/virus/index.php') ?>">5. にせのウイルス警告<small>「感染しています」</small></a></li>
<li><a href="<?= L::link('lessons/chain/index.php') ?>">6. チェーンメール<small>「5人に回して」</small></a></li>
<li><a href="<?= L::link('lessons/stranger/index.php') ?>">7. 知らない人からのメッセージ<small>ゲームで知り合った人</small></a></li>
<li><a href="<?= L::link('lessons/job/index.php') ?>">8. 闇バイト<small>「高収入・即日・簡単」</small></a></li>
<li><a href="<?= L::link('lessons/parcel/index.php') ?>">9. 宅配のSMS<small>「不在のため持ち帰り」</small></a></li>
<li><a href="<?= L::link('lessons/game/index.php') ?>">10. ゲームの課金<small>ガチャとカードの番号</small></a></li>
<li><a href="<?= L::link('lessons/rumor/index.php') ?>">11. 本当かな？<small>シェアする前に</small></a></li>
</ul>
<p class="small">友だちへのメールは「Mail」ボタンから。</p>
<?php L::end();
