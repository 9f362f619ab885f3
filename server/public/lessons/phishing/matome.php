<?php
// Phishing: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('フィッシング詐欺', 'phishing');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「アカウントが使えなくなる」というお知らせから、本物そっくりのログイン画面に進み、IDとパスワードを入力するように言われました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>本物の会社のふりをして、パスワードなどをぬすむのがフィッシング詐欺です。</li>
<li>「24時間以内」「使えなくなる」と、あわてさせてきます。</li>
<li>にせのページは、見た目では本物と区別がつかないことがあります。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>メールやメッセージのリンクからはログインしない。いつも使っているアプリや、自分で開いた公式のページで確かめる。</li>
<li>パスワードを入力してしまったら、すぐにおうちの人や先生に相談して、パスワードを変える。</li>
<li>同じパスワードを、いくつものサービスで使わない。</li>
</ul>
<?php Kurivo\Pages\Summary::end('消費者ホットライン 188／警察の相談電話 #9110');
