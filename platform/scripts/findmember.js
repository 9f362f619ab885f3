// Finds a member by id or name, regardless of case, as the phone's pages
// were written for a browser that matched names that way. Declared inside
// each script's own function: in the page's world it leaves nothing behind.
/* exported kurivoFind */
function kurivoFind(name) {
  var want = String(name).toLowerCase();
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var e = all[i];
    if ((e.id || '').toLowerCase() === want || String(e.getAttribute('name') || '').toLowerCase() === want)
      return e;
  }
  return null;
}
