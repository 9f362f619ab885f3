// Remembers the last link or button the pupil clicked, in our own world, so
// a navigation held up by the leave question can be repeated.
document.addEventListener('click', function (e) {
  var t = e.target && e.target.closest ? e.target.closest('a, area, button, input') : null;
  window.kurivoLastClicked = t;
}, true);
