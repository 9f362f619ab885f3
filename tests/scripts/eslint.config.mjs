// The page scripts run in every page the phone shows, in browsers as old as
// the engine's: plain scripts, no modules, the browser's globals only.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The build's node_modules (npm ci there), else one beside this file.
const modules = process.env.KURIVO_NODE_MODULES
  ? path.join(process.env.KURIVO_NODE_MODULES, "node_modules")
  : path.join(path.dirname(fileURLToPath(import.meta.url)), "node_modules");
const require = createRequire(path.join(modules, "noop.js"));
const js = require("@eslint/js");
const globals = require("globals");

export default [
  // Run from the tree's root (eslint -c tests/scripts/eslint.config.mjs).
  { ignores: ["**/node_modules/**", "build/**"] },
  { ...js.configs.recommended, files: ["platform/scripts/*.js"] },
  {
    files: ["platform/scripts/*.js"],
    languageOptions: {
      ecmaVersion: 2020,
      sourceType: "script",
      globals: { ...globals.browser },
    },
    rules: {
      "no-implicit-globals": "error",
      "no-shadow": "error",
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
      "no-empty": ["error", { allowEmptyCatch: true }],
      eqeqeq: "error",
    },
  },
  {
    files: ["tests/scripts/*.mjs"],
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.node } },
  },
];
