<?php
// For the projector: how many pupils of the room reached each step of each lesson, names hidden until asked.
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Http;

$http = new Http();
if ($http->session === null) {
    header('Location: ' . $http->link(Http::folder()), true, 303);
    exit;
}
header('Content-Type: text/html; charset=UTF-8');
?>
<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>授業のまとめ（<?= Http::h($http->room->label()) ?>）</title><link rel="stylesheet" href="teacher.css"></head>
<body class="summary" data-room="<?= Http::h($http->room->param()) ?>">
<h1>みんなはどこまで進んだかな？</h1>
<div class="bar">
  <span class="roomname" id="room"><?= Http::h($http->room->title()) ?></span>
  <span id="info" class="hint"></span>
  <button type="button" id="names">名前を表示する</button>
  <a href="<?= Http::h($http->link('index.php')) ?>">先生用ページへ</a>
</div>
<div class="chartbox"><canvas id="chart" role="img" aria-label="教材の各段階まで進んだ人数"></canvas></div>
<div id="who" class="names" hidden></div>
<script src="../assets/vendor/chart.umd.min.js"></script>
<script src="summary.js"></script>
</body></html>
