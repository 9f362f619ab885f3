// findmember.js: a member by id or name, regardless of case, first in
// document order.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

test("by id or name, regardless of case; none: null", () => {
  const window = windowWith('<form><input name="MailTo" id="x1"><input id="MailSend" type="submit"></form>' +
                            '<span name="later"></span><i id="later"></i>', { scripts: ["findmember"] });
  const d = window.document;
  assert.equal(window.kurivoFind("mailsend"), d.getElementById("MailSend"));
  assert.equal(window.kurivoFind("MAILTO"), d.getElementById("x1"));
  assert.equal(window.kurivoFind("later"), d.querySelector("span"));
  assert.equal(window.kurivoFind("nothing"), null);
  assert.equal(window.kurivoFind(7), null);
});
