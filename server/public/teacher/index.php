<?php
// The teacher's page: log in, then the room's class at a glance and its lesson's controls (?room=, none: the default room).
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Http;
use Kurivo\Teacher\Lesson;

$http = new Http();
$auth = $http->auth;
$notice = '';

if (($_SERVER['REQUEST_METHOD'] ?? 'GET') === 'POST') {
    $action = is_string($_POST['action'] ?? null) ? $_POST['action'] : '';
    if ($action === 'logout') {
        if ($http->session !== null && $auth::csrfMatches($http->session, Http::givenCsrf())) {
            $auth->logout(Http::cookie(Http::COOKIE));
            Http::setCookie(Http::COOKIE, '', 1);
        }
        header('Location: ' . $http->link(Http::folder()), true, 303);
        exit;
    }
    if ($action === 'login') {
        // The login form carries the value of its own cookie, so another site cannot post it.
        $given = Http::givenCsrf();
        $expected = Http::cookie(Http::LOGIN_COOKIE);
        if ($expected === '' || !hash_equals($expected, $given)) {
            http_response_code(403);
            $notice = 'ページの有効期限が切れました。もう一度パスワードを入れてください。';
        } else {
            $pw = is_string($_POST['password'] ?? null) ? $_POST['password'] : '';
            $r = $auth->login($pw);
            if ($r['result'] === 'ok') {
                Http::setCookie(Http::COOKIE, $r['token']);
                Http::setCookie(Http::LOGIN_COOKIE, '', 1);
                header('Location: ' . $http->link(Http::folder()), true, 303);
                exit;
            }
            http_response_code($r['result'] === 'wait' ? 429 : 403);
            $notice = match ($r['result']) {
                'wrong' => 'パスワードがちがいます。' . (($r['wait'] ?? 0) > 0 ? "{$r['wait']}秒たってから、もう一度試してください。" : ''),
                'wait' => "パスワードのまちがいが続いたため、{$r['wait']}秒たってから試してください。",
                'address' => 'このパソコンからは先生用ページを使えません。',
                default => '',
            };
        }
    }
}

header('Content-Type: text/html; charset=UTF-8');
$title = 'ケータイ教室 先生用ページ';
$roomName = $http->room->title();
$head = '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">'
    . '<meta name="viewport" content="width=device-width, initial-scale=1">'
    . '<title>' . Http::h($roomName . '｜' . $title) . '</title><link rel="stylesheet" href="teacher.css"></head>';

if ($auth->passwordHash() === '') {
    // Nothing but how to set the password: there is no built-in one.
    echo $head, '<body class="gate"><main class="card"><h1>', Http::h($title), '</h1>';
    if ($auth->passwordMalformed()) {
        echo '<p class="bad">設定ファイルの <code>teacher_password_hash</code> にパスワードそのものが書かれています。',
            'パスワードは、下のコマンドで設定してください（設定ファイルには暗号化した形で入ります）。</p>';
    } else {
        echo '<p>先生用のパスワードがまだ設定されていません。</p>';
    }
    echo '<p>サーバーのパソコンで、管理者（root）として次のコマンドを実行し、パスワードを決めてください。</p>',
        '<pre>kurivo-teacher-password</pre>',
        '<p>パッケージを使わずにサーバーのフォルダーから動かしているときは、そのフォルダーで ',
        '<code>php tools/teacher-password.php</code> を実行します。</p>',
        '<p>設定したら、このページを読みこみ直してください。</p></main></body></html>';
    exit;
}

if ($http->session === null) {
    $token = Http::cookie(Http::LOGIN_COOKIE);
    if (!preg_match('/^[0-9a-f]{32}$/', $token)) {
        $token = bin2hex(random_bytes(16));
        Http::setCookie(Http::LOGIN_COOKIE, $token);
    }
    echo $head, '<body class="gate"><main class="card"><h1>', Http::h($title), '</h1>';
    if ($notice !== '') {
        echo '<p class="bad" role="alert">', Http::h($notice), '</p>';
    }
    echo '<p class="roomname">', Http::h($roomName), '</p>',
        '<form method="post" action="', Http::h($http->link('index.php')), '" autocomplete="off">',
        '<input type="hidden" name="action" value="login">',
        '<input type="hidden" name="csrf" value="', Http::h($token), '">',
        '<label for="password">パスワード</label>',
        '<input type="password" id="password" name="password" autofocus required>',
        '<button type="submit">ログイン</button></form>',
        '<p class="hint">このページを守っているのはパスワードだけです。生徒のパソコンからも開けるので、',
        'パスワードは生徒に見せないでください（開けるパソコンは設定の <code>teacher_addresses</code> で限れます）。',
        'パスワードを忘れたら、サーバーのパソコンで管理者が <code>kurivo-teacher-password</code>',
        '（パッケージを使わないときは <code>php tools/teacher-password.php</code>）を実行して決め直します。</p></main></body></html>';
    exit;
}

$csrf = Http::h($http->session['csrf']);
// Read before anything of the page is sent: a database that fails here still gets its own page.
$rooms = Lesson::rooms($http->db, $http->now, $http->room);
$link = static fn (string $url): string => Http::h($http->link($url));
// An earlier lesson of the room, opened to be read (?lesson=N): nothing on the page acts on it.
$lessonId = ctype_digit((string) ($_GET['lesson'] ?? '')) ? (string) $_GET['lesson'] : '';
$tabs = ['class' => 'クラス', 'table' => '進み具合の表', 'timeline' => '記録', 'mails' => 'メール一覧', 'write' => 'メールを送る',
         'chain' => 'チェーンメールの広がり', 'run' => '授業の操作'];
?>
<?= $head ?>
<body data-csrf="<?= $csrf ?>" data-room="<?= Http::h($http->room->param()) ?>" data-room-label="<?= Http::h($roomName) ?>"
      data-lesson="<?= Http::h($lessonId) ?>"<?= $lessonId !== '' ? ' class="readonly"' : '' ?>>
<header class="top">
  <h1>ケータイ教室 先生用ページ</h1>
  <span id="room" class="roomname"><?= Http::h($roomName) ?></span>
  <span id="lesson" class="lessoninfo"></span>
  <span id="paused" class="pausedflag" hidden>メール一時停止中</span>
  <span id="holdflag" class="holdflag" hidden>「画面を見て」表示中</span>
  <span id="conn" class="conn"></span>
  <a class="tool" href="<?= $link('summary.php') ?>" target="_blank" rel="noopener">まとめ（投影用）</a>
  <a class="tool" href="<?= $link('seats.php') ?>" target="_blank" rel="noopener" id="seatslink">席のQRコード</a>
  <form method="post" action="<?= $link('index.php') ?>" class="inline">
    <input type="hidden" name="action" value="logout"><input type="hidden" name="csrf" value="<?= $csrf ?>">
    <button type="submit" class="tool">ログアウト</button>
  </form>
</header>
<nav class="rooms" aria-label="教室">
  <span class="hint">教室を切りかえる：</span>
  <span id="rooms"><?php foreach ($rooms as $r) {
      $here = $r->id === $http->room->id;
      echo '<a href="', Http::h($r->withQuery('index.php')), '" data-room="', Http::h($r->id), '"',
          $here ? ' class="on" aria-current="page"' : '', '>', Http::h($r->label()), '</a> ';
  } ?></span>
  <form method="get" action="index.php" class="inline" id="roomform">
    <label>ほかの教室 <input type="text" name="room" id="roomfield" maxlength="32" size="8" placeholder="例：2-1"
      pattern="[A-Za-z0-9][A-Za-z0-9._\-]{0,31}" title="半角の英字・数字と「.」「_」「-」（32文字まで）"></label>
    <button type="submit" class="small">開く</button>
  </form>
</nav>
<main>
<div id="down" class="down" role="alert" hidden></div>
<?php if ($lessonId !== ''): ?>
<p id="earlier" class="earlier">以前の授業を見ています（読むだけです。メールを送ったり名前を解放したりはできません）。
  <a href="<?= $link('index.php') ?>">いまの授業にもどる</a></p>
<?php endif; ?>
<div class="tabs" id="tabs" role="tablist" aria-label="表示">
<?php $first = true; foreach ($tabs as $id => $label): ?>
  <button type="button" role="tab" id="tabbtn-<?= $id ?>" data-tab="<?= $id ?>" aria-controls="tab-<?= $id ?>"
    aria-selected="<?= $first ? 'true' : 'false' ?>" tabindex="<?= $first ? '0' : '-1' ?>"<?= $first ? ' class="on"' : '' ?>><?= $label ?></button>
<?php $first = false; endforeach; ?>
</div>
<p id="message" class="message" role="status" hidden></p>

<section id="tab-class" class="tab" role="tabpanel" aria-labelledby="tabbtn-class">
  <h2 class="sr">クラス</h2>
  <div class="toolbar">
    <label class="inline">並べかた <select id="sort">
      <option value="name">名前の順</option><option value="progress">進んだ順</option><option value="offline">オフラインを後に</option>
    </select></label>
    <label class="inline">絞りこみ <input type="search" id="filter" size="10" placeholder="名前"></label>
    <label class="inline"><input type="checkbox" id="compact"> 小さく表示（40台を一画面に）</label>
    <span class="act holdbox">
      <label class="inline">表示する文 <input type="text" id="holdtext" size="18" maxlength="100" value="先生の話を聞きましょう。"></label>
      <button type="button" id="hold" class="strong">画面を見て（全員）</button>
      <button type="button" id="release" hidden>表示を解除する</button>
    </span>
  </div>
  <div id="tiles" class="tiles"></div>
  <p id="notiles" class="empty" hidden>まだ携帯がつながっていません。生徒の PC で携帯を開くと、次にメールを確かめたとき（20 秒以内）にここに出ます。</p>
  <section id="refusedbox" class="panel refused" hidden aria-labelledby="refused-h">
    <h3 id="refused-h">名前を使えなかったパソコン</h3>
    <p class="hint">ほかのパソコンが使っている名前を使おうとしたパソコンです。名前を正しいパソコンに渡したり、いたずらをするパソコンをこの授業のあいだ止めたりできます。</p>
    <table class="ops"><thead><tr><th scope="col">名前</th><th scope="col">使おうとしたパソコン</th><th scope="col">いま使っているパソコン</th><th scope="col">時刻</th><th scope="col">操作</th></tr></thead>
      <tbody id="refused"></tbody></table>
    <p id="norefused" class="empty" hidden>ありません。</p>
    <div id="barredbox" hidden>
      <table class="ops"><thead><tr><th scope="col">止めているパソコン</th><th scope="col">止めた時刻</th><th scope="col">操作</th></tr></thead><tbody id="barred"></tbody></table>
    </div>
  </section>
</section>

<section id="tab-table" class="tab" role="tabpanel" aria-labelledby="tabbtn-table" hidden>
  <h2 class="sr">進み具合の表</h2>
  <p class="hint">生徒ごとに、どの段階まで進んだか（初めて進んだ時刻）です。
    <a href="<?= $link('export.php?what=table') ?>" id="csv-table" data-csv="table">表をCSVで保存</a></p>
  <div class="scroll" tabindex="0" role="region" aria-label="進み具合の表（横に動かせます）"><table class="grid"><thead id="gridhead"></thead><tbody id="gridbody"></tbody></table></div>
</section>

<section id="tab-timeline" class="tab" role="tabpanel" aria-labelledby="tabbtn-timeline" hidden>
  <h2 class="sr">記録</h2>
  <label>だれの記録？ <select id="who"><option value="">クラス全員</option></select></label>
  <ol id="timeline" class="timeline"></ol>
  <p id="notimeline" class="empty" hidden>まだ記録がありません。</p>
</section>

<section id="tab-mails" class="tab" role="tabpanel" aria-labelledby="tabbtn-mails" hidden>
  <h2 class="sr">メール一覧</h2>
  <p class="hint">この授業のすべてのメールです。まだ届いていないメールは取り消せます（メールを一時停止すると、確かめてから取り消せます）。
    <a href="<?= $link('export.php?what=mails') ?>" id="csv-mails" data-csv="mails">メールをCSVで保存</a>　<a href="<?= $link('export.php?what=events') ?>" id="csv-events" data-csv="events">記録をCSVで保存</a></p>
  <table class="mails"><thead><tr><th scope="col">送信時刻</th><th scope="col">差出人</th><th scope="col">宛先</th><th scope="col">件名・本文</th><th scope="col">状態</th></tr></thead>
    <tbody id="mails"></tbody></table>
  <p id="nomails" class="empty" hidden>まだメールはありません。</p>
</section>

<section id="tab-write" class="tab" role="tabpanel" aria-labelledby="tabbtn-write" hidden>
  <div class="cols">
    <form id="write" class="panel">
      <h2>先生からメールを送る</h2>
      <label>差出人の名前 <input type="text" id="w-sender" value="先生" maxlength="15" required></label>
      <fieldset><legend>宛先</legend>
        <label class="all"><input type="checkbox" id="w-all" checked> 全員</label>
        <div id="w-to" class="checks"></div>
      </fieldset>
      <label>件名 <input type="text" id="w-subject" maxlength="100"></label>
      <label>本文 <textarea id="w-body" rows="6" maxlength="2000"></textarea></label>
      <button type="submit">送る</button>
    </form>
    <form id="scenario" class="panel">
      <h2>用意したメール（シナリオ）</h2>
      <label>メール <select id="s-id"></select></label>
      <label>差出人の名前 <input type="text" id="s-sender" maxlength="15"></label>
      <div class="preview"><div id="s-subject" class="subject"></div><pre id="s-body"></pre></div>
      <p class="hint">宛先は左の「宛先」で選んだ携帯です。{name} は生徒の名前に、{base} は携帯から見たこのサーバーのアドレスに置きかわります。</p>
      <button type="submit">このメールを送る</button>
      <button type="button" id="hold-chosen" class="strong">選んだ携帯に「画面を見て」</button>
    </form>
  </div>
</section>

<section id="tab-chain" class="tab" role="tabpanel" aria-labelledby="tabbtn-chain" hidden>
  <h2 class="sr">チェーンメールの広がり</h2>
  <p class="hint">チェーンメールを、だれがだれに回したかを表します（左が最初の差出人）。数字は回した回数です。</p>
  <div id="chains"></div>
</section>

<section id="tab-run" class="tab" role="tabpanel" aria-labelledby="tabbtn-run" hidden>
  <div class="panel act">
    <h2>授業</h2>
    <button type="button" id="newlesson" class="danger">新しい授業を始める</button>
    <span class="hint">この教室のアドレス帳・メールを空にして始めます（休み時間のあと、次のクラスの前に）。いまの授業の記録は下の「これまでの授業」に残ります。ほかの教室はそのままです。</span>
  </div>
  <div class="panel act">
    <h2>メールの一時停止</h2>
    <button type="button" id="pause">この教室のメールを一時停止する</button>
    <span class="hint">話し合いのあいだ、この教室の携帯にメールが届かないようにします。送られたメールは再開すると届きます。ほかの教室はそのままです。</span>
  </div>
  <div class="panel act">
    <h2>ふりがな</h2>
    <button type="button" id="furigana">教材ページにふりがなをつける</button>
    <span class="hint">この教室の教材ページの漢字に、読みがなをつけます（小学生のクラスに）。ほかの教室はそのままです。</span>
  </div>
  <div class="panel act">
    <h2>携帯ごとの操作</h2>
    <table class="ops"><thead><tr><th scope="col">名前</th><th scope="col">パソコン</th><th scope="col">名前の解放</th><th scope="col">迷惑メール</th></tr></thead><tbody id="ops"></tbody></table>
  </div>
  <div class="panel">
    <h2>これまでの授業</h2>
    <p class="hint">この教室の授業です。以前の授業は、読むだけで開けます（まとめとCSVも）。いらなくなった授業は消せます。</p>
    <table class="ops"><thead><tr><th scope="col">始まり</th><th scope="col">最後の接続</th><th scope="col">携帯</th><th scope="col">開く</th><th scope="col">消す</th></tr></thead><tbody id="lessons"></tbody></table>
  </div>
</section>
</main>
<script src="teacher.js"></script>
</body></html>
