// submitinplace.js: the webmail page's submit fetched and its answer put in
// place of the document's root element, the outcome on the console.
import { test } from "node:test";
import assert from "node:assert/strict";
import { windowWith } from "./harness.mjs";

const page = '<form method="post" action="webmail.php"><input name="a" value="x y"><input id="s" type="submit" name="MailSend" value="送信"></form>';

function webmail(answer, { html = page } = {}) {
  const sent = [], said = [];
  const window = windowWith(html, {
    scripts: ["submitinplace"],
    setUp(w) {
      w.TextDecoder = TextDecoder;
      w.console.log = (line) => said.push(line);
      w.fetch = (url, init) => {
        sent.push({ url, init });
        return Promise.resolve({
          status: answer.status ?? 200, url,
          headers: { get: () => answer.type ?? "text/html; charset=UTF-8" },
          arrayBuffer: () => Promise.resolve(new TextEncoder().encode(answer.body ?? "").buffer),
        });
      };
    },
  });
  window.eval("kurivoSubmitInPlace('MARK ')");
  return { window, sent, said };
}

const settled = () => new Promise((r) => setTimeout(r, 20));

test("a post is fetched with the form's fields and its answer becomes the document", async () => {
  const { window, sent, said } = webmail({ body: "<html><head><title>answer</title></head><body>#c#答え</body></html>" });
  window.document.querySelector("form").requestSubmit(window.document.getElementById("s"));
  await settled();
  assert.equal(sent.length, 1);
  assert.equal(sent[0].init.method, "POST");
  assert.equal(new URLSearchParams(sent[0].init.body).get("a"), "x y");
  assert.equal(new URLSearchParams(sent[0].init.body).get("MailSend"), "送信");
  assert.equal(window.document.title, "answer");
  assert.match(window.document.body.textContent, /#c#答え/);
  assert.deepEqual(said, ['MARK {"status":200}']);
});

test("a page with scripts of its own is submitted the usual way", async () => {
  const { window, sent } = webmail({ body: "x" }, { html: page + "<script>var own = 1;</script>" });
  let defaultPrevented = null;
  window.addEventListener("submit", (e) => { defaultPrevented = e.defaultPrevented; e.preventDefault(); });
  window.document.querySelector("form").requestSubmit();
  await settled();
  assert.equal(sent.length, 0);
  assert.equal(defaultPrevented, false);
});

test("installed twice, it listens once", async () => {
  const { window, sent } = webmail({ body: "<p>a</p>" });
  window.eval("kurivoSubmitInPlace('MARK ')");
  window.document.querySelector("form").requestSubmit();
  await settled();
  assert.equal(sent.length, 1);
});
