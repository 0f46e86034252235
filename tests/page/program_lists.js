// Reads a list of names the program keeps in its C++ sources, so that a test can
// hold the page's own list against it.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "..", "..");

// The string literals of the braced initializer of `name` in `file` (relative to the
// source tree).
function programList(file, name) {
  const text = fs.readFileSync(path.join(root, file), "utf8");
  const found = text.match(new RegExp(`\\b${name}\\b[^=;]*=\\s*\\{([^}]*)\\}`));
  if (!found) throw new Error(`${name} not found in ${file}`);
  return [...found[1].matchAll(/"([^"]*)"/g)].map((literal) => literal[1]);
}

const pageScript = (name) => require(path.join(root, "resources", "web", name));

module.exports = { programList, pageScript };
