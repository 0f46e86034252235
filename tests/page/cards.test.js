"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { programConstant, programSource, pageScript } = require("./program_lists.js");

const {
  words, emptyText, cardMatches, movedOrder, droppedOrder, groupAfter, cardLabel, cardActions, moveStep,
  neighbourAfter, menuStep,
} = pageScript("cards.js");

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

test("dropping a card puts it before or after the card under it", () => {
  const ids = ["a", "b", "c", "d"];
  const cases = [
    ["a", "c", false, ["b", "a", "c", "d"]],
    ["a", "c", true, ["b", "c", "a", "d"]],
    ["d", "a", false, ["d", "a", "b", "c"]],
    ["c", "a", true, ["a", "c", "b", "d"]],
    ["b", "c", false, null],
    ["b", "a", true, null],
    ["b", "b", true, null],
    ["x", "a", true, null],
    ["a", "x", true, null],
  ];
  for (const [id, target, after, expected] of cases) {
    assert.deepEqual(droppedOrder(ids, id, target, after), expected, `${id} ${after ? "after" : "before"} ${target}`);
  }
});

// The card's actions by name: [shown on the card, in its menu].
function actionNames(card, context) {
  const { visible, menu } = cardActions(card, { webList: true, revealed: false, groups: [], ...context });
  return [visible.map((a) => a.action), menu.filter((a) => !a.separator).map((a) => a.action)];
}

test("a card shows its two most used actions and keeps the rest in its menu, delete last", () => {
  const memo = { id: "A", type: "text", title: "장보기" };
  const file = { id: "F", type: "file", title: "계약서", value: "계약서.pdf" };
  const locked = { id: "P", type: "text", title: "은행", protected: true };
  const lockedFile = { id: "Q", type: "file", title: "여권", protected: true };
  const cases = [
    ["memo", memo, {}, ["copy", "edit"], ["pin", "up", "down", "delete"]],
    ["file", file, {}, ["preview", "export"], ["reveal-source", "pin", "up", "down", "delete"]],
    ["protected, masked", locked, {}, ["reveal", "copy"], ["edit", "window", "pin", "up", "down", "delete"]],
    ["protected, revealed", locked, { revealed: true }, ["lock", "copy"], ["edit", "window", "pin", "up", "down", "delete"]],
    ["protected file", lockedFile, {}, ["reveal", "window"], ["edit", "pin", "up", "down", "delete"]],
    ["protected, application's list refused", locked, { webList: false }, [], ["pin", "up", "down", "delete"]],
    ["memo with groups", memo, { groups: [{ id: "G", name: "집" }] },
      ["copy", "edit"], ["pin", "up", "down", "group", "group", "delete"]],
  ];
  for (const [what, card, context, visible, menu] of cases) {
    assert.deepEqual(actionNames(card, context), [visible, menu], what);
  }
  const pinned = cardActions({ ...memo, pinned: true, groupID: "G" }, { webList: true, revealed: false, groups: [{ id: "G", name: "집" }] });
  assert.equal(pinned.menu.find((a) => a.action === "pin").label, "상단 고정 해제");
  assert.deepEqual(pinned.menu.filter((a) => a.action === "group").map((a) => [a.label, a.checked]),
    [["미분류", false], ["집", true]]);
});

test("every card action is named after its card", () => {
  assert.equal(cardLabel({ title: "장보기" }, "삭제"), "‘장보기’ 삭제");
  assert.equal(cardLabel({ title: "" }, "복사"), "‘카드’ 복사");
});

test("arrow keys wrap around the menu, Home and End go to its ends", () => {
  const cases = [
    [0, 4, "ArrowDown", 1], [3, 4, "ArrowDown", 0], [0, 4, "ArrowUp", 3],
    [2, 4, "Home", 0], [1, 4, "End", 3], [-1, 4, "ArrowDown", 0],
    [1, 4, "Enter", null], [0, 0, "ArrowDown", null],
  ];
  for (const [at, count, key, expected] of cases) assert.equal(menuStep(at, count, key), expected, `${key} from ${at}`);
});

test("Alt+↑/↓ and nothing else moves a card, also from its menu button", () => {
  const cases = [
    [{ key: "ArrowUp", altKey: true }, -1],
    [{ key: "ArrowDown", altKey: true }, 1],
    [{ key: "ArrowDown" }, 0],
    [{ key: "ArrowDown", altKey: true, shiftKey: true }, 0],
    [{ key: "ArrowDown", altKey: true, ctrlKey: true }, 0],
    [{ key: "ArrowLeft", altKey: true }, 0],
  ];
  for (const [event, expected] of cases) assert.equal(moveStep(event), expected, JSON.stringify(event));
});

test("a deleted card's place goes to the card after it, else the one before", () => {
  assert.equal(neighbourAfter(["a", "b", "c"], "b"), "c");
  assert.equal(neighbourAfter(["a", "b", "c"], "c"), "b");
  assert.equal(neighbourAfter(["a", "b", "c"], "a"), "b");
  assert.equal(neighbourAfter(["a"], "a"), null);
  assert.equal(neighbourAfter(["a", "b"], "x"), null);
});

test("where the page and the application's list name the same thing, the page says the list's words", () => {
  const row = programSource("src/cardlist/native_card_row.cpp");
  // A row button's {label, symbol, accessible name}.
  const button = (symbol) => {
    const found = row.match(new RegExp(`\\{"([^"]*)", "${symbol.replace(/\./g, "\\.")}", "([^"]*)"`));
    if (!found) throw new Error(`no row button ${symbol}`);
    return { label: found[1], name: found[2] };
  };
  const [unpin, pin] = row.match(/pinLabel = s\.pinned \? "([^"]*)" : "([^"]*)"/).slice(1);
  const list = {
    add: programSource("src/cardlist/native_cards_view.cpp").match(/\{"([^"]*)", "plus"/)[1],
    ungrouped: programConstant("src/cardlist/native_cards_glue.cpp", "kUngroupedName"),
    pin,
    unpin,
    copy: button("square.on.square").name,
    edit: button("pencil").name,
    preview: button("eye").label,
    sourceFolder: button("folder").name,
    reveal: row.match(/\{"([^"]*)", "eye", "인증 후/)[1],
    lock: button("lock.open").name,
    noCards: programConstant("src/cardlist/native_cards_view.h", "kDefaultEmptyMessage"),
    noResults: programConstant("src/cardlist/native_cards_glue.cpp", "kNoSearchResults"),
    emptyGroup: programConstant("src/cardlist/native_cards_glue.cpp", "kEmptyGroup"),
  };
  assert.deepEqual({ ...words }, list);
  assert.equal(emptyText("all", ""), list.noCards);
  assert.equal(emptyText("G", " "), list.emptyGroup);
  assert.equal(emptyText("G", "우유"), list.noResults);
});
