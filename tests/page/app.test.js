"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScript } = require("./program_lists.js");

const { pageCommand } = pageScript("app.js");

test("Ctrl+N, Ctrl+F and Ctrl+S by the key's place, whatever the layout types there", () => {
  const ctrl = (code, key, more = {}) => ({ code, key, ctrlKey: true, ...more });
  const cases = [
    [ctrl("KeyN", "n"), "new"],
    [ctrl("KeyN", "ㅜ"), "new"],
    [ctrl("KeyF", "ㄹ"), "search"],
    [ctrl("KeyS", "s"), "save"],
    [ctrl("KeyS", "ㄴ"), "save"],
    [ctrl("KeyS", "S", { shiftKey: true }), null],
    [ctrl("KeyS", "s", { altKey: true }), null],
    [{ code: "KeyS", key: "s" }, null],
    [ctrl("KeyQ", "q"), null],
    [{ code: "Escape", key: "Escape" }, "close"],
    [{ code: "Escape", key: "Escape", isComposing: true }, null],
  ];
  for (const [event, expected] of cases) assert.equal(pageCommand(event), expected, JSON.stringify(event));
});
