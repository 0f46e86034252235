"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { programList, pageScript } = require("./program_lists.js");

const settings = pageScript("settings.js");

test("the page draws the list for the same themes the program leaves to it", () => {
  const program = programList("src/cardlist/native_cards_mode.cpp", "kWebListThemes");
  assert.deepEqual([...settings.webListThemes].sort(), [...program].sort());
});

test("the theme choice: a missing or odd theme is mono, which uses the program's list", () => {
  const cases = [
    [{}, "mono", false],
    [{ settings: "pink" }, "mono", false],
    [{ settings: { theme: 3 } }, "mono", false],
    [{ settings: { theme: "mono" } }, "mono", false],
    [{ settings: { theme: "neon" } }, "neon", false],
    ...settings.webListThemes.map((theme) => [{ settings: { theme } }, theme, true]),
  ];
  for (const [content, theme, webList] of cases) {
    assert.equal(settings.themeOf(content), theme, JSON.stringify(content));
    assert.equal(settings.usesWebList(settings.themeOf(content)), webList, JSON.stringify(content));
  }
});

test("the settings form falls back to its defaults for missing or unknown values", () => {
  assert.deepEqual(settings.settingsForm({}),
    { theme: "mono", frostColor: "silver", motion: false, sound: true, volume: 65 });
  assert.deepEqual(settings.settingsForm({ theme: "frost", frostColor: "plaid", motion: true, sound: false, volume: 0 }),
    { theme: "frost", frostColor: "silver", motion: true, sound: false, volume: 0 });
  assert.equal(settings.settingsForm({ frostColor: "rose" }).frostColor, "rose");
});

test("the body's classes pick the stored theme's palette, and in frost its colour", () => {
  const cases = [
    [{}, ["theme-mono"]],
    [{ theme: "neon" }, ["theme-mono"]],
    [{ theme: "retro" }, ["theme-retro"]],
    [{ theme: "frost" }, ["theme-frost", "frost-silver"]],
    [{ theme: "frost", frostColor: "violet" }, ["theme-frost", "frost-violet"]],
    [{ theme: "pink", frostColor: "violet" }, ["theme-pink"]],
  ];
  for (const [stored, classes] of cases) assert.deepEqual(settings.themeClasses(stored), classes, JSON.stringify(stored));
});
