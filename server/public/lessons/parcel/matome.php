<?php
// Delivery message: what the pupils should take away.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
Kurivo\Pages\Summary::start('宅配のSMS', 'parcel');
?>
<div class="lesson">
<h2>何が起きたかな？</h2>
<p>「不在のため持ち帰りました」というメッセージのリンクを開くと、宅配会社そっくりのページが、アプリを入れるか、ログインするように言ってきました。</p>
</div>
<h2>知っておこう</h2>
<ul>
<li>宅配会社や銀行のふりをしたSMS（ショートメッセージ）やメールが、たくさん送られています。</li>
<li>リンクから入れたアプリは、メッセージや連絡先をぬすんだり、友だちにまで同じメッセージを送ったりすることがあります。</li>
<li>「本日まで」「返送されます」は、あわてさせるための言葉です。</li>
</ul>
<h2>どうすればいい？</h2>
<ul>
<li>メッセージのリンクは開かない。荷物は、伝票の番号や、自分で開いた公式のサイトで確かめる。</li>
<li>アプリは、公式のアプリストアからだけ入れる。</li>
<li>入れてしまったり、入力してしまったりしたら、すぐにおうちの人に相談する。</li>
</ul>
<?php Kurivo\Pages\Summary::end('消費者ホットライン 188／警察の相談電話 #9110');
