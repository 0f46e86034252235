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

// The commands of the route table `name` in `file` whose flags name `flag`: the
// table's entries start `{"command", flags,`.
function programRoutes(file, name, flag) {
  const text = fs.readFileSync(path.join(root, file), "utf8");
  const start = text.search(new RegExp(`\\b${name}\\b[^=;]*=\\s*\\{`));
  if (start < 0) throw new Error(`${name} not found in ${file}`);
  const end = text.indexOf("\n};", start);
  if (end < 0) throw new Error(`${name} has no end in ${file}`);
  const entries = [...text.slice(start, end).matchAll(/\{\s*"([^"]+)",\s*([^,]+),/g)];
  if (entries.length === 0) throw new Error(`${name} has no routes in ${file}`);
  return entries.filter((entry) => new RegExp(`\\b${flag}\\b`).test(entry[2])).map((entry) => entry[1]);
}

// The text of the string constant `name` in `file`: `name = "text"`.
function programConstant(file, name) {
  const text = fs.readFileSync(path.join(root, file), "utf8");
  const found = text.match(new RegExp(`\\b${name}\\b\\s*=\\s*"([^"]*)"`));
  if (!found) throw new Error(`${name} not found in ${file}`);
  return found[1];
}

const programSource = (file) => fs.readFileSync(path.join(root, file), "utf8");

const pageScript = (name) => require(path.join(root, "resources", "web", name));

module.exports = { programList, programRoutes, programConstant, programSource, pageScript };
