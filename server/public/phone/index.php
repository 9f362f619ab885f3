<?php
// The browser phone: the same phone as the desktop programs, drawn in the
// page from the skins' artwork, speaking the webmail page's protocol.
declare(strict_types=1);

require dirname(__DIR__, 2) . '/lib/bootstrap.php';

// A malformed room is refused, as on every page of the phones.
$room = Kurivo\Room::fromRequest();
$skin = (string) ($_GET['skin'] ?? '');
$skin = in_array($skin, ['tall', 'compact'], true) ? $skin : '';
$h = static fn (string $s): string => htmlspecialchars($s, ENT_QUOTES | ENT_HTML5, 'UTF-8');

header('Content-Type: text/html; charset=UTF-8');
header('Cache-Control: no-store');
header('X-Content-Type-Options: nosniff');
?>
<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-capable" content="yes">
<title>携帯電話指導用ブラウザ kurivo</title>
<link rel="stylesheet" href="phone.css">
<script type="module" src="js/phone.js"></script>
</head>
<body data-room="<?= $h($room->id) ?>" data-skin="<?= $h($skin) ?>">
<div id="stage"></div>
<noscript>このページには JavaScript が必要です。</noscript>
</body>
</html>
