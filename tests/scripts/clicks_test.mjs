// clicks.js: the last link or button clicked, for the phone's own use.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

test("a click remembers the link or button around its target, and a click elsewhere forgets it", () => {
  const window = windowWith('<a id="a" href="#x"><span id="s">link</span></a><p id="p">text</p><button id="b">b</button>',
                            { scripts: ["clicks"] });
  const d = window.document;
  d.getElementById("s").click();
  assert.equal(window.kurivoLastClicked, d.getElementById("a"));
  d.getElementById("b").click();
  assert.equal(window.kurivoLastClicked, d.getElementById("b"));
  d.getElementById("p").click();
  assert.equal(window.kurivoLastClicked, null);
});

test("seen before the page's own listener, which may stop the click", () => {
  const window = windowWith('<button id="b">b</button>', { scripts: ["clicks"] });
  const b = window.document.getElementById("b");
  b.addEventListener("click", (e) => e.stopPropagation());
  window.document.addEventListener("click", (e) => e.stopImmediatePropagation(), true);
  b.click();
  assert.equal(window.kurivoLastClicked, b);
});
