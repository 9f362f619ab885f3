// The PC's clipboard is not the phone's: no page writes to it or reads from
// it, through a copy or paste of its own script or the pupil's keys. Run in
// our own world, first of all, on every frame: the page's listeners never
// see these events, and what the engine would copy or paste is dropped.
['copy', 'cut', 'paste'].forEach(function (type) {
  window.addEventListener(type, function (e) {
    e.stopImmediatePropagation();
    e.preventDefault();
  }, true);
});
