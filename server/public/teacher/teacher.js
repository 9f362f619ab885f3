// The teacher's page: asks the server for the class's state every few
// seconds and updates in place what changed, so that the teacher's focus,
// the scroll position and open details stay. Every text from the server is
// put in with textContent, never as HTML: pupils write the mails.
(function () {
  'use strict';
  var csrf = document.body.getAttribute('data-csrf');
  // The room this page shows (?room=, '' for the default room): every request names it again.
  var room = document.body.getAttribute('data-room');
  var roomLabel = document.body.getAttribute('data-room-label');
  // An earlier lesson, read only; '' for the room's lesson now.
  var lessonId = document.body.getAttribute('data-lesson');
  var readOnly = lessonId !== '';
  function query(extra) {
    var q = [room, lessonId ? 'lesson=' + lessonId : '', extra || ''].filter(Boolean).join('&');
    return q ? '?' + q : '';
  }
  var api = 'api.php' + query();
  var state = null;
  var selected = {};        // recipients ticked in the composer, by name
  var downSince = null;     // when the server stopped answering, null while it answers
  var REFRESH_MS = 3000;
  var TIMEOUT_MS = 5000;

  function $(id) { return document.getElementById(id); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) { e.className = cls; }
    if (text !== undefined && text !== null) { e.textContent = String(text); }
    return e;
  }
  function clear(node) { while (node.firstChild) { node.removeChild(node.firstChild); } }
  // Writes only what changed: an unchanged node is left as it is (and keeps focus and selection).
  function setText(node, text) { text = String(text); if (node.textContent !== text) { node.textContent = text; } }
  function setClass(node, cls) { if (node.className !== cls) { node.className = cls; } }
  function timeOf(d) { return ('0' + d.getHours()).slice(-2) + ':' + ('0' + d.getMinutes()).slice(-2) + ':' + ('0' + d.getSeconds()).slice(-2); }

  /**
   * Makes the element children of box the items, in order, each keyed: a node
   * of the same key is kept and updated, a new one made, one gone removed. A
   * node is moved only when the order changed; one holding the focus gets it back.
   */
  function sync(box, items, keyOf, make, update) {
    var have = {};
    Array.prototype.forEach.call(box.children, function (c) { have[c.getAttribute('data-key')] = c; });
    var prev = null;
    items.forEach(function (item) {
      var key = String(keyOf(item));
      var node = have[key];
      if (node) { delete have[key]; } else { node = make(item); node.setAttribute('data-key', key); }
      update(node, item);
      var want = prev ? prev.nextElementSibling : box.firstElementChild;
      if (node !== want) {
        var focused = document.activeElement && node.contains(document.activeElement) ? document.activeElement : null;
        box.insertBefore(node, want);
        if (focused) { focused.focus({ preventScroll: true }); }
      }
      prev = node;
    });
    Object.keys(have).forEach(function (k) { box.removeChild(have[k]); });
  }

  // --- tabs: ARIA tabs, arrow keys move between them ---
  var tabs = $('tabs');
  if (readOnly) {
    // Nothing is sent from an earlier lesson's page: its composer goes.
    $('tabbtn-write').hidden = true;
  }
  var tabButtons = Array.prototype.slice.call(tabs.querySelectorAll('[role=tab]')).filter(function (b) { return !b.hidden; });
  function show(tab, focus) {
    tabButtons.forEach(function (b) {
      var on = b.getAttribute('data-tab') === tab;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', on ? 'true' : 'false');
      b.tabIndex = on ? 0 : -1;
      if (on && focus) { b.focus(); }
    });
    Array.prototype.forEach.call(document.querySelectorAll('section.tab'), function (s) {
      s.hidden = s.id !== 'tab-' + tab;
    });
  }
  tabs.addEventListener('click', function (ev) {
    var b = ev.target.closest('[role=tab]');
    if (b) { show(b.getAttribute('data-tab')); }
  });
  tabs.addEventListener('keydown', function (ev) {
    var i = tabButtons.indexOf(document.activeElement);
    if (i < 0) { return; }
    var to = { ArrowRight: i + 1, ArrowLeft: i - 1, Home: 0, End: tabButtons.length - 1 }[ev.key];
    if (to === undefined) { return; }
    ev.preventDefault();
    var b = tabButtons[(to + tabButtons.length) % tabButtons.length];
    show(b.getAttribute('data-tab'), true);
  });

  function say(text, bad) {
    var m = $('message');
    m.textContent = text;
    m.className = bad ? 'message bad' : 'message';
    m.hidden = false;
    clearTimeout(say.timer);
    say.timer = setTimeout(function () { m.hidden = true; }, 8000);
  }

  // A control the teacher used may go when the page redraws (a released hold's button, a deleted
  // lesson's row): the focus then moves to the message that says what happened, not to the page's start.
  var actor = null;
  function shown(node) { return node.isConnected && !node.closest('[hidden]') && node.getClientRects().length > 0; }
  function keepFocus() {
    if (!actor) { return; }
    var a = document.activeElement;
    if (a === actor && shown(actor)) { return; }
    if (a === actor || a === document.body || a === null || !shown(a)) {
      var m = $('message');
      if (!m.hidden) { m.tabIndex = -1; m.focus({ preventScroll: true }); }
    }
    if (document.activeElement !== actor) { actor = null; }
  }

  // --- the server ---
  function act(fields) {
    if (readOnly) { return Promise.resolve(null); }
    actor = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
    var body = new URLSearchParams();
    body.append('csrf', csrf);
    Object.keys(fields).forEach(function (k) {
      var v = fields[k];
      if (Array.isArray(v)) { v.forEach(function (x) { body.append(k + '[]', x); }); } else { body.append(k, v); }
    });
    return fetch('api.php' + (room ? '?' + room : ''), { method: 'POST', body: body, credentials: 'same-origin',
                                                         headers: { 'X-CSRF-Token': csrf } })
      .then(function (r) { return r.json(); })
      .then(function (j) {
        if (j.ok) { say(j.message); } else { say(j.error || 'できませんでした。', true); }
        refresh();
        return j;
      })
      .catch(function () { say('サーバーにつながりません。', true); return null; });
  }

  var busy = false;
  function refresh() {
    if (busy) { return Promise.resolve(); }
    busy = true;
    var ctl = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = ctl ? setTimeout(function () { ctl.abort(); }, TIMEOUT_MS) : null;
    return fetch(api, { credentials: 'same-origin', cache: 'no-store', signal: ctl ? ctl.signal : undefined })
      .then(function (r) {
        if (r.status === 403) { location.reload(); throw new Error('logged out'); }
        return r.json();
      })
      .then(function (j) {
        if (!j.ok) {
          // The server answered but says what failed (the database, say): nothing shown is known any more.
          var failed = new Error(j.error || 'サーバーにつながりません');
          failed.serverText = j.error;
          throw failed;
        }
        state = j;
        downSince = null;
        $('down').hidden = true;
        document.body.classList.remove('stale');
        setText($('conn'), '更新 ' + timeOf(new Date()));
        $('conn').classList.remove('bad');
        draw();
      })
      .catch(function (e) {
        if (e && e.message === 'logged out') { return; }
        // Nothing the page shows is known any more: the tiles say so, and since when.
        if (downSince === null) { downSince = new Date(); }
        document.body.classList.add('stale');
        var d = $('down');
        var what = e && e.serverText ? e.serverText.replace(/。$/, '') : 'サーバーにつながりません';
        setText(d, what + '（' + timeOf(downSince) + ' から）。携帯のようすは分かりません。なおると自動でもとにもどります。');
        d.hidden = false;
        setText($('conn'), what);
        $('conn').classList.add('bad');
        if (state) { drawTiles(); }
      })
      .then(function () { busy = false; if (timer) { clearTimeout(timer); } });
  }

  // --- drawing ---
  function draw() {
    setText($('lesson'), state.lesson ? '授業の開始 ' + state.lesson.started + '　携帯 ' + state.phones.length + '台'
                                      : 'まだ授業がありません');
    $('paused').hidden = !state.paused;
    $('holdflag').hidden = !state.hold && !(state.held && state.held.length);
    setText($('pause'), state.paused ? 'この教室のメールを再開する' : 'この教室のメールを一時停止する');
    setText($('furigana'), state.furigana ? '教材ページのふりがなを消す' : '教材ページにふりがなをつける');
    $('release').hidden = !state.hold && !(state.held && state.held.length);
    drawRooms();
    drawTiles();
    drawRefused();
    drawGrid();
    drawTimeline();
    drawMails();
    drawRecipients();
    drawScenarios();
    drawChains();
    drawOps();
    drawLessons();
    keepFocus();
  }

  // The rooms in use, as links that open the teacher's page on each; a room that starts while the page is open turns up.
  function drawRooms() {
    var box = $('rooms');
    // The page's own links (with the spaces between them) give way to kept, keyed ones on the first refresh.
    if (!box.hasAttribute('data-synced')) { box.setAttribute('data-synced', ''); clear(box); }
    sync(box, state.rooms, function (r) { return r.id; }, function (r) {
      var a = el('a', r.query === room ? 'on' : '', r.label);
      a.href = 'index.php' + (r.query ? '?' + r.query : '');
      a.setAttribute('data-room', r.id);
      if (r.query === room) { a.setAttribute('aria-current', 'page'); }
      return a;
    }, function () {});
  }

  // The state, and when the phone was last heard of (the compact class leaves the second out).
  function ago(p) {
    if (downSince !== null) { return ['？ 不明', '（サーバーにつながりません）']; }
    var t = p.seconds_ago < 60 ? p.seconds_ago + '秒前' : Math.floor(p.seconds_ago / 60) + '分前';
    return [p.online ? '● オンライン' : '○ オフライン', '（最後の確認 ' + t + '）'];
  }

  // The steps of the lessons the class has begun (any pupil reached a step of it); all of them before that.
  // Twenty-odd steps of every lesson would bury the few of today's.
  function stepsInUse() {
    var used = {};
    state.summary.forEach(function (s) { if (s.count > 0) { used[s.lesson] = true; } });
    var some = state.steps.filter(function (s) { return used[s.lesson]; });
    return some.length ? some : state.steps;
  }

  // The tiles in the order the teacher chose, filtered by name.
  function sortedPhones() {
    var by = $('sort').value;
    var f = $('filter').value.trim().toLowerCase();
    var list = state.phones.filter(function (p) { return !f || p.name.toLowerCase().indexOf(f) >= 0; });
    var byName = function (a, b) { return a.name.localeCompare(b.name, 'ja', { numeric: true }); };
    return list.slice().sort(function (a, b) {
      if (by === 'progress') { return (b.steps.length - a.steps.length) || byName(a, b); }
      if (by === 'offline') { return (b.online - a.online) || byName(a, b); }
      return byName(a, b);
    });
  }

  function drawTiles() {
    var box = $('tiles');
    $('notiles').hidden = state.phones.length > 0;
    var inUse = stepsInUse();
    var total = inUse.length;
    var counted = function (p) { return inUse.filter(function (s) { return p.steps.indexOf(s.key) >= 0; }).length; };
    sync(box, sortedPhones(), function (p) { return p.name; }, function (p) {
      var t = el('button', 'tile');
      t.type = 'button';
      t.setAttribute('data-name', p.name);
      ['name', 'status', 'counts', 'progress'].forEach(function (c) { t.appendChild(el('div', c)); });
      ['state', 'when', 'heldnote'].forEach(function (c) { t.querySelector('.status').appendChild(el('span', c)); });
      t.appendChild(el('ul', 'chips'));
      // The pupil's record, with the focus on whose it is (the tile is hidden with its tab).
      t.addEventListener('click', function () { $('who').value = p.name; drawTimeline(); show('timeline'); $('who').focus(); });
      return t;
    }, function (t, p) {
      var unknown = downSince !== null;
      setClass(t, 'tile ' + (unknown ? 'unknown' : p.online ? 'online' : 'offline') + (p.held ? ' held' : ''));
      setText(t.querySelector('.name'), p.name);
      var a = ago(p);
      setText(t.querySelector('.status .state'), a[0]);
      setText(t.querySelector('.status .when'), a[1]);
      setText(t.querySelector('.status .heldnote'), p.held ? '　「画面を見て」' : '');
      setText(t.querySelector('.counts'), '送信 ' + p.sent + '通　受信 ' + p.received + '通');
      setText(t.querySelector('.progress'), '進み具合 ' + counted(p) + ' / ' + total);
      var ul = t.querySelector('.chips');
      var key = p.steps.join(',');
      if (ul.getAttribute('data-key') !== key) {
        ul.setAttribute('data-key', key);
        clear(ul);
        // In the lessons' order, coloured by lesson, with the lesson's name on hover.
        state.steps.forEach(function (s) {
          if (p.steps.indexOf(s.key) < 0) { return; }
          var chip = el('li', 'chip l-' + s.key.split('_')[0], s.label);
          chip.title = s.lesson;
          ul.appendChild(chip);
        });
        if (!p.steps.length) { ul.appendChild(el('li', 'chip none', 'まだ教材の記録なし')); }
      }
    });
  }
  ['sort', 'filter'].forEach(function (id) {
    ['input', 'change'].forEach(function (ev) { $(id).addEventListener(ev, function () { if (state) { drawTiles(); drawGrid(); } }); });
  });
  $('compact').addEventListener('change', function () { $('tiles').classList.toggle('compact', this.checked); });

  // The PCs that asked for a name another PC holds, and the PCs barred for the lesson. A server that
  // can give a name to a PC and bar one says so by listing the barred PCs; before that, the name is freed.
  function drawRefused() {
    var rows = state.refused || [], barred = state.barred || [];
    var canGive = Array.isArray(state.barred);
    $('refusedbox').hidden = rows.length === 0 && barred.length === 0;
    $('norefused').hidden = rows.length > 0;
    function button(td, cls, fields, ask) {
      var b = el('button', 'small act ' + cls);
      b.type = 'button';
      b.addEventListener('click', function () { if (confirm(ask(b))) { act(fields(b)); } });
      td.appendChild(b);
      return b;
    }
    sync($('refused'), rows, function (r) { return r.address + '\n' + r.name; }, function (r) {
      var tr = el('tr');
      for (var i = 0; i < 4; i++) { tr.appendChild(el('td')); }
      var td = el('td');
      button(td, 'give', function () { return { action: 'give_name', name: r.name, address: r.address }; },
             function () { return '「' + r.name + '」をパソコン ' + r.address + ' に渡しますか？'; });
      button(td, 'bar', function () { return { action: 'bar', address: r.holder }; },
             function () { return 'パソコン ' + r.holder + ' をこの授業のあいだ止めますか？ 名前「' + r.name + '」は空きます。'; });
      button(td, 'release', function () { return { action: 'release', name: r.name }; },
             function () { return '「' + r.name + '」の名前を解放しますか？ 次にメールを確認したパソコンのものになります。'; });
      tr.appendChild(td);
      return tr;
    }, function (tr, r) {
      var c = tr.children;
      setText(c[0], r.name);
      setText(c[1], r.address);
      setText(c[2], r.holder || '（だれも持っていません）');
      setText(c[3], r.time.slice(11));
      var give = c[4].querySelector('.give'), bar = c[4].querySelector('.bar'), release = c[4].querySelector('.release');
      setText(give, 'この名前をこのパソコンに渡す');
      give.setAttribute('aria-label', 'この名前をこのパソコンに渡す（「' + r.name + '」を ' + r.address + ' に）');
      give.hidden = !canGive;
      setText(bar, 'いま使っているパソコンを止める');
      bar.setAttribute('aria-label', 'いま使っているパソコンを止める（' + (r.holder || '') + '）');
      bar.hidden = !canGive || !r.holder;
      setText(release, '名前を解放');
      release.setAttribute('aria-label', '名前を解放（「' + r.name + '」）');
      release.hidden = canGive || !r.holder;
    });
    $('barredbox').hidden = barred.length === 0;
    sync($('barred'), barred, function (b) { return b.address; }, function (b) {
      var tr = el('tr');
      tr.appendChild(el('td', null, b.address));
      tr.appendChild(el('td', null, b.time.slice(11)));
      var td = el('td');
      var u = button(td, 'unbar', function () { return { action: 'bar', address: b.address, on: '0' }; },
                     function () { return 'パソコン ' + b.address + ' を止めるのをやめますか？'; });
      setText(u, '止めるのをやめる');
      u.setAttribute('aria-label', '止めるのをやめる（' + b.address + '）');
      tr.appendChild(td);
      return tr;
    }, function () {});
  }

  // One row per pupil, one column per step: the time the pupil first got there.
  function drawGrid() {
    var head = $('gridhead');
    var steps = stepsInUse();
    var key = JSON.stringify(steps);
    if (head.getAttribute('data-key') !== key) {
      head.setAttribute('data-key', key);
      clear(head);
      var tr = el('tr');
      tr.appendChild(el('th', null, '名前')).setAttribute('scope', 'col');
      steps.forEach(function (s) {
        var th = el('th', 'step l-' + s.key.split('_')[0]);
        th.setAttribute('scope', 'col');
        th.appendChild(el('span', 'lessonname', s.lesson));
        th.appendChild(el('span', null, s.label));
        tr.appendChild(th);
      });
      tr.appendChild(el('th', null, '計')).setAttribute('scope', 'col');
      head.appendChild(tr);
      clear($('gridbody'));   // the rows' cells follow the columns
    }
    sync($('gridbody'), sortedPhones(), function (p) { return p.name; }, function () {
      var tr = el('tr');
      var th = el('th');
      th.setAttribute('scope', 'row');
      tr.appendChild(th);
      steps.forEach(function () { tr.appendChild(el('td')); });
      tr.appendChild(el('td', 'sum'));
      return tr;
    }, function (tr, p) {
      var c = tr.children;
      setText(c[0], p.name);
      steps.forEach(function (s, i) {
        var at = p.reached && p.reached[s.key];
        setText(c[i + 1], at ? '✓ ' + at.slice(11, 16) : '');
        setClass(c[i + 1], at ? 'yes' : '');
      });
      setText(c[c.length - 1], steps.filter(function (s) { return p.reached && p.reached[s.key]; }).length);
    });
  }

  function drawTimeline() {
    var who = $('who');
    var keep = who.value;
    var names = {};
    state.phones.forEach(function (p) { names[p.name] = true; });
    state.timeline.forEach(function (t) { names[t.who] = true; });
    var wanted = Object.keys(names).sort(function (a, b) { return a.localeCompare(b, 'ja', { numeric: true }); });
    var shown = Array.prototype.slice.call(who.options, 1).map(function (o) { return o.value; });
    if (shown.join('\n') !== wanted.join('\n')) {
      while (who.options.length > 1) { who.remove(1); }
      wanted.forEach(function (n) { who.appendChild(new Option(n, n)); });
      who.value = names[keep] ? keep : '';
    }
    var rows = state.timeline.map(function (t, i) { return { t: t, i: i }; })
      .filter(function (x) { return !who.value || x.t.who === who.value; }).reverse();
    $('notimeline').hidden = rows.length > 0;
    var list = $('timeline');
    if (list.getAttribute('data-who') !== who.value) { list.setAttribute('data-who', who.value); clear(list); }
    // Keyed by the entry's text and time: a new entry comes in at its place, the others stay.
    var seen = {};
    rows.forEach(function (x) {
      var k = x.t.time + '\n' + x.t.who + '\n' + x.t.type + '\n' + x.t.text;
      seen[k] = (seen[k] || 0) + 1;
      x.key = k + '\n' + seen[k];   // two like entries of one second stay two
    });
    sync(list, rows, function (x) { return x.key; }, function (x) {
      var li = el('li', 'ev ' + x.t.type);
      li.appendChild(el('time', null, x.t.time.slice(11)));
      if (!who.value) { li.appendChild(el('b', null, x.t.who)); }
      li.appendChild(el('span', null, x.t.text));
      return li;
    }, function () {});
  }
  $('who').addEventListener('change', drawTimeline);

  function drawMails() {
    $('nomails').hidden = state.mails.length > 0;
    sync($('mails'), state.mails.slice().reverse(), function (m) { return m.id; }, function (m) {
      var tr = el('tr');
      tr.appendChild(el('td', 'time', m.time.slice(11)));
      tr.appendChild(el('td', null, m.sender));
      tr.appendChild(el('td', null, m.recipient));
      var td = el('td', 'text');
      var det = el('details');
      det.appendChild(el('summary', 'subject', m.subject || '（件名なし）'));
      det.appendChild(el('pre', 'body', m.body));
      // Short mails are shown open; the teacher's choice (open or closed) is kept from then on.
      det.open = m.body.length <= 200;
      td.appendChild(det);
      tr.appendChild(td);
      var st = el('td', 'state');
      st.appendChild(el('div', 'what'));
      var b = el('button', 'small act', '取り消す');
      b.type = 'button';
      b.setAttribute('aria-label', '取り消す：' + m.recipient + '「' + (m.subject || '件名なし') + '」');
      b.addEventListener('click', function () {
        if (confirm(m.sender + ' → ' + m.recipient + '「' + m.subject + '」を取り消しますか？')) {
          act({ action: 'withdraw', mail: String(m.id) });
        }
      });
      st.appendChild(b);
      tr.appendChild(st);
      return tr;
    }, function (tr, m) {
      setClass(tr, m.delivered ? '' : 'waiting');
      var st = tr.querySelector('td.state');
      // A series' later mail waits for its time.
      setText(st.querySelector('.what'), m.delivered ? '届いた ' + m.delivered.slice(11) : m.listed ? '送り出し中'
        : m.at > state.now ? m.time.slice(11) + ' に届く予定' : 'まだ届いていない');
      var b = st.querySelector('button');
      var can = !m.delivered && !m.listed && !readOnly;
      if (!can && b === document.activeElement) { st.querySelector('.what').tabIndex = -1; st.querySelector('.what').focus(); }
      b.hidden = !can;
    });
  }

  function drawRecipients() {
    var box = $('w-to');
    var names = state.phones.map(function (p) { return p.name; });
    sync(box, names, function (n) { return n; }, function (n) {
      var l = el('label', 'check');
      var c = document.createElement('input');
      c.type = 'checkbox';
      c.value = n;
      c.checked = !!selected[n];
      c.addEventListener('change', function () { selected[n] = c.checked; if (c.checked) { $('w-all').checked = false; } });
      l.appendChild(c);
      l.appendChild(document.createTextNode(' ' + n));
      return l;
    }, function () {});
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
  // A name too long for its box is cut with "…"; the whole name is its title.
  // Widths in em: a half-width letter or digit takes about half of a kana or kanji.
  function ems(text) {
    var w = 0;
    for (var i = 0; i < text.length; i++) { w += text.charCodeAt(i) < 0x2000 || (text.charCodeAt(i) >= 0xff61 && text.charCodeAt(i) <= 0xff9f) ? 0.6 : 1; }
    return w;
  }
  function fit(text, max) {
    if (ems(text) <= max) { return text; }
    var out = '';
    for (var i = 0; i < text.length && ems(out + text[i]) <= max - 1; i++) { out += text[i]; }
    return out + '…';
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
      var W = 190, H = 44, BW = 150, BH = 30;
      var TOP = 40;
      var s = svg('svg', { width: (maxDepth + 1) * W + 20, height: row * H + TOP + 10, role: 'img',
                           'aria-label': c.title + 'の広がり：' + c.edges.map(function (e) { return e.from + '→' + e.to; }).join('、') });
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
        // A copy not yet on its phone is faint; a copy to someone who had it already is dashed.
        var cls = 'edge' + (e.first ? '' : ' again') + (e.delivered === null ? ' pending' : '');
        s.appendChild(svg('path', { d: d, 'class': cls, 'marker-end': 'url(#arrow-' + c.id + ')' }));
      });
      c.nodes.forEach(function (n) {
        var p = pos[n.name];
        var g = svg('g', { 'class': 'node' + (n.origin ? ' origin' : '') + (n.forwards ? ' forwarded' : '') });
        g.appendChild(svg('title', {}, n.name + (n.forwards ? '（' + n.forwards + '回回した）' : '')));
        g.appendChild(svg('rect', { x: px(p), y: py(p), width: BW, height: BH, rx: 6 }));
        var tail = n.forwards ? '　' + n.forwards + '回' : '';
        // The box holds about ten em of 14 px text; the whole name is the box's title.
        g.appendChild(svg('text', { x: px(p) + 8, y: py(p) + 20 }, fit(n.name, 9.5 - ems(tail)) + tail));
        s.appendChild(g);
      });
      fig.appendChild(s);
      fig.appendChild(el('p', 'hint', '赤い枠：回した人　点線：すでに持っていた人にもう一度回したメール　うすい線：まだ届いていないメール'));
      box.appendChild(fig);
    });
  }

  function drawOps() {
    sync($('ops'), state.phones, function (p) { return p.name + '\n' + p.address; }, function (p) {
      var tr = el('tr');
      tr.appendChild(el('td', null, p.name));
      tr.appendChild(el('td', null, p.address));
      [['名前を解放', 'release', 'の名前を解放しますか？ そのパソコンは、次にメールを確認したときに名前を取り直します。'],
       ['迷惑メールを始める', 'spam', 'に迷惑メールの返信を始めますか？']].forEach(function (b) {
        var td = el('td');
        var btn = el('button', 'small', b[0]);
        btn.type = 'button';
        btn.setAttribute('aria-label', b[0] + '：' + p.name);
        btn.addEventListener('click', function () {
          if (confirm('「' + p.name + '」' + b[2])) { act({ action: b[1], name: p.name }); }
        });
        td.appendChild(btn);
        tr.appendChild(td);
      });
      return tr;
    }, function () {});
  }

  // The room's lessons: the one now, and earlier ones to read or delete.
  function drawLessons() {
    var now = state.lessons.length ? state.lessons[0].id : null;
    sync($('lessons'), state.lessons, function (l) { return l.id; }, function (l) {
      var tr = el('tr');
      for (var i = 0; i < 3; i++) { tr.appendChild(el('td')); }
      var open = el('td');
      open.appendChild(el('a', 'open'));
      open.appendChild(document.createTextNode('　'));
      var sum = el('a', 'sum', 'まとめ');
      sum.target = '_blank';
      sum.rel = 'noopener';
      open.appendChild(sum);
      tr.appendChild(open);
      var del = el('td');
      var b = el('button', 'small danger', '消す');
      b.type = 'button';
      b.addEventListener('click', function () {
        if (confirm(l.started + ' に始まった授業を消しますか？ その授業のメールと記録はもどせません。')) {
          act({ action: 'delete_lesson', lesson: String(l.id) });
        }
      });
      del.appendChild(b);
      tr.appendChild(del);
      return tr;
    }, function (tr, l) {
      // The lesson now turns earlier when a new one starts: its links and button follow.
      var c = tr.children, isNow = l.id === now;
      setText(c[0], l.started);
      setText(c[1], l.ended);
      setText(c[2], l.phones + '台');
      var q = isNow ? room : [room, 'lesson=' + l.id].filter(Boolean).join('&');
      var a = c[3].querySelector('a.open');
      setText(a, isNow ? 'いまの授業' : '読むだけで開く');
      a.setAttribute('href', 'index.php' + (q ? '?' + q : ''));
      a.setAttribute('aria-label', (isNow ? 'いまの授業' : '読むだけで開く') + '：' + l.started);
      if (String(l.id) === lessonId || (isNow && !lessonId)) { a.setAttribute('aria-current', 'page'); } else { a.removeAttribute('aria-current'); }
      var sum = c[3].querySelector('a.sum');
      sum.setAttribute('href', 'summary.php' + (q ? '?' + q : ''));
      sum.setAttribute('aria-label', 'まとめ：' + l.started);
      var b = c[4].querySelector('button');
      b.hidden = isNow || readOnly;
      b.setAttribute('aria-label', '消す：' + l.started + ' の授業');
    });
  }

  function hold(to) {
    act({ action: 'hold', text: $('holdtext').value, to: to });
  }
  $('hold').addEventListener('click', function () { hold(['*']); });
  $('hold-chosen').addEventListener('click', function () {
    var to = recipients();
    if (!to.length) { say('宛先で携帯を選んでください。', true); return; }
    hold(to);
  });
  $('release').addEventListener('click', function () { act({ action: 'release_hold' }); });
  $('newlesson').addEventListener('click', function () {
    if (confirm(roomLabel + 'で新しい授業を始めますか？\nこの教室のアドレス帳とメールは空になります。いまの授業は「これまでの授業」に残ります。')) {
      act({ action: 'new_lesson' });
    }
  });
  $('pause').addEventListener('click', function () { act({ action: 'pause', on: state && state.paused ? '0' : '1' }); });
  $('furigana').addEventListener('click', function () { act({ action: 'furigana', on: state && state.furigana ? '0' : '1' }); });
  // The CSV of the lesson on display, the earlier one included.
  Array.prototype.forEach.call(document.querySelectorAll('a[data-csv]'), function (a) {
    a.href = 'export.php' + query('what=' + a.getAttribute('data-csv'));
  });

  refresh();
  setInterval(refresh, REFRESH_MS);
})();
