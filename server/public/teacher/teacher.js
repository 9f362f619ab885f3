// The teacher's page: asks the server for the class's state every few
// seconds and redraws the parts that changed. Every text from the server is
// put in with textContent, never as HTML: pupils write the mails.
(function () {
  'use strict';
  var csrf = document.body.getAttribute('data-csrf');
  // The room this page shows (?room=, '' for the default room): every request names it again.
  var room = document.body.getAttribute('data-room');
  var roomLabel = document.body.getAttribute('data-room-label');
  var api = 'api.php' + (room ? '?' + room : '');
  var state = null;
  var selected = {};        // recipients ticked in the composer, by name
  var REFRESH_MS = 3000;

  function $(id) { return document.getElementById(id); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) { e.className = cls; }
    if (text !== undefined && text !== null) { e.textContent = String(text); }
    return e;
  }
  function clear(node) { while (node.firstChild) { node.removeChild(node.firstChild); } }

  // --- tabs ---
  var tabs = $('tabs');
  function show(tab) {
    Array.prototype.forEach.call(tabs.querySelectorAll('button'), function (b) {
      b.classList.toggle('on', b.getAttribute('data-tab') === tab);
    });
    Array.prototype.forEach.call(document.querySelectorAll('section.tab'), function (s) {
      s.hidden = s.id !== 'tab-' + tab;
    });
  }
  tabs.addEventListener('click', function (ev) {
    var t = ev.target.getAttribute('data-tab');
    if (t) { show(t); }
  });

  function say(text, bad) {
    var m = $('message');
    m.textContent = text;
    m.className = bad ? 'message bad' : 'message';
    m.hidden = false;
    clearTimeout(say.timer);
    say.timer = setTimeout(function () { m.hidden = true; }, 8000);
  }

  // --- the server ---
  function act(fields) {
    var body = new URLSearchParams();
    body.append('csrf', csrf);
    Object.keys(fields).forEach(function (k) {
      var v = fields[k];
      if (Array.isArray(v)) { v.forEach(function (x) { body.append(k + '[]', x); }); } else { body.append(k, v); }
    });
    return fetch(api, { method: 'POST', body: body, credentials: 'same-origin',
                              headers: { 'X-CSRF-Token': csrf } })
      .then(function (r) { return r.json(); })
      .then(function (j) {
        if (j.ok) { say(j.message); } else { say(j.error || 'できませんでした。', true); }
        refresh();
        return j;
      })
      .catch(function () { say('サーバーにつながりません。', true); });
  }

  function refresh() {
    return fetch(api, { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) {
        if (r.status === 403) { location.reload(); throw new Error('logged out'); }
        return r.json();
      })
      .then(function (j) {
        if (!j.ok) {
          // The server says what failed (the database, say); the last state stays on screen.
          $('conn').textContent = j.error || 'サーバーにつながりません';
          $('conn').classList.add('bad');
          return;
        }
        state = j;
        $('conn').textContent = '更新 ' + new Date().toLocaleTimeString('ja-JP');
        $('conn').classList.remove('bad');
        draw();
      })
      .catch(function () {
        $('conn').textContent = 'サーバーにつながりません';
        $('conn').classList.add('bad');
      });
  }

  // --- drawing ---
  function draw() {
    $('lesson').textContent = state.lesson ? '授業の開始 ' + state.lesson.started + '　携帯 ' + state.phones.length + '台'
                                           : 'まだ授業がありません';
    $('paused').hidden = !state.paused;
    $('pause').textContent = state.paused ? 'この教室のメールを再開する' : 'この教室のメールを一時停止する';
    $('furigana').textContent = state.furigana ? '教材ページのふりがなを消す' : '教材ページにふりがなをつける';
    drawRooms();
    drawTiles();
    drawTimeline();
    drawMails();
    drawRecipients();
    drawScenarios();
    drawChains();
    drawOps();
    drawRefused();
  }

  // The rooms in use, as links that open the teacher's page on each; a room that starts while the page is open turns up.
  function drawRooms() {
    var box = $('rooms');
    var key = JSON.stringify(state.rooms);
    if (box.getAttribute('data-key') === key) { return; }
    box.setAttribute('data-key', key);
    clear(box);
    state.rooms.forEach(function (r) {
      var a = el('a', r.query === room ? 'on' : '', r.label);
      a.href = 'index.php' + (r.query ? '?' + r.query : '');
      a.setAttribute('data-room', r.id);
      if (r.query === room) { a.setAttribute('aria-current', 'page'); }
      box.appendChild(a);
      box.appendChild(document.createTextNode(' '));
    });
  }

  function ago(p) {
    var t = p.seconds_ago < 60 ? p.seconds_ago + '秒前' : Math.floor(p.seconds_ago / 60) + '分前';
    return (p.online ? '● オンライン' : '○ オフライン') + '（最後の確認 ' + t + '）';
  }

  function drawTiles() {
    var box = $('tiles');
    $('notiles').hidden = state.phones.length > 0;
    // Rebuilt only when something but the clock changed, so that a click is not lost to a redraw.
    var key = JSON.stringify(state.phones.map(function (p) { return [p.name, p.online, p.sent, p.received, p.steps]; }));
    if (box.getAttribute('data-key') === key) {
      state.phones.forEach(function (p, i) { box.children[i].querySelector('.status').textContent = ago(p); });
      return;
    }
    box.setAttribute('data-key', key);
    clear(box);
    state.phones.forEach(function (p) {
      var t = el('button', 'tile ' + (p.online ? 'online' : 'offline'));
      t.type = 'button';
      t.setAttribute('data-name', p.name);
      t.appendChild(el('div', 'name', p.name));
      t.appendChild(el('div', 'status', ago(p)));
      t.appendChild(el('div', 'counts', '送信 ' + p.sent + '通　受信 ' + p.received + '通'));
      var ul = el('ul', 'chips');
      // In the lessons' order, coloured by lesson, with the lesson's name on hover.
      state.steps.forEach(function (s) {
        if (p.steps.indexOf(s.key) < 0) { return; }
        var chip = el('li', 'chip l-' + s.key.split('_')[0], s.label);
        chip.title = s.lesson;
        ul.appendChild(chip);
      });
      if (!p.steps.length) { ul.appendChild(el('li', 'chip none', 'まだ教材の記録なし')); }
      t.appendChild(ul);
      t.addEventListener('click', function () { $('who').value = p.name; drawTimeline(); show('timeline'); });
      box.appendChild(t);
    });
  }

  function drawTimeline() {
    var who = $('who');
    var keep = who.value;
    var names = {};
    state.phones.forEach(function (p) { names[p.name] = true; });
    state.timeline.forEach(function (t) { names[t.who] = true; });
    while (who.options.length > 1) { who.remove(1); }
    Object.keys(names).sort(function (a, b) { return a.localeCompare(b, 'ja', { numeric: true }); })
      .forEach(function (n) { who.appendChild(new Option(n, n)); });
    who.value = names[keep] ? keep : '';
    var list = $('timeline');
    clear(list);
    var rows = state.timeline.filter(function (t) { return !who.value || t.who === who.value; }).slice().reverse();
    $('notimeline').hidden = rows.length > 0;
    rows.forEach(function (t) {
      var li = el('li', 'ev ' + t.type);
      li.appendChild(el('time', null, t.time.slice(11)));
      if (!who.value) { li.appendChild(el('b', null, t.who)); }
      li.appendChild(el('span', null, t.text));
      list.appendChild(li);
    });
  }
  $('who').addEventListener('change', drawTimeline);

  function drawMails() {
    var body = $('mails');
    clear(body);
    $('nomails').hidden = state.mails.length > 0;
    state.mails.slice().reverse().forEach(function (m) {
      var tr = el('tr', m.delivered ? '' : 'waiting');
      tr.appendChild(el('td', 'time', m.time.slice(11)));
      tr.appendChild(el('td', null, m.sender));
      tr.appendChild(el('td', null, m.recipient));
      var td = el('td', 'text');
      td.appendChild(el('div', 'subject', m.subject || '（件名なし）'));
      td.appendChild(el('pre', 'body', m.body));
      tr.appendChild(td);
      var st = el('td', 'state');
      if (m.delivered) {
        st.textContent = '届いた ' + m.delivered.slice(11);
      } else if (m.listed) {
        st.textContent = '送り出し中';
      } else {
        // A series' later mail waits for its time.
        st.appendChild(el('div', null, m.at > state.now ? m.time.slice(11) + ' に届く予定' : 'まだ届いていない'));
        var b = el('button', 'small', '取り消す');
        b.type = 'button';
        b.addEventListener('click', function () {
          if (confirm(m.sender + ' → ' + m.recipient + '「' + m.subject + '」を取り消しますか？')) {
            act({ action: 'withdraw', mail: String(m.id) });
          }
        });
        st.appendChild(b);
      }
      tr.appendChild(st);
      body.appendChild(tr);
    });
  }

  function drawRecipients() {
    var box = $('w-to');
    var names = state.phones.map(function (p) { return p.name; });
    var shown = Array.prototype.map.call(box.querySelectorAll('input'), function (i) { return i.value; });
    if (shown.join('\n') === names.join('\n')) { return; }
    clear(box);
    names.forEach(function (n) {
      var l = el('label', 'check');
      var c = document.createElement('input');
      c.type = 'checkbox';
      c.value = n;
      c.checked = !!selected[n];
      c.addEventListener('change', function () { selected[n] = c.checked; if (c.checked) { $('w-all').checked = false; } });
      l.appendChild(c);
      l.appendChild(document.createTextNode(' ' + n));
      box.appendChild(l);
    });
  }
  function recipients() {
    if ($('w-all').checked) { return ['*']; }
    return Object.keys(selected).filter(function (n) { return selected[n]; });
  }
  $('w-all').addEventListener('change', function () {
    if ($('w-all').checked) {
      selected = {};
      Array.prototype.forEach.call($('w-to').querySelectorAll('input'), function (i) { i.checked = false; });
    }
  });
  $('write').addEventListener('submit', function (ev) {
    ev.preventDefault();
    act({ action: 'send', sender: $('w-sender').value, to: recipients(), subject: $('w-subject').value,
          body: $('w-body').value }).then(function (j) {
      if (j && j.ok) { $('w-subject').value = ''; $('w-body').value = ''; }
    });
  });

  function drawScenarios() {
    var sel = $('s-id');
    if (sel.options.length === state.scenarios.length) { return; }
    clear(sel);
    state.scenarios.forEach(function (s) { sel.appendChild(new Option(s.title, s.id)); });
    preview();
  }
  function preview() {
    var s = state.scenarios.filter(function (x) { return x.id === $('s-id').value; })[0];
    if (!s) { return; }
    $('s-sender').value = s.sender;
    $('s-subject').textContent = s.subject;
    // A series shows its later mails too, each with its delay.
    $('s-body').textContent = s.body + (s.follow_ups || []).map(function (f) {
      var m = Math.floor(f.after_seconds / 60), sec = f.after_seconds % 60;
      return '\n\n――― ' + (m ? m + '分' : '') + (sec || !m ? sec + '秒' : '') + '後 ―――\n【' + f.subject + '】\n' + f.body;
    }).join('');
  }
  $('s-id').addEventListener('change', preview);
  $('scenario').addEventListener('submit', function (ev) {
    ev.preventDefault();
    act({ action: 'scenario', scenario: $('s-id').value, sender: $('s-sender').value, to: recipients() });
  });

  // --- the chain mails' spread, drawn as a tree from left to right ---
  var SVG = 'http://www.w3.org/2000/svg';
  function svg(tag, attrs, text) {
    var e = document.createElementNS(SVG, tag);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) { e.textContent = text; }
    return e;
  }
  function drawChains() {
    var box = $('chains');
    var key = JSON.stringify(state.spread);
    if (box.getAttribute('data-key') === key) { return; }
    box.setAttribute('data-key', key);
    clear(box);
    state.spread.forEach(function (c) {
      var fig = el('figure', 'chain');
      fig.appendChild(el('figcaption', null, c.title + '：届いた ' + c.received.length + '人、回した ' + c.forwarded.length + '人'));
      if (!c.nodes.length) { fig.appendChild(el('p', 'empty', 'まだだれにも送られていません。')); box.appendChild(fig); return; }
      var kids = {}, roots = [];
      c.nodes.forEach(function (n) {
        if (n.parent === null) { roots.push(n); } else { (kids[n.parent] = kids[n.parent] || []).push(n); }
      });
      var pos = {}, row = 0, maxDepth = 0;
      function place(n) {
        var ch = kids[n.name] || [];
        maxDepth = Math.max(maxDepth, n.depth);
        if (!ch.length) { pos[n.name] = { x: n.depth, y: row++ }; return; }
        ch.forEach(place);
        pos[n.name] = { x: n.depth, y: (pos[ch[0].name].y + pos[ch[ch.length - 1].name].y) / 2 };
      }
      roots.forEach(place);
      var W = 170, H = 44, BW = 130, BH = 30;
      var TOP = 40;
      var s = svg('svg', { width: (maxDepth + 1) * W + 20, height: row * H + TOP + 10, role: 'img',
                           'aria-label': c.title + 'の広がり' });
      var defs = svg('defs', {});
      var marker = svg('marker', { id: 'arrow-' + c.id, viewBox: '0 0 10 10', refX: 9, refY: 5,
                                   markerWidth: 7, markerHeight: 7, orient: 'auto-start-reverse' });
      marker.appendChild(svg('path', { d: 'M0 0 L10 5 L0 10 z', 'class': 'arrow' }));
      defs.appendChild(marker);
      s.appendChild(defs);
      var px = function (p) { return 10 + p.x * W; }, py = function (p) { return TOP + p.y * H; };
      c.edges.forEach(function (e) {
        var a = pos[e.from], b = pos[e.to];
        if (!a || !b) { return; }
        var d;
        if (b.x > a.x) {
          var x1 = px(a) + BW, y1 = py(a) + BH / 2, x2 = px(b), y2 = py(b) + BH / 2;
          d = 'M' + x1 + ' ' + y1 + ' C' + (x1 + 25) + ' ' + y1 + ' ' + (x2 - 25) + ' ' + y2 + ' ' + x2 + ' ' + y2;
        } else {
          // Back to someone who already had it: an arc over the boxes, top to top.
          var ax = px(a) + BW / 2, ay = py(a), bx = px(b) + BW / 2, by = py(b);
          var lift = Math.min(ay, by) - 30;
          d = 'M' + ax + ' ' + ay + ' C' + ax + ' ' + lift + ' ' + bx + ' ' + lift + ' ' + bx + ' ' + by;
        }
        s.appendChild(svg('path', { d: d, 'class': e.first ? 'edge' : 'edge again', 'marker-end': 'url(#arrow-' + c.id + ')' }));
      });
      c.nodes.forEach(function (n) {
        var p = pos[n.name];
        var g = svg('g', { 'class': 'node' + (n.origin ? ' origin' : '') + (n.forwards ? ' forwarded' : '') });
        g.appendChild(svg('rect', { x: px(p), y: py(p), width: BW, height: BH, rx: 6 }));
        g.appendChild(svg('text', { x: px(p) + 8, y: py(p) + 20 }, n.name + (n.forwards ? '　' + n.forwards + '回' : '')));
        s.appendChild(g);
      });
      fig.appendChild(s);
      fig.appendChild(el('p', 'hint', '赤い枠：回した人　点線：すでに持っていた人にもう一度回したメール'));
      box.appendChild(fig);
    });
  }

  function drawOps() {
    var body = $('ops');
    var key = JSON.stringify(state.phones.map(function (p) { return [p.name, p.address]; }));
    if (body.getAttribute('data-key') === key) { return; }
    body.setAttribute('data-key', key);
    clear(body);
    state.phones.forEach(function (p) {
      var tr = el('tr');
      tr.appendChild(el('td', null, p.name));
      tr.appendChild(el('td', null, p.address));
      [['名前を解放', 'release', 'の名前を解放しますか？ そのパソコンは、次にメールを確認したときに名前を取り直します。'],
       ['迷惑メールを始める', 'spam', 'に迷惑メールの返信を始めますか？']].forEach(function (b) {
        var td = el('td');
        var btn = el('button', 'small', b[0]);
        btn.type = 'button';
        btn.addEventListener('click', function () {
          if (confirm('「' + p.name + '」' + b[2])) { act({ action: b[1], name: p.name }); }
        });
        td.appendChild(btn);
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
  }

  // The PCs refused under a taken name, and the PCs barred for the lesson.
  function drawRefused() {
    var refused = state.refused || [], barred = state.barred || [];
    var body = $('refused'), key = JSON.stringify([refused, barred]);
    if (body.getAttribute('data-key') === key) { return; }
    body.setAttribute('data-key', key);
    clear(body);
    clear($('barred'));
    function button(td, label, question, fields) {
      var b = el('button', 'small', label);
      b.type = 'button';
      b.addEventListener('click', function () { if (confirm(question)) { act(fields); } });
      td.appendChild(b);
    }
    refused.forEach(function (r) {
      var tr = el('tr'), give = el('td'), bar = el('td');
      tr.appendChild(el('td', null, r.name));
      tr.appendChild(el('td', null, r.address));
      tr.appendChild(el('td', null, r.holder === null ? '（なし）' : r.holder));
      button(give, 'この名前をこのパソコンに渡す', '「' + r.name + '」をパソコン ' + r.address + ' に渡しますか？',
        { action: 'give_name', name: r.name, address: r.address });
      if (r.holder !== null) {
        button(bar, 'いま使っているパソコンを止める', 'パソコン ' + r.holder + ' をこの授業のあいだ止めますか？ 名前「' + r.name + '」は空きます。',
          { action: 'bar', address: r.holder });
      }
      tr.appendChild(give);
      tr.appendChild(bar);
      body.appendChild(tr);
    });
    $('norefused').hidden = refused.length > 0;
    barred.forEach(function (b) {
      var tr = el('tr'), td = el('td');
      tr.appendChild(el('td', null, b.address));
      tr.appendChild(el('td', null, b.time));
      button(td, '止めるのをやめる', 'パソコン ' + b.address + ' を止めるのをやめますか？', { action: 'bar', address: b.address, on: '0' });
      tr.appendChild(td);
      $('barred').appendChild(tr);
    });
  }

  $('newlesson').addEventListener('click', function () {
    if (confirm(roomLabel + 'で新しい授業を始めますか？\nこの教室のアドレス帳・メール・記録は空になります（CSVで保存するなら先に）。')) {
      act({ action: 'new_lesson' });
    }
  });
  $('pause').addEventListener('click', function () { act({ action: 'pause', on: state && state.paused ? '0' : '1' }); });
  $('furigana').addEventListener('click', function () { act({ action: 'furigana', on: state && state.furigana ? '0' : '1' }); });

  refresh();
  setInterval(refresh, REFRESH_MS);
})();
