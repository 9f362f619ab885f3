<?php
// A sheet to print and hand out: the room's phone address and one card per seat, each with a QR code
// that opens the phone in a tablet's browser under the seat's name (/phone/?room=R&name=N).
// The names are typed one a line, or made from a prefix and a range of numbers (PC01 ... PC40).
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Names;
use Kurivo\Teacher\Http;
use Kurivo\Teacher\RoomNotes;

$http = new Http();
if ($http->session === null) {
    header('Location: ' . $http->link(Http::folder()), true, 303);
    exit;
}

/** Enough cards for the largest class and a few spares; more are left off, said so. */
const MOST_SEATS = 200;

$get = static fn (string $k, string $default = ''): string => is_string($_GET[$k] ?? null) ? $_GET[$k] : $default;
$typed = str_replace("\r", '', $get('names'));
$prefix = $get('prefix', 'PC');
$from = ctype_digit($get('from')) ? (int) $get('from') : 1;
$to = ctype_digit($get('to')) ? (int) $get('to') : 0;
// The server as the tablets reach it, which need not be how the teacher's browser reached it.
$phonesBase = RoomNotes::linkBase($http->db, $http->settings, $http->room, Http::base());
$base = trim($get('base'));
if (!preg_match('~^https?://[^\s/?#]+(/[^\s?#]*)?$~i', $base)) {
    $base = $phonesBase;
}
$base = rtrim($base, '/') . '/';

$wanted = [];
if (trim($typed) !== '') {
    foreach (explode("\n", $typed) as $line) {
        if (trim($line) !== '') {
            $wanted[] = trim($line);
        }
    }
} elseif ($to >= $from && $to > 0) {
    $width = strlen((string) $to);
    for ($n = $from; $n <= $to && count($wanted) <= MOST_SEATS; ++$n) {
        $wanted[] = $prefix . str_pad((string) $n, $width, '0', STR_PAD_LEFT);
    }
}

// Each name as the webmail page will judge it when the tablet proposes it.
$max = $http->settings->int('max_name_length');
$seats = [];
$refused = [];
foreach ($wanted as $name) {
    if (isset($seats[$name])) {
        continue;
    }
    $problem = Names::problem($name, $max, '名前') ?? Names::unreadable($name, '名前');
    if ($problem === null && in_array($name, Names::RESERVED, true)) {
        $problem = 'この名前は使えません。';
    }
    if ($problem !== null) {
        $refused[$name] = $problem;
    } elseif (count($seats) < MOST_SEATS) {
        $seats[$name] = true;
    }
}
$dropped = max(0, count(array_unique($wanted)) - count($refused) - count($seats));

$roomQuery = $http->room->param();
// $readable: the address as printed under the code, for typing by hand: the name as it reads where
// that is unambiguous (a browser encodes it), the code itself always holding it percent-encoded.
$phoneUrl = static function (?string $name, bool $readable = false) use ($base, $roomQuery): string {
    $query = $roomQuery === '' ? [] : [$roomQuery];
    if ($name !== null) {
        $plain = $readable && preg_match('/^[^\s&#%+?=\/]+$/u', $name);
        $query[] = 'name=' . ($plain ? $name : rawurlencode($name));
    }
    return $base . 'phone/' . ($query === [] ? '' : '?' . implode('&', $query));
};
$h = [Http::class, 'h'];

header('Content-Type: text/html; charset=UTF-8');
?>
<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>席のQRコード（<?= $h($http->room->label()) ?>）</title><link rel="stylesheet" href="teacher.css"></head>
<body class="seatsheet">
<header class="top noprint">
  <h1>席のQRコード</h1>
  <span class="roomname"><?= $h($http->room->title()) ?></span>
  <a class="tool" href="<?= $h($http->link('index.php')) ?>">先生用ページへ</a>
</header>
<form method="get" action="seats.php" class="panel noprint" id="seatform">
  <?php if ($http->room->id !== ''): ?><input type="hidden" name="room" value="<?= $h($http->room->id) ?>"><?php endif; ?>
  <p class="hint">タブレットのカメラでQRコードを読むと、ブラウザーで携帯が開き、その席の名前が入ります。名前は1行に1つ書くか、番号で作ります。</p>
  <div class="cols">
    <label>名前（1行に1つ）<textarea name="names" id="names" rows="6"><?= $h($typed) ?></textarea></label>
    <fieldset><legend>番号で作る（名前が空のとき）</legend>
      <label class="inline">はじめの文字 <input type="text" name="prefix" id="prefix" size="6" maxlength="10" value="<?= $h($prefix) ?>"></label>
      <label class="inline"><input type="number" name="from" id="from" min="0" max="9999" value="<?= $from ?>"> から</label>
      <label class="inline"><input type="number" name="to" id="to" min="0" max="9999" value="<?= $to > 0 ? $to : '' ?>"> まで</label>
    </fieldset>
  </div>
  <label>タブレットから見たサーバーのアドレス <input type="text" name="base" id="base" value="<?= $h($base) ?>"></label>
  <button type="submit">QRコードを作る</button>
  <button type="button" id="print"<?= $seats === [] ? ' disabled' : '' ?>>印刷する</button>
  <?php if ($refused !== []): ?>
  <div class="bad" id="refused" role="alert"><p>次の名前はサーバーが受けつけないので、カードにしませんでした。</p><ul>
    <?php foreach ($refused as $name => $why): ?><li><?= $h($name) ?>：<?= $h($why) ?></li><?php endforeach; ?>
  </ul></div>
  <?php endif; ?>
  <?php if ($dropped > 0): ?><p class="bad" id="dropped">カードは<?= MOST_SEATS ?>枚までです（<?= $dropped ?>人分を省きました）。</p><?php endif; ?>
</form>
<main class="sheet">
  <section class="roomcard" aria-label="教室のアドレス">
    <div class="qr" data-url="<?= $h($phoneUrl(null)) ?>" role="img" aria-label="教室のアドレスのQRコード"></div>
    <div><h2><?= $h($http->room->title()) ?> の携帯</h2><p class="url"><?= $h($phoneUrl(null)) ?></p>
      <p class="hint">名前は、はじめに開いたときに決めます。</p></div>
  </section>
  <ol class="seatcards" id="seatcards">
    <?php foreach (array_keys($seats) as $name): $url = $phoneUrl((string) $name); ?>
    <li class="seatcard" data-name="<?= $h((string) $name) ?>">
      <div class="qr" data-url="<?= $h($url) ?>" role="img" aria-label="<?= $h((string) $name) ?> のQRコード"></div>
      <p class="name"><?= $h((string) $name) ?></p>
      <p class="url"><?= $h($phoneUrl((string) $name, true)) ?></p>
    </li>
    <?php endforeach; ?>
  </ol>
</main>
<script src="../assets/vendor/qrcode.js"></script>
<script src="seats.js"></script>
</body></html>
