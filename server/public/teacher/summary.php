<?php
// For the projector: how far the room's pupils got, as bars (how many of the class reached each step)
// and as the whole class at a glance; names hidden until asked. ?lesson=N: an earlier lesson of the room.
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Http;

$http = new Http();
if ($http->session === null) {
    header('Location: ' . $http->link(Http::folder()), true, 303);
    exit;
}
$lessonId = ctype_digit((string) ($_GET['lesson'] ?? '')) ? (string) $_GET['lesson'] : '';
header('Content-Type: text/html; charset=UTF-8');
?>
<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>授業のまとめ（<?= Http::h($http->room->label()) ?>）</title><link rel="stylesheet" href="teacher.css"></head>
<body class="summary" data-room="<?= Http::h($http->room->param()) ?>" data-lesson="<?= Http::h($lessonId) ?>">
<header class="bar">
  <h1>みんなはどこまで進んだかな？</h1>
  <span class="roomname" id="room"><?= Http::h($http->room->title()) ?></span>
  <span id="info" class="info"></span>
  <span class="views" role="tablist" aria-label="表示">
    <button type="button" role="tab" id="view-chart" aria-controls="chartpanel" aria-selected="true" tabindex="0" class="on">グラフ</button>
    <button type="button" role="tab" id="view-class" aria-controls="classpanel" aria-selected="false" tabindex="-1">クラス全体</button>
  </span>
  <button type="button" id="names" aria-pressed="false">名前を表示する</button>
  <a href="<?= Http::h($http->link('index.php')) ?>">先生用ページへ</a>
</header>
<main>
<div id="down" class="down" role="alert" hidden></div>
<section id="chartpanel" role="tabpanel" aria-labelledby="view-chart">
  <h2 class="sr">段階ごとの人数</h2>
  <div class="chartbox"><canvas id="chart" role="img" aria-label="教材の各段階まで進んだ人数"></canvas></div>
  <!-- A table does not shrink to the hidden box: its box does, or the projector's page would scroll. -->
  <div class="sr"><table><caption>段階ごとの人数</caption><thead><tr><th scope="col">段階</th><th scope="col">人数</th></tr></thead><tbody id="counts"></tbody></table></div>
  <div id="who" class="names" hidden></div>
</section>
<section id="classpanel" role="tabpanel" aria-labelledby="view-class" hidden>
  <h2 class="sr">クラス全体</h2>
  <ol id="seats" class="seats"></ol>
  <p class="legend" id="legend"></p>
</section>
</main>
<script src="../assets/vendor/chart.umd.min.js"></script>
<script src="summary.js"></script>
</body></html>
