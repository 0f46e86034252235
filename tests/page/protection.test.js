"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScript } = require("./program_lists.js");

const { remainingText, revealFrom, expiredIds, remaskTargets } = pageScript("protection.js");

test("the lease countdown rounds up to whole seconds and stops at zero", () => {
  const now = 1_000_000;
  const cases = [
    [300_000, "5:00 후 잠김"],
    [59_001, "1:00 후 잠김"],
    [59_000, "0:59 후 잠김"],
    [1, "0:01 후 잠김"],
    [0, "0:00 후 잠김"],
    [-5_000, "0:00 후 잠김"],
  ];
  for (const [left, text] of cases) assert.equal(remainingText(now + left, now), text, String(left));
});

test("a reveal is shown only under a live lease the application has not withdrawn", () => {
  const now = 1000;
  const masked = new Set(["withdrawn"]);
  const record = { id: "A", leaseID: "L", type: "text", value: "secret", expiresAt: 2000 };
  assert.deepEqual(revealFrom(record, masked, now), { leaseID: "L", type: "text", value: "secret", expiresAt: 2000 });
  const refused = [
    ["withdrawn lease", { ...record, leaseID: "withdrawn" }],
    ["lease ended", { ...record, expiresAt: now }],
    ["no end", { ...record, expiresAt: undefined }],
    ["no lease", { ...record, leaseID: undefined }],
    ["no id", { ...record, id: 7 }],
    ["nothing", null],
  ];
  for (const [what, bad] of refused) assert.equal(revealFrom(bad, masked, now), null, what);
  assert.deepEqual(revealFrom({ id: "A", leaseID: "L", expiresAt: 2000 }, masked, now),
    { leaseID: "L", type: "text", value: "", expiresAt: 2000 });
});

test("masking: ended leases, and the application's list of withdrawn leases", () => {
  const reveals = new Map([
    ["A", { leaseID: "LA", expiresAt: 100 }],
    ["B", { leaseID: "LB", expiresAt: 500 }],
  ]);
  assert.deepEqual(expiredIds(reveals, 100), ["A"]);
  assert.deepEqual(expiredIds(reveals, 99), []);

  const targets = remaskTargets(reveals, [
    { id: "A", leaseID: "LA" },
    { id: "B", leaseID: "older" }, // B shows a newer lease: kept, the old lease remembered
    { id: "C", leaseID: "LC" },
    { id: "A" },
    null,
  ]);
  assert.deepEqual(targets, { leases: ["LA", "older", "LC"], ids: ["A"] });
  assert.equal(remaskTargets(reveals, "A"), null);
});
