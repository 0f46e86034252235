"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScript } = require("./program_lists.js");

const { layoutReport, LastReport, answeredNative, pageDrawsList, glassReport } = pageScript("native.js");

const rect = { left: 10, top: 120, width: 440, height: 500 };
const report = (change) => layoutReport({
  rect, native: true, tab: "cards", confirming: false,
  viewport: { width: 462, height: 662 }, group: "all", query: "", ...change,
});

test("the layout report carries the list's rectangle and asks for the list only where it can show", () => {
  assert.deepEqual(report({ group: "G", query: "두부" }), {
    visible: true, x: 10, y: 120, width: 440, height: 500,
    viewportWidth: 462, viewportHeight: 662, groupID: "G", query: "두부",
  });
  const hidden = [
    ["the page draws the list", { native: false }],
    ["the tools show", { tab: "tools" }],
    ["a confirmation is open", { confirming: true }],
    ["the box has no width", { rect: { ...rect, width: 0 } }],
    ["the box has no height", { rect: { ...rect, height: 0 } }],
  ];
  for (const [what, change] of hidden) assert.equal(report(change).visible, false, what);
});

test("an unchanged layout report is sent again only when asked for", () => {
  const last = new LastReport();
  assert.notEqual(last.next(report({}), false), null);
  assert.equal(last.next(report({}), false), null);
  assert.notEqual(last.next(report({}), true), null);
  assert.notEqual(last.next(report({ query: "a" }), false), null);
  assert.notEqual(last.next(report({}), false), null, "going back is a change");
});

test("only an answer to a report that asked for the list can refuse it", () => {
  const start = { shown: false, refused: false, unlocked: false, pending: false };
  const shown = { shown: true, refused: false, unlocked: true, pending: true };
  const cases = [
    ["shown when asked", start, true, true, { ...start, shown: true }],
    ["refused when asked", start, true, false, { ...start, refused: true }],
    ["nothing changes", start, false, false, null],
    ["taken away without asking keeps no unlock", shown, false, false,
      { shown: false, refused: false, unlocked: false, pending: false }],
    ["a refusal stands until asked again", { ...start, refused: true }, false, false, null],
  ];
  for (const [what, native, asked, answer, expected] of cases) {
    assert.deepEqual(answeredNative(native, asked, answer), expected, what);
  }
  assert.equal(pageDrawsList(false, { shown: false, refused: true }), true);
  assert.equal(pageDrawsList(false, { shown: true, refused: false }), false);
  assert.equal(pageDrawsList(true, { shown: true, refused: false }), true);
});

test("glass: frost reports its areas when they change, leaving frost clears them once", () => {
  const area = (x) => ({ x, y: 0, width: 10, height: 10, radii: [0, 0, 0, 0] });
  let sent = "";
  const step = (theme, regions) => {
    const result = glassReport(theme, regions, sent);
    sent = result.sent;
    return result.send;
  };
  assert.equal(step("mono", []), null, "a page that never was in frost says nothing");
  assert.deepEqual(step("frost", [area(1)]), { theme: "frost", regions: [area(1)] });
  assert.equal(step("frost", [area(1)]), null);
  assert.deepEqual(step("frost", [1, 2, 3, 4, 5].map(area)).regions, [1, 2, 3, 4].map(area));
  assert.deepEqual(step("pink", []), { theme: "pink" });
  assert.equal(step("pink", []), null);
});
