// snapshot.js: what the phone reads of a document after each load.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

const form = '<form><input name="a" value="1"><textarea name="b">two</textarea><select name="c"><option>x</option>' +
             '</select><input type="hidden" name="d" value="4"></form><form><input name="z"></form><p id="MailSend"></p>';

test("the first form's elements, the members found, and the text", () => {
  const window = windowWith(form, {
    scripts: ["findmember", "snapshot"],
    // jsdom lays nothing out: the text as a browser would give it.
    setUp(w) { Object.defineProperty(w.HTMLElement.prototype, "innerText", { get() { return "shown " + this.textContent; } }); },
  });
  const s = window.kurivoSnapshot(["mailsend", "MailTo"]);
  assert.equal(s.elements, 4);
  assert.deepEqual(Array.from(s.members), ["mailsend"]);
  assert.deepEqual(JSON.parse(JSON.stringify(s.fields)), [
    { name: "a", type: "text", value: "1" }, { name: "b", type: "textarea", value: "two" },
    { name: "c", type: "select-one", value: "x" }, { name: "d", type: "hidden", value: "4" }]);
  assert.equal(s.text, "shown twox");
});

test("no form: -1 elements; no text as a string: null", () => {
  const window = windowWith("<p>x</p>", { scripts: ["findmember", "snapshot"] });
  const s = window.kurivoSnapshot([]);
  assert.equal(s.elements, -1);
  assert.deepEqual(Array.from(s.fields), []);
  assert.equal(s.text, null);
});

test("the class server's hold: the hidden element's text, none without it", () => {
  const held = windowWith(form + '<div id="kurivo-hold" hidden>前を見て</div>', { scripts: ["findmember", "snapshot"] });
  assert.equal(held.kurivoSnapshot([]).hold, "前を見て");
  const free = windowWith(form, { scripts: ["findmember", "snapshot"] });
  assert.equal(free.kurivoSnapshot([]).hold, null);
});
