// A message app opens at its newest message, as a phone's would.
(function () {
  var last = document.querySelector('.thread > :last-child');
  if (last && last.scrollIntoView) { last.scrollIntoView({ block: 'start' }); window.scrollBy(0, -60); }
})();
