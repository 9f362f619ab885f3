// The page's alert, confirm and prompt, replaced in the page's own world.
// Each asks the phone through a synchronous request that the phone answers
// when the pupil has: the page's script waits, as it would for a dialog,
// while the program itself goes on. Should the request fail, the page gets
// the answer of a dismissed dialog. The phone fills in the page's token.
// Each document marks its requests as its own, so that the phone can end the
// dialogs of a page that was left while the next one loads.
(function () {
  var token = '%1';
  var marks = new Uint32Array(2);
  window.crypto.getRandomValues(marks);
  var documentMark = marks[0].toString(36) + marks[1].toString(36);
  function ask(kind, message, value) {
    var x = new XMLHttpRequest();
    x.open('GET', 'kurivo-dialog:' + token + '/' + kind + '?m=' + encodeURIComponent(message)
                  + '&v=' + encodeURIComponent(value) + '&d=' + documentMark, false);
    x.send();
    return x.status === 200 ? x.responseText : '0';
  }
  function text(v, empty) { return v === undefined ? empty : String(v); }
  function define(name, f) {
    Object.defineProperty(window, name, { value: f, writable: true, configurable: true, enumerable: false });
  }
  define('alert', function alert(message) {
    try { ask('alert', text(message, ''), ''); } catch (e) {}
  });
  define('confirm', function confirm(message) {
    try { return ask('confirm', text(message, ''), '').charAt(0) === '1'; } catch (e) { return false; }
  });
  define('prompt', function prompt(message, value) {
    try {
      var answer = ask('prompt', text(message, ''), text(value, ''));
      return answer.charAt(0) === '1' ? answer.substring(2) : null;
    } catch (e) { return null; }
  });
})();
