// The seat sheet: each card's address drawn as a QR code (Debian's qrcode-generator), as SVG so
// that it prints sharp at any size.
'use strict';
(function () {
  for (const box of document.querySelectorAll('.qr[data-url]')) {
    // Level M: a card may get a crease or a smudge and still read.
    const qr = qrcode(0, 'M');
    qr.addData(box.dataset.url);
    qr.make();
    box.innerHTML = qr.createSvgTag({ cellSize: 4, margin: 16, scalable: true });
  }
  const print = document.getElementById('print');
  if (print) print.addEventListener('click', () => window.print());
})();
