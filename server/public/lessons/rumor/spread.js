// "Is it true?": the count of people who saw the share grows before the
// pupil's eyes, round by round.
(function () {
  var box = document.getElementById('spread');
  if (!box) { return; }
  var steps = box.getAttribute('data-steps').split(',').map(Number);
  var i = 0;
  function show() {
    box.textContent = steps[i].toLocaleString('ja-JP') + '人';
    i += 1;
    if (i < steps.length) { setTimeout(show, 700); }
  }
  show();
})();
