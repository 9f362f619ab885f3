// The one-click fraud's bill: counts the "payment deadline" down to zero,
// then shows the late fee, to make the pressure felt.
(function () {
  var box = document.getElementById('countdown');
  if (!box) { return; }
  var left = parseInt(box.getAttribute('data-seconds'), 10) || 600;
  function show() {
    var m = Math.floor(left / 60), s = left % 60;
    box.textContent = (m < 10 ? '0' : '') + m + ':' + (s < 10 ? '0' : '') + s;
  }
  show();
  var timer = setInterval(function () {
    left -= 1;
    if (left <= 0) {
      clearInterval(timer);
      box.textContent = '00:00';
      var late = document.getElementById('late');
      if (late) { late.hidden = false; }
      return;
    }
    show();
  }, 1000);
})();
