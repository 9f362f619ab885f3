// What the phone reads of a document after each load: the first form's
// elements, which of the watched members exist, and the text as shown.
/* global kurivoFind */
/* exported kurivoSnapshot */
function kurivoSnapshot(members) {
  var form = document.forms.length ? document.forms[0] : null;
  var found = [];
  for (var i = 0; i < members.length; i++)
    if (kurivoFind(members[i])) found.push(members[i]);
  var fields = [];
  if (form)
    for (var j = 0; j < form.elements.length; j++) {
      var e = form.elements[j];
      fields.push({ name: String(e.name || ''), type: String(e.type || ''), value: String(e.value || '') });
    }
  var root = document.documentElement;
  var text = root ? root.innerText : null;
  // Our class server's hold of the phone: a hidden element after the answer, no part of its text.
  var hold = document.getElementById('kurivo-hold');
  return { elements: form ? form.elements.length : -1, members: found, fields: fields,
           text: typeof text === 'string' ? text : null, hold: hold ? String(hold.textContent) : null };
}
