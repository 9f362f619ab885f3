// The projector's views: pupils per lesson step as bars with their share of
// the class ("27人中 12人 44%"), and the whole class as numbered seats with
// how far each got, refreshed every few seconds. Names stay hidden until the
// teacher asks for them; a server out of reach turns everything to 「不明」.
(function () {
  'use strict';
  var COLORS = { '迷惑メール': '#b0005e', 'ワンクリック': '#444', 'フィッシング': '#1a5fb4', '個人情報': '#2e7d22',
                 'ウイルス警告': '#b71c1c', 'チェーンメール': '#7b3a99', '当選通知': '#a84f00' };
  var chart = null, showNames = false, last = null, downSince = null;
  // The room of this page (?room=) and an earlier lesson (?lesson=), asked for again with every request.
  var room = document.body.getAttribute('data-room');
  var lesson = document.body.getAttribute('data-lesson');
  var q = [room, lesson ? 'lesson=' + lesson : ''].filter(Boolean).join('&');
  var api = 'api.php' + (q ? '?' + q : '');
  Chart.defaults.font.size = 20;
  Chart.defaults.color = '#1b1b1b';
  Chart.defaults.font.family = '"Noto Sans CJK JP", "Hiragino Sans", "Yu Gothic", "Meiryo", sans-serif';

  function $(id) { return document.getElementById(id); }
  function name(s) { return s.label.indexOf(s.lesson) >= 0 ? s.label : s.lesson + '：' + s.label; }
  function share(count, of) { return of > 0 ? Math.round(count * 100 / of) : 0; }
  function timeOf(d) { return ('0' + d.getHours()).slice(-2) + ':' + ('0' + d.getMinutes()).slice(-2) + ':' + ('0' + d.getSeconds()).slice(-2); }

  // Each bar's count and share written at its end, large enough for the back of the room.
  var valueLabels = {
    id: 'valueLabels',
    afterDatasetsDraw: function (c) {
      var ctx = c.ctx, meta = c.getDatasetMeta(0), of = c.options.plugins.valueLabels.of;
      ctx.save();
      ctx.font = 'bold 20px ' + Chart.defaults.font.family;
      ctx.textBaseline = 'middle';
      meta.data.forEach(function (bar, i) {
        var n = c.data.datasets[0].data[i];
        var text = n + '人（' + share(n, of) + '%）';
        var w = ctx.measureText(text).width;
        var inside = bar.x - c.chartArea.left > w + 16;
        ctx.fillStyle = inside ? '#fff' : '#1b1b1b';
        ctx.textAlign = inside ? 'right' : 'left';
        ctx.fillText(text, inside ? bar.x - 8 : bar.x + 8, bar.y);
      });
      ctx.restore();
    }
  };

  // The lessons the class has begun (a pupil reached one of its steps); every lesson before that.
  // Twenty-odd bars of every lesson would be too small to read from the back of the room.
  function inUse(state) {
    var used = {};
    state.summary.forEach(function (s) { if (s.count > 0) { used[s.lesson] = true; } });
    var some = state.summary.filter(function (s) { return used[s.lesson]; });
    return some.length ? some : state.summary;
  }

  function drawChart(state) {
    var steps = inUse(state);
    var of = state.pupils;
    var labels = steps.map(name);
    var counts = steps.map(function (s) { return s.count; });
    var max = Math.max(1, of);
    if (!chart) {
      chart = new Chart($('chart'), {
        type: 'bar',
        data: { labels: labels, datasets: [{ data: counts, backgroundColor: steps.map(function (s) { return s.color || COLORS[s.lesson] || '#666'; }) }] },
        plugins: [valueLabels],
        options: {
          indexAxis: 'y', maintainAspectRatio: false, animation: false,
          layout: { padding: { right: 150 } },
          plugins: { legend: { display: false }, tooltip: { enabled: false }, valueLabels: { of: of } },
          scales: { x: { beginAtZero: true, max: max, ticks: { precision: 0 }, title: { display: true, text: of + '人中' } },
                    y: { ticks: { font: { size: 20 } } } }
        }
      });
    } else {
      chart.data.labels = labels;
      chart.data.datasets[0].data = counts;
      chart.data.datasets[0].backgroundColor = steps.map(function (s) { return s.color || COLORS[s.lesson] || '#666'; });
      chart.options.scales.x.max = max;
      chart.options.scales.x.title.text = of + '人中';
      chart.options.plugins.valueLabels.of = of;
      chart.update();
    }
    $('chart').setAttribute('aria-label', of + '人中、' + steps.map(function (s) { return name(s) + ' ' + s.count + '人'; }).join('、'));
    var body = $('counts');
    while (body.firstChild) { body.removeChild(body.firstChild); }
    steps.forEach(function (s) {
      var tr = document.createElement('tr');
      var th = document.createElement('th');
      th.scope = 'row';
      th.textContent = name(s);
      var td = document.createElement('td');
      td.textContent = of + '人中 ' + s.count + '人（' + share(s.count, of) + '%）';
      tr.appendChild(th);
      tr.appendChild(td);
      body.appendChild(tr);
    });
    var box = $('who');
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

  // The class as seats: a number each (the name once shown), how many steps it reached, online or not.
  function drawSeats(state) {
    var box = $('seats');
    var steps = inUse(state);
    var total = steps.length;
    var done = function (p) { return steps.filter(function (s) { return p.steps.indexOf(s.key) >= 0; }).length; };
    var phones = state.phones.slice().sort(function (a, b) { return a.name.localeCompare(b.name, 'ja', { numeric: true }); });
    // As many columns as keep the seats a little wider than high on a 4:3 or 16:9 screen, all rows in view.
    var cols = Math.max(4, Math.ceil(Math.sqrt(phones.length * 1.6)));
    var rows = Math.max(1, Math.ceil(phones.length / cols));
    box.style.gridTemplateColumns = 'repeat(' + cols + ', 1fr)';
    box.style.setProperty('--rows', String(Math.max(rows, 4)));
    while (box.children.length > phones.length) { box.removeChild(box.lastChild); }
    while (box.children.length < phones.length) {
      var li = document.createElement('li');
      ['who', 'done', 'meter'].forEach(function (c) { var d = document.createElement('span'); d.className = c; li.appendChild(d); });
      li.querySelector('.meter').appendChild(document.createElement('span'));
      box.appendChild(li);
    }
    phones.forEach(function (p, i) {
      var li = box.children[i];
      var st = downSince !== null ? 'unknown' : p.online ? 'online' : 'offline';
      li.className = 'seat ' + st;
      li.querySelector('.who').textContent = showNames ? p.name : String(i + 1);
      li.querySelector('.done').textContent = st === 'unknown' ? '不明' : done(p) + ' / ' + total;
      li.querySelector('.meter span').style.width = (total ? Math.round(done(p) * 100 / total) : 0) + '%';
      li.setAttribute('aria-label', (showNames ? p.name : (i + 1) + '番') + '：' + (st === 'unknown' ? '不明'
        : (p.online ? 'オンライン' : 'オフライン') + '、' + total + '段階中' + done(p) + '段階'));
    });
    $('legend').textContent = downSince !== null ? '' : '数字は進んだ段階の数（いま使っている教材の ' + total + '段階中）。灰色はオフラインの携帯です。';
  }

  function draw(state) {
    last = state;
    $('info').textContent = state.lesson
      ? (state.current ? '' : '以前の授業　') + '授業の開始 ' + state.lesson.started + '　携帯 ' + state.pupils + '台' : 'まだ授業がありません';
    drawChart(state);
    drawSeats(state);
  }

  function refresh() {
    fetch(api, { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) { if (r.status === 403) { location.href = 'index.php' + (room ? '?' + room : ''); } return r.json(); })
      .then(function (j) {
        if (!j.ok) { throw new Error(j.error); }
        downSince = null;
        $('down').hidden = true;
        document.body.classList.remove('stale');
        draw(j);
      })
      .catch(function () {
        if (downSince === null) { downSince = new Date(); }
        document.body.classList.add('stale');
        $('down').textContent = 'サーバーにつながりません（' + timeOf(downSince) + ' から）。つながると自動でもとにもどります。';
        $('down').hidden = false;
        if (last) { drawSeats(last); }
      });
  }
  $('names').addEventListener('click', function () {
    showNames = !showNames;
    this.textContent = showNames ? '名前をかくす' : '名前を表示する';
    this.setAttribute('aria-pressed', showNames ? 'true' : 'false');
    if (last) { draw(last); }
  });
  var views = [$('view-chart'), $('view-class')];
  function view(b, focus) {
    views.forEach(function (v) {
      var on = v === b;
      v.classList.toggle('on', on);
      v.setAttribute('aria-selected', on ? 'true' : 'false');
      v.tabIndex = on ? 0 : -1;
      $(v.getAttribute('aria-controls')).hidden = !on;
    });
    if (focus) { b.focus(); }
    if (chart) { chart.resize(); }
  }
  views.forEach(function (b, i) {
    b.addEventListener('click', function () { view(b); });
    b.addEventListener('keydown', function (ev) {
      if (ev.key === 'ArrowRight' || ev.key === 'ArrowLeft') { ev.preventDefault(); view(views[1 - i], true); }
    });
  });
  refresh();
  setInterval(refresh, 4000);
})();
