<?php
// Personal information, step 2: shows the profile as everyone would see it and
// points at what gives the pupil away. Nothing is stored.
declare(strict_types=1);
require dirname(__DIR__, 3) . '/lib/bootstrap.php';
// The room first: a malformed one gets 400 before anything is recorded.
$room = Kurivo\Layout::room();
use Kurivo\Layout as L;
$fields = [
    'nick' => ['ニックネーム', false],
    'real' => ['名前', true],
    'school' => ['学校名・学年', true],
    'town' => ['住んでいる町', true],
    'tel' => ['電話番号', true],
    'msg' => ['ひとこと', false],
];
$given = [];
foreach ($fields as $key => [$label, $risky]) {
    $v = $_POST[$key] ?? '';
    $v = is_string($v) ? trim(mb_substr($v, 0, 200)) : '';
    if ($v !== '') {
        $given[$key] = $v;
    }
}
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    // For the teacher: which fields held something, never their text.
    Kurivo\Teacher\Recorder::step('privacy.posted', ['fields' => array_keys($given)], $room);
}
$risky = array_keys(array_filter($fields, static fn (array $f, string $k): bool => $f[1] && isset($given[$k]),
    ARRAY_FILTER_USE_BOTH));
L::start('書きこみました', '../../', 'board');
?>
<h1>書きこみました！</h1>
<p class="small">世界中のだれでも、このプロフィールを見ることができます。</p>
<div class="profile">
<?php if ($given === []): ?>
<p>（何も書きませんでした）</p>
<?php endif; ?>
<?php foreach ($given as $key => $v): ?>
<p<?= in_array($key, $risky, true) ? ' class="risky"' : '' ?>><?= L::h($fields[$key][0]) ?>：<?= nl2br(L::h($v)) ?></p>
<?php endforeach; ?>
</div>
<div class="lesson">
<?php if ($risky !== []): ?>
<h2>赤い字のところに注意！</h2>
<p>名前・学校・町・電話番号がそろうと、知らない人があなたを見つけたり、会いに来たりできてしまいます。</p>
<?php else: ?>
<h2>よくできました</h2>
<p>あなたを特定できる情報は書きませんでした。</p>
<?php endif; ?>
<ul>
<li>一度ネットに出た情報は、消してもだれかが保存しているかもしれません。</li>
<li>写真にも、制服や景色から場所がわかる手がかりが写ります。</li>
<li>書く前に「知らない人に見られても平気かな？」と考えよう。</li>
</ul>
<p class="small">この練習ページは、書きこんだ内容をどこにも保存していません。</p>
</div>
<a href="<?= L::link('matome.php') ?>">まとめを見る</a>
<?php L::end();
