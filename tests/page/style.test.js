"use strict";

// The themes' palettes as style.css writes them, resolved the way the cascade does,
// and the contrast of every text colour against the grounds it is drawn on.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pageScript } = require("./program_lists.js");

const { themes, frostColors } = pageScript("settings.js");
const css = fs.readFileSync(path.join(__dirname, "..", "..", "resources", "web", "style.css"), "utf8")
  .replace(/\/\*[\s\S]*?\*\//g, "");

// The custom properties of each rule, by selector, in source order; `dark` for the
// rules inside the dark media query.
function paletteRules(text) {
  const rules = [];
  const dark = text.match(/@media\s*\(prefers-color-scheme:\s*dark\)\s*\{([\s\S]*?\})\s*\}/);
  const read = (body, isDark) => {
    for (const [, selector, declarations] of body.matchAll(/([^{}@]+)\{([^{}]*)\}/g)) {
      const properties = {};
      for (const [, name, value] of declarations.matchAll(/(--[\w-]+)\s*:\s*([^;]+);?/g)) properties[name] = value.trim();
      if (Object.keys(properties).length > 0) rules.push({ selector: selector.trim(), dark: isDark, properties });
    }
  };
  read(dark ? text.replace(dark[0], "") : text, false);
  if (dark) read(dark[1], true);
  return rules;
}

const specificity = (selector) => (selector.match(/\./g) || []).length;

// What body with `classes` resolves every custom property to: a rule applies when
// each class it names is on body; higher specificity wins, then the later rule.
function palette(rules, classes, dark) {
  const applying = rules
    .map((rule, order) => ({ ...rule, order }))
    .filter((rule) => (!rule.dark || dark) &&
      rule.selector.split(".").slice(1).every((name) => classes.includes(name)) &&
      rule.selector.startsWith("body"))
    .sort((a, b) => specificity(a.selector) - specificity(b.selector) || a.order - b.order);
  return Object.assign({}, ...applying.map((rule) => rule.properties));
}

function rgba(value) {
  const hex = value.match(/^#([0-9a-f]{3}|[0-9a-f]{6})$/i);
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d).join("") : hex[1];
    return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)).concat(1);
  }
  const fn = value.match(/^rgba?\(([^)]+)\)$/);
  if (!fn) throw new Error(`not a colour: ${value}`);
  const parts = fn[1].split(",").map(Number);
  return parts.length === 4 ? parts : parts.concat(1);
}

const over = (top, below) => top.slice(0, 3).map((c, i) => c * top[3] + below[i] * (1 - top[3])).concat(1);

function luminance(colour) {
  const linear = colour.slice(0, 3).map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

// Text colour and the grounds (stacked from the panel down) it is drawn on.
const pairs = [
  ["--text", ["--ground"]], ["--muted", ["--ground"]],
  ["--text", ["--ground", "--surface"]], ["--muted", ["--ground", "--surface"]],
  ["--text", ["--ground", "--surface", "--field"]], ["--muted", ["--ground", "--surface", "--field"]],
  ["--on-accent", ["--ground", "--accent"]],
  ["--on-chip", ["--ground", "--chip"]], ["--on-chip", ["--ground", "--surface", "--chip"]],
  ["--ground", ["--ground", "--text"]],
  ["--danger", ["--ground", "--surface"]],
  ["--on-danger", ["--ground", "--danger-fill"]],
  ["--on-notice", ["--ground", "--notice"]], ["--on-info", ["--ground", "--info"]],
  ["--on-alert", ["--ground", "--alert"]],
];

// A checked box's or radio's fill against the card around it, and its mark against
// the fill, keep 3:1 (an empty box's edge is --muted, a text colour).
const controlPairs = [
  ["--control", ["--ground", "--surface"]],
  ["--on-control", ["--ground", "--surface", "--control"]],
];

// A translucent panel lies over whatever the desktop shows: both extremes are tried.
const desktops = [[0, 0, 0, 1], [255, 255, 255, 1]];

function variants() {
  const all = [];
  for (const theme of themes) {
    const colours = theme === "frost" ? frostColors : [null];
    for (const colour of colours) {
      const classes = [`theme-${theme}`].concat(colour ? [`frost-${colour}`] : []);
      for (const dark of [false, true]) all.push({ name: `${classes.join(" ")} ${dark ? "dark" : "light"}`, classes, dark });
    }
  }
  return all;
}

// The pairs of `table` in every theme and variant below `minimum`.
function contrastFailures(table, minimum) {
  const rules = paletteRules(css);
  const failures = [];
  for (const { name, classes, dark } of variants()) {
    const colours = palette(rules, classes, dark);
    for (const [text, grounds] of table) {
      for (const desktop of desktops) {
        const ground = grounds.reduce((below, property) => over(rgba(colours[property]), below), desktop);
        // A translucent text colour blends with the ground under it.
        const ratio = contrast(over(rgba(colours[text]), ground), ground);
        if (ratio < minimum) failures.push(`${name}: ${text} on ${grounds.at(-1)} ${ratio.toFixed(2)}`);
      }
    }
  }
  return failures;
}

test("text in every theme and variant keeps 4.5:1 against its ground", () => {
  assert.deepEqual(contrastFailures(pairs, 4.5), []);
});

test("form controls' fills, marks and edges keep 3:1 in every theme and variant", () => {
  assert.deepEqual(contrastFailures(controlPairs, 3), []);
});

test("each theme has a palette of its own, and its dark variant differs from it", () => {
  const rules = paletteRules(css);
  const seen = new Map();
  for (const { name, classes, dark } of variants()) {
    if (classes.length > 1) continue;
    const colours = palette(rules, classes, dark);
    const key = ["--ground", "--surface", "--text", "--accent"].map((p) => colours[p]).join(" ");
    assert.ok(!seen.has(key), `${name} looks like ${seen.get(key)}`);
    seen.set(key, name);
  }
});

test("a dark variant sets every colour its light variant sets", () => {
  const rules = paletteRules(css);
  const colourful = (value) => /^(#|rgba?\()/.test(value);
  for (const rule of rules.filter((r) => !r.dark && r.selector.startsWith("body.theme-") && !r.selector.includes("frost-"))) {
    const dark = rules.find((r) => r.dark && r.selector === rule.selector);
    assert.ok(dark, `${rule.selector} has no dark variant`);
    const missing = Object.keys(rule.properties).filter((p) => colourful(rule.properties[p]) && !(p in dark.properties));
    assert.deepEqual(missing, [], rule.selector);
  }
});
