// The webmail page is polled every 20 s, and loading each answer as a new
// document was most of what a poll cost. So on that page a submit is fetched
// by the page itself, its answer put into the same document as a load would
// show it, and the outcome reported on the console. A submit goes the usual
// way when the phone asks for it (a send: the server's redirects are followed
// as for any submit, and nothing is sent twice), when fetch could not send it
// as the browser would (another origin or target, a code page other than
// UTF-8, an unusual encoding), when the page has scripts or style sheets of
// its own (an answer put in place would not run them, or would be read before
// they apply), and once the page's policy has refused a fetch.
//
// What decides is the page the last answer brought, not the document first
// loaded: an answer in another code page, or with scripts or style sheets, is
// written into the document as a page (its scripts run) and its forms keep its
// code page, so the next submit goes the usual way and is encoded as that
// page would be. An answer that a redirect brought from another origin cannot
// be read here: the request (a poll) is made once more the usual way.
// Installed with every snapshot: a new document has no listener of ours, and
// the same listener is never added twice.
/* exported kurivoSubmitInPlace */
function kurivoSubmitInPlace(mark) {
  var key = Symbol.for(mark);
  var handler = window[key];
  if (!handler) {
    var log = console.log.bind(console), blocked = false, again = false;
    var report = function (outcome) { log(mark + JSON.stringify(outcome)); };
    var lines = function (v) { return String(v).replace(/\r\n|\r|\n/g, '\r\n'); };
    var show = function (r, bytes) {
      if (r.status === 204 || r.status === 205)
        return report({ status: r.status, stopped: true });
      var type = r.headers.get('content-type') || '';
      var mime = type.split(';')[0].trim().toLowerCase();
      var label = (/;\s*charset\s*=\s*"?([^";\s]+)/i.exec(type) || [])[1];
      if (!label) {
        var head = new TextDecoder('windows-1252').decode(bytes.slice(0, 1024));
        label = (/<meta[^>]+charset\s*=\s*["']?([^"'\s;/>]+)/i.exec(head) || [])[1];
      }
      var text;
      try { text = new TextDecoder(label || 'utf-8').decode(bytes); }
      catch (e) { text = new TextDecoder('utf-8').decode(bytes); }
      if (mime && mime !== 'text/html' && mime !== 'application/xhtml+xml')
        text = '<pre>' + text.replace(/&/g, '&amp;').replace(/</g, '&lt;') + '</pre>';
      if (r.url && r.url !== location.href)
        history.replaceState(null, '', r.url);
      var answer = new DOMParser().parseFromString(text, 'text/html');
      var foreign = label && !/^utf-?8$/i.test(label);
      if (foreign || answer.querySelector('script, link[rel~="stylesheet" i]')) {
        // As a page: its scripts run, and its forms are sent in its code page.
        document.open();
        document.write(text);
        document.close();
        if (foreign)
          Array.prototype.forEach.call(document.forms, function (f) {
            if (!f.hasAttribute('accept-charset')) f.setAttribute('accept-charset', label);
          });
      } else {
        // The answer becomes the document's new root element: the document,
        // its window and what listens on them stay as they are.
        document.replaceChild(document.adoptNode(answer.documentElement), document.documentElement);
      }
      report({ status: r.status });
    };
    handler = function (ev) {
      var form = ev.target, s = ev.submitter;
      if (again) {
        again = false;
        return;
      }
      if (blocked || handler.ordinary || ev.defaultPrevented || !(form instanceof HTMLFormElement))
        return;
      var own = function (attr, prop, value) { return s && s.hasAttribute(attr) ? s[prop] : value; };
      var method = String(own('formmethod', 'formMethod', form.method)).toLowerCase();
      var enctype = String(own('formenctype', 'formEnctype', form.enctype)).toLowerCase();
      var target = String(own('formtarget', 'formTarget', form.target)).toLowerCase();
      var charset = form.acceptCharset.trim().split(/\s+/)[0];
      var url;
      try { url = new URL(own('formaction', 'formAction', form.action), document.baseURI); } catch (e) { return; }
      if (url.origin !== location.origin || (target && target !== '_self') || document.characterSet !== 'UTF-8'
          || (charset && !/^utf-?8$/i.test(charset)) || (method !== 'post' && method !== 'get')
          || (enctype !== 'application/x-www-form-urlencoded' && enctype !== 'multipart/form-data')
          || (s && s.type === 'image') || document.querySelector('script, link[rel~="stylesheet" i]'))
        return;
      ev.preventDefault();
      var entries = [];
      new FormData(form).forEach(function (v, k) { entries.push([k, v]); });
      if (s && s.name)
        entries.push([s.name, s.value]);
      // no-cors: a redirect to another origin ends in an answer that cannot
      // be read, not in a failure that would look like a lost connection.
      var init = { method: method.toUpperCase(), credentials: 'same-origin', mode: 'no-cors', redirect: 'follow' };
      if (method === 'post' && enctype === 'multipart/form-data') {
        init.body = new FormData();
        entries.forEach(function (e) {
          if (typeof e[1] === 'string') init.body.append(lines(e[0]), lines(e[1]));
          else init.body.append(lines(e[0]), e[1]);
        });
      } else {
        var query = new URLSearchParams();
        entries.forEach(function (e) { query.append(lines(e[0]), lines(typeof e[1] === 'string' ? e[1] : e[1].name)); });
        if (method === 'get') {
          url.search = query.toString();
        } else {
          init.body = query.toString();
          init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
        }
      }
      var refused = false;
      var onRefusal = function (e) { if (/^connect-src/.test(e.effectiveDirective || e.violatedDirective || '')) refused = true; };
      // The document outlives its answers: a listener left on it would keep
      // every answer's page alive through this request's form.
      var listened = function () { document.removeEventListener('securitypolicyviolation', onRefusal); };
      document.addEventListener('securitypolicyviolation', onRefusal);
      fetch(url.href, init)
        .then(function (r) {
          if (r.type === 'opaque') {
            listened();
            again = true;
            return form.requestSubmit(s && s.form === form ? s : null);
          }
          return r.arrayBuffer().then(function (bytes) { listened(); show(r, bytes); });
        })
        .catch(function () {
          // The policy's report comes as an event of its own: give it its turn.
          setTimeout(function () {
            listened();
            if (!refused)
              return report({ failed: true });
            blocked = true;
            form.requestSubmit(s && s.form === form ? s : null);
          }, 0);
        });
    };
    Object.defineProperty(window, key, { value: handler });
  }
  window.addEventListener('submit', handler);
}
