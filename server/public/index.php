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
<li><a href="<?= L::link('lessons/spam/index.php') ?>">1. 迷惑メール<small>「無料」の登録をすると、どうなるかな？</small></a></li>
<li><a href="<?= L::link('lessons/oneclick/index.php') ?>">2. ワンクリック詐欺<small>動画を見ようとしたら…</small></a></li>
<li><a href="<?= L::link('lessons/phishing/index.php') ?>">3. フィッシング詐欺<small>本物そっくりのログイン画面</small></a></li>
<li><a href="<?= L::link('lessons/privacy/index.php') ?>">4. 個人情報の書き込み<small>掲示板にプロフィールを書くと？</small></a></li>
<li><a href="<?= L::link('lessons/virus/index.php') ?>">5. にせのウイルス警告<small>「感染しています」と出たら？</small></a></li>
<li><a href="<?= L::link('lessons/chain/index.php') ?>">6. チェーンメール<small>「5人に回して」と届いたら？</small></a></li>
</ul>
<p class="small">友だちへのメールは「メール」ボタンから。</p>
<?php L::end();
