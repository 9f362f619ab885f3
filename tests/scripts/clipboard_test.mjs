// clipboard.js: no copy, cut or paste of a page reaches the page's listeners
// or the engine's default.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

for (const type of ["copy", "cut", "paste"]) {
  test(type + " is stopped before the page's listeners and its default is prevented", () => {
    const window = windowWith('<p id="p">text</p>', { scripts: ["clipboard"] });
    const heard = [];
    window.addEventListener(type, () => heard.push("window capture"), true);
    window.document.addEventListener(type, () => heard.push("document"));
    window.document.getElementById("p").addEventListener(type, () => heard.push("target"));
    const event = new window.Event(type, { bubbles: true, cancelable: true });
    const notPrevented = window.document.getElementById("p").dispatchEvent(event);
    assert.deepEqual(heard, []);
    assert.equal(notPrevented, false);
  });
}

test("other events pass", () => {
  const window = windowWith('<p id="p">text</p>', { scripts: ["clipboard"] });
  let heard = 0;
  window.document.addEventListener("click", () => heard++);
  window.document.getElementById("p").click();
  assert.equal(heard, 1);
});
