"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { programRoutes, pageScript } = require("./program_lists.js");

const bridge = pageScript("bridge.js");

test("the page sends the epoch with exactly the commands the program guards", () => {
  const program = programRoutes("src/app/routes.cpp", "kRoutes", "epochGuarded");
  assert.ok(program.length > 0);
  assert.deepEqual([...bridge.epochGuardedCommands].sort(), [...program].sort());
  for (const method of program) {
    assert.equal(bridge.bridgeMessage(method, {}, "E1").epoch, "E1", method);
  }
  for (const method of ["appInfo", "layout", "copy", "revealProtectedCard", "nativeCardsLayout", "glass"]) {
    assert.deepEqual(bridge.bridgeMessage(method, { a: 1 }, "E1"), { method, payload: { a: 1 } }, method);
  }
});

test("state and import events decide what state and epoch the page holds", () => {
  const held = { state: { privateContent: { items: [1] } }, epoch: "old" };
  const next = { privateContent: { items: [2] } };
  const cases = [
    ["a state event takes its state under the same epoch", "quovin-state", next, { state: next, epoch: "old" }],
    ["a state event without a state changes nothing", "quovin-state", null, held],
    ["an import takes its state and epoch", "quovin-import", { state: next, epoch: "new" }, { state: next, epoch: "new" }],
    ["an import without a state is an empty store", "quovin-import", { epoch: "new" },
      { state: { privateContent: {} }, epoch: "new" }],
    ["an import without an epoch keeps the epoch", "quovin-import", { state: next }, { state: next, epoch: "old" }],
    ["an empty import", "quovin-import", undefined, { state: { privateContent: {} }, epoch: "old" }],
  ];
  for (const [what, name, detail, expected] of cases) {
    assert.deepEqual(bridge.adoptedFrom(name, detail, held), expected, what);
  }
});

test("the bootstrap globals start the page, with an empty store when they are missing", () => {
  const state = { privateContent: { items: [] } };
  assert.deepEqual(bridge.bootstrapFrom({ __initialState: state, __quovinStateEpoch: "E" }), { state, epoch: "E" });
  assert.deepEqual(bridge.bootstrapFrom({}), { state: { privateContent: {} }, epoch: "" });
  assert.deepEqual(bridge.contentOf({ privateContent: "x" }), {});
});

test("the quit reservation: held back by work under way or a changed draft, then nothing new starts", async () => {
  const gate = new bridge.QuitGate();
  let draft = false;
  const broughtUp = [];
  const reserved = [];
  gate.addBlocker({ blocks: () => draft, bringUp: () => broughtUp.push("draft") });
  gate.onReserved(() => reserved.push(true));

  draft = true;
  assert.equal(gate.prepare(), true);
  assert.deepEqual(broughtUp, ["draft"]);
  assert.equal(gate.reserved, false);
  draft = false;

  let finish;
  const work = gate.busyWith(() => new Promise((resolve, reject) => { finish = reject; }));
  assert.equal(gate.unsaved(), true);
  assert.equal(gate.prepare(), true, "a request under way holds the quit back");
  finish(new Error("refused"));
  await assert.rejects(work);
  assert.equal(gate.unsaved(), false, "a failed request no longer counts as busy");

  assert.equal(gate.prepare(), false);
  assert.equal(gate.reserved, true);
  assert.deepEqual(reserved, [true], "an open question is answered once the quit is reserved");
  gate.cancel();
  assert.equal(gate.reserved, false);
  assert.deepEqual(broughtUp, ["draft"], "nothing is brought up while nothing blocks");
});
