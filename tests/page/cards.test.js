"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScript } = require("./program_lists.js");

const { cardMatches, movedOrder, groupAfter } = pageScript("cards.js");

test("search matches Korean, decomposed Hangul and any case, every word", () => {
  const memo = { id: "A", title: "장보기 목록", value: "Milk and 두부", groupID: "G" };
  const decomposed = { id: "B", title: "회의록".normalize("NFD"), value: "Café Résumé" };
  const locked = { id: "C", title: "은행", value: "비밀번호", protected: true };
  const cases = [
    [memo, "장보기", true],
    [memo, "목록 두부", true],
    [memo, "목록 우유", false],
    [memo, "MILK", true],
    [memo, "  milk   두부 ", true],
    [memo, "장보기".normalize("NFD"), true],
    [decomposed, "회의", true],
    [decomposed, "cafe resume", true],
    [decomposed, "CAFÉ", true],
    [locked, "은행", true],
    [locked, "비밀", false],
  ];
  for (const [card, query, expected] of cases) {
    assert.equal(cardMatches(card, "other", query), expected, `${card.id} ${JSON.stringify(query)}`);
  }
});

test("a blank search shows the chosen group, a search covers every group", () => {
  const inGroup = { id: "A", title: "a", groupID: "G" };
  const loose = { id: "B", title: "b" };
  const cases = [
    ["all", "", inGroup, true], ["all", " ", loose, true],
    ["G", "", inGroup, true], ["G", "", loose, false],
    ["", "", loose, true], ["", "", inGroup, false],
    ["G", "b", loose, true],
  ];
  for (const [group, query, card, expected] of cases) {
    assert.equal(cardMatches(card, group, query), expected, `${group} ${JSON.stringify(query)} ${card.id}`);
  }
});

test("moving a card swaps it with its neighbour, never past either end", () => {
  assert.deepEqual(movedOrder(["a", "b", "c"], "b", -1), ["b", "a", "c"]);
  assert.deepEqual(movedOrder(["a", "b", "c"], "b", 1), ["a", "c", "b"]);
  assert.equal(movedOrder(["a", "b"], "a", -1), null);
  assert.equal(movedOrder(["a", "b"], "b", 1), null);
  assert.equal(movedOrder(["a", "b"], "x", 1), null);
  assert.equal(groupAfter("G", [{ id: "H" }]), "all", "a group that is gone shows everything");
  assert.equal(groupAfter("G", [{ id: "G" }]), "G");
});
