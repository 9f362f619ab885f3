// Loads a page script from platform/scripts into a jsdom window, as the phone
// inserts it: its text, with the phone's fill-ins, run in the window.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const scripts = path.join(here, "..", "..", "platform", "scripts");
// The build's node_modules (npm ci there), else the one beside this file.
const modules = process.env.KURIVO_NODE_MODULES
  ? path.join(process.env.KURIVO_NODE_MODULES, "node_modules")
  : path.join(here, "node_modules");
const require = createRequire(path.join(modules, "noop.js"));
const { JSDOM } = require("jsdom");

export function scriptText(name) {
  return readFileSync(path.join(scripts, name + ".js"), "utf8");
}

// A window with the given body; setUp(window) runs before the script.
export function windowWith(html, { scripts: names = [], fill = {}, setUp } = {}) {
  const dom = new JSDOM("<!DOCTYPE html><html><head></head><body>" + html + "</body></html>",
                        { runScripts: "outside-only", url: "http://127.0.0.1/page.html" });
  if (setUp) setUp(dom.window);
  for (const name of names) {
    let text = scriptText(name);
    for (const [mark, value] of Object.entries(fill)) text = text.split(mark).join(value);
    dom.window.eval(text);
  }
  return dom.window;
}
