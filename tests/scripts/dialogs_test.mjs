// dialogs.js: the page's alert, confirm and prompt ask the phone through one
// synchronous request each, and read its answer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

// A window whose requests are answered by answer(url) and recorded.
function phone(answer, status = 200) {
  const asked = [];
  const window = windowWith("", {
    scripts: ["dialogs"],
    fill: { "%1": "TOKEN" },
    setUp(w) {
      w.XMLHttpRequest = class {
        open(method, url, async) { this.url = url; this.async = async; }
        send() {
          asked.push({ url: new URL(this.url), async: this.async });
          this.status = status;
          this.responseText = answer(new URL(this.url));
        }
      };
    },
  });
  return { window, asked };
}

test("each dialog asks once, synchronously, with its kind, message, value and document", () => {
  const { window, asked } = phone(() => "1\nはなこ");
  assert.equal(window.prompt("名前は？", "たろう"), "はなこ");
  window.alert("こんにちは & <b>");
  assert.equal(asked.length, 2);
  const [p, a] = asked;
  assert.equal(p.async, false);
  assert.equal(p.url.protocol, "kurivo-dialog:");
  assert.equal(p.url.pathname, "TOKEN/prompt");
  assert.equal(p.url.searchParams.get("m"), "名前は？");
  assert.equal(p.url.searchParams.get("v"), "たろう");
  assert.equal(a.url.pathname, "TOKEN/alert");
  assert.equal(a.url.searchParams.get("m"), "こんにちは & <b>");
  // One document, one mark, the same for all its dialogs.
  assert.match(p.url.searchParams.get("d"), /^[0-9a-z]{2,}$/);
  assert.equal(p.url.searchParams.get("d"), a.url.searchParams.get("d"));
});

test("two documents carry different marks", () => {
  const one = phone(() => "1"), two = phone(() => "1");
  one.window.alert("x");
  two.window.alert("x");
  assert.notEqual(one.asked[0].url.searchParams.get("d"), two.asked[0].url.searchParams.get("d"));
});

test("answers as a dialog gives them", () => {
  const cases = [
    ["confirm", "1", true], ["confirm", "0", false],
    ["prompt", "1\n", ""], ["prompt", "0", null], ["prompt", "1\n二行\n目", "二行\n目"],
  ];
  for (const [kind, reply, expected] of cases) {
    const { window } = phone(() => reply);
    assert.equal(window[kind]("q"), expected, kind + " " + JSON.stringify(reply));
  }
});

test("a failed request is a dismissed dialog", () => {
  const { window } = phone(() => "1\nnever", 0);
  assert.equal(window.confirm("q"), false);
  assert.equal(window.prompt("q"), null);
  const thrown = windowWith("", {
    scripts: ["dialogs"], fill: { "%1": "T" },
    setUp(w) { w.XMLHttpRequest = class { open() {} send() { throw new Error("refused"); } }; },
  });
  assert.equal(thrown.alert("x"), undefined);
  assert.equal(thrown.confirm("x"), false);
  assert.equal(thrown.prompt("x"), null);
});

test("missing arguments become empty texts, and the functions hide among the window's", () => {
  const { window, asked } = phone(() => "1\n");
  window.prompt();
  assert.equal(asked[0].url.searchParams.get("m"), "");
  assert.equal(asked[0].url.searchParams.get("v"), "");
  assert.equal(Object.keys(window).includes("alert"), false);
  assert.equal(window.alert.name, "alert");
});
