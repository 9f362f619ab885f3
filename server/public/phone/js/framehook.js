// First in the head of the class server's pages. Inside the browser phone's
// web screen it has the phone take the page's alert, confirm and prompt
// before any of the page's own scripts runs (some browsers give the phone no
// earlier moment to do it); anywhere else it does nothing.
(function () {
  'use strict';
  try {
    var parent = window.parent;
    if (parent === window) return;
    // Reading another site's window throws: then it is no phone.
    var phone = parent.kurivoPhone;
    if (phone && phone.frame === window.frameElement && typeof phone.hookDialogs === 'function') phone.hookDialogs(window);
  } catch (e) { /* not inside the phone */ }
}());
