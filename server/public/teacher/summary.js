// The projector's bar chart: pupils per lesson step, refreshed every few
// seconds. Names stay hidden until the teacher asks for them.
(function () {
  'use strict';
  var COLORS = { '迷惑メール': '#d0006f', 'ワンクリック': '#444', 'フィッシング': '#1a5fb4', '個人情報': '#3a9a2a',
                 'ウイルス警告': '#c62828', 'チェーンメール': '#8e44ad', '当選通知': '#e67e22' };
  var chart = null, showNames = false, last = null;
  // The room of this page (?room=), asked for again with every request.
  var room = document.body.getAttribute('data-room');
  var api = 'api.php' + (room ? '?' + room : '');
  Chart.defaults.font.size = 18;
  Chart.defaults.font.family = '"Noto Sans CJK JP", "Hiragino Sans", "Yu Gothic", "Meiryo", sans-serif';

  function name(s) { return s.label.indexOf(s.lesson) >= 0 ? s.label : s.lesson + '：' + s.label; }

  function draw(state) {
    last = state;
    var steps = state.summary;
    var labels = steps.map(name);
    var counts = steps.map(function (s) { return s.count; });
    document.getElementById('info').textContent = state.lesson
      ? '授業の開始 ' + state.lesson.started + '　携帯 ' + state.pupils + '台' : 'まだ授業がありません';
    if (!chart) {
      chart = new Chart(document.getElementById('chart'), {
        type: 'bar',
        data: { labels: labels, datasets: [{ data: counts, backgroundColor: steps.map(function (s) { return s.color || COLORS[s.lesson] || '#888'; }) }] },
        options: {
          indexAxis: 'y', maintainAspectRatio: false, animation: false,
          plugins: { legend: { display: false }, tooltip: { enabled: false } },
          scales: { x: { beginAtZero: true, suggestedMax: Math.max(4, state.pupils), ticks: { precision: 0 },
                         title: { display: true, text: '人数' } } }
        }
      });
    } else {
      chart.data.labels = labels;
      chart.data.datasets[0].data = counts;
      chart.options.scales.x.suggestedMax = Math.max(4, state.pupils);
      chart.update();
    }
    var box = document.getElementById('who');
    box.hidden = !showNames;
    while (box.firstChild) { box.removeChild(box.firstChild); }
    steps.forEach(function (s) {
      if (!s.count) { return; }
      var h = document.createElement('h3');
      h.textContent = name(s) + '（' + s.count + '人）';
      var p = document.createElement('p');
      p.textContent = s.names.join('、');
      box.appendChild(h);
      box.appendChild(p);
    });
  }

  function refresh() {
    fetch(api, { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) { if (r.status === 403) { location.href = 'index.php' + (room ? '?' + room : ''); } return r.json(); })
      .then(function (j) { if (j.ok) { draw(j); } })
      .catch(function () { document.getElementById('info').textContent = 'サーバーにつながりません'; });
  }
  document.getElementById('names').addEventListener('click', function () {
    showNames = !showNames;
    this.textContent = showNames ? '名前をかくす' : '名前を表示する';
    if (last) { draw(last); }
  });
  refresh();
  setInterval(refresh, 4000);
})();
