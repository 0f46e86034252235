// The page's card list: the group chips, the search, the cards it draws itself
// (the themes whose list the page draws, or when the application's list was
// refused) and the card actions that need no protection.
"use strict";

(() => {
  // Search text as the application's own list compares it: decomposed, case folded,
  // without combining marks, composed again. Hangul syllables decompose into jamo,
  // which are letters, so typed and decomposed Korean text meet again.
  function searchFolded(text) {
    return String(text)
      .normalize("NFD")
      .toUpperCase()
      .toLowerCase()
      .normalize("NFD")
      .replace(/\p{Mn}/gu, "")
      .normalize("NFC");
  }

  const searchWords = (query) => searchFolded(query).split(/\s+/).filter(Boolean);

  // A blank search shows the chosen group; any other search covers every group and
  // keeps the cards whose title and content hold every word. A protected card is
  // found by its title only.
  function cardMatches(card, group, query) {
    const words = searchWords(query);
    if (words.length === 0) return group === "all" || (card.groupID || "") === group;
    const text = searchFolded(`${card.title || ""} ${card.protected === true ? "" : card.value || ""}`);
    return words.every((word) => text.includes(word));
  }

  // The card ids with `id` moved one place by `step`, or null at either end.
  function movedOrder(ids, id, step) {
    const order = [...ids];
    const at = order.indexOf(id);
    const to = at + step;
    if (at < 0 || to < 0 || to >= order.length) return null;
    [order[at], order[to]] = [order[to], order[at]];
    return order;
  }

  // The group filter after a new state: a group that is gone shows everything.
  const groupAfter = (group, groups) => (group === "all" || groups.some((g) => g.id === group) ? group : "all");

  const logic = { searchFolded, cardMatches, movedOrder, groupAfter };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  const shown = { group: "all", query: "" };

  page.on("adopt", () => { shown.group = groupAfter(shown.group, page.groups()); });

  function button(label, onClick, extra = {}) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    if (extra.className) b.className = extra.className;
    if (extra.title) b.title = extra.title;
    if (extra.action) b.dataset.action = extra.action;
    b.addEventListener("click", onClick);
    return b;
  }

  function badge(text) {
    const span = document.createElement("span");
    span.className = "card-badge";
    span.textContent = text;
    return span;
  }

  function renderGroups() {
    const nav = $("groups");
    nav.replaceChildren();
    const chip = (id, label) => {
      const b = button(label, () => { shown.group = id; page.render(); }, { action: "filter" });
      b.dataset.group = id;
      b.setAttribute("aria-pressed", String(shown.group === id));
      return b;
    };
    nav.append(chip("all", "전체"));
    for (const g of page.groups()) nav.append(chip(g.id, g.name));
    const changes = [button("+ 그룹", () => openGroupForm(null), { className: "quiet", action: "new-group" })];
    const current = page.groups().find((g) => g.id === shown.group);
    if (current) {
      changes.push(button("이름 바꾸기", () => openGroupForm(current), { className: "quiet", action: "rename-group" }));
      changes.push(button("그룹 삭제", () => deleteGroup(current), { className: "quiet danger", action: "delete-group" }));
    }
    for (const b of changes) b.disabled = page.protectedEditing();
    nav.append(...changes);
  }

  function groupSelect(selected) {
    const select = document.createElement("select");
    select.append(new Option("그룹 없음", ""));
    for (const g of page.groups()) select.append(new Option(g.name, g.id));
    select.value = selected || "";
    return select;
  }

  function renderCard(card) {
    const li = document.createElement("li");
    li.className = "card" + (card.pinned === true ? " pinned" : "");
    li.dataset.id = card.id;

    const head = document.createElement("div");
    head.className = "card-head";
    const title = document.createElement("span");
    title.className = "card-title";
    title.textContent = card.title || "";
    head.append(title);
    if (card.pinned === true) head.append(badge("고정"));
    if (card.protected === true) head.append(badge("보호"));
    if (card.type === "file") head.append(badge("파일"));
    li.append(head);

    const webList = page.usesWebList();
    if (card.protected !== true && typeof card.value === "string" && card.value !== "") {
      const value = document.createElement("p");
      value.className = "card-value";
      value.textContent = card.value;
      li.append(value);
    }
    if (card.protected === true && webList) li.append(page.protectedValue(card));

    const actions = document.createElement("div");
    actions.className = "card-actions";
    actions.append(button(card.pinned === true ? "고정 해제" : "고정",
      () => page.change("setCardPinned", { id: card.id, pinned: card.pinned !== true }), { action: "pin" }));
    if (card.protected !== true && card.type !== "file") {
      actions.append(button("편집", () => page.openEditor(card), { action: "edit" }));
      actions.append(button("복사", () => copy(card), { action: "copy" }));
    }
    if (card.type === "file") {
      actions.append(button("미리보기", () => fileCommand("previewFile", card.id), { action: "preview" }));
      actions.append(button("내보내기…", () => fileCommand("exportFile", card.id), { action: "export" }));
      actions.append(button("원본 폴더 열기", () => fileCommand("revealSourceFile", card.id), { action: "reveal-source" }));
    }
    if (card.protected === true && webList) {
      actions.append(button("창에서 보기", () => page.openProtected(card.id, "view"), { action: "window" }));
      actions.append(button("편집", () => page.openProtected(card.id, "edit"), { action: "edit" }));
      if (card.type !== "file") actions.append(button("복사", () => copy(card), { action: "copy" }));
      if (page.revealOf(card.id)) {
        actions.append(button("잠그기", () => page.lockCard(card.id), { action: "lock" }));
      } else {
        actions.append(button("보기", () => page.reveal(card.id), { action: "reveal" }));
      }
    }
    actions.append(button("위로", () => move(card.id, -1), { action: "up" }));
    actions.append(button("아래로", () => move(card.id, 1), { action: "down" }));
    if (page.groups().length > 0) {
      const select = groupSelect(card.groupID);
      select.dataset.action = "group";
      select.disabled = page.protectedEditing();
      select.addEventListener("change", () =>
        page.change("cardGroups", { action: "move", ids: [card.id], groupID: select.value }));
      actions.append(select);
    }
    actions.append(button("삭제", () => remove(card), { className: "danger", action: "delete" }));
    li.append(actions);
    return li;
  }

  // The list holds the cards that match, built a batch at a time as the end of the
  // list comes into view in its own scroll box: a store of thousands would otherwise
  // cost the DOM and layout of every card on each render, the first one included.
  const cardBatch = 30;
  const unbuilt = { cards: [], next: 0, filter: "" };
  const moreCards = document.createElement("li");
  moreCards.className = "cards-more";
  moreCards.setAttribute("aria-hidden", "true");
  const moreObserver = window.IntersectionObserver
    ? new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) buildCards(cardBatch);
    }, { root: $("cards"), rootMargin: "0px 0px 400px 0px" })
    : null;

  function buildCards(count) {
    const list = $("cards");
    const end = Math.min(unbuilt.cards.length, unbuilt.next + count);
    const built = document.createDocumentFragment();
    for (; unbuilt.next < end; unbuilt.next += 1) built.append(renderCard(unbuilt.cards[unbuilt.next]));
    moreCards.remove();
    list.append(built);
    if (unbuilt.next >= unbuilt.cards.length) return;
    if (!moreObserver) return buildCards(unbuilt.cards.length);
    list.append(moreCards);
    // Observed afresh, so that a sentinel still in view asks for the next batch.
    moreObserver.unobserve(moreCards);
    moreObserver.observe(moreCards);
  }

  // Draws the list and answers how many cards match.
  function renderCards() {
    const list = $("cards");
    // A render under the same search keeps as many cards as were built, so the list
    // does not shrink under the reader's scroll position.
    const filter = `${shown.group}\n${shown.query}`;
    const keep = filter === unbuilt.filter ? unbuilt.next : 0;
    unbuilt.filter = filter;
    unbuilt.cards = page.tab() === "cards" && page.pageDrawsList()
      ? page.items().filter((card) => cardMatches(card, shown.group, shown.query))
      : [];
    unbuilt.next = 0;
    list.replaceChildren();
    buildCards(Math.max(cardBatch, keep));
    return unbuilt.cards.length;
  }

  // Actions -------------------------------------------------------------------

  // Preview, export and the source folder answer true, or false when the user
  // cancelled a panel; only errors are told.
  async function fileCommand(method, id) {
    await page.act(method, { id });
  }

  function move(id, step) {
    const order = movedOrder(page.items().map((c) => c.id), id, step);
    if (order) page.change("reorderCards", { ids: order });
  }

  async function remove(card) {
    const sure = await page.confirmAction({
      title: `‘${card.title || "카드"}’ 카드를 삭제할까요?`,
      text: "삭제한 카드는 되돌릴 수 없어요.",
      action: "삭제",
    });
    if (sure) page.change("deleteCards", { ids: [card.id] });
  }

  // A protected copy leaves the clipboard when its lease ends, after 30 seconds at
  // most; the page knows the lease's end only for a value it shows.
  const protectedCopySeconds = 30;

  async function copy(card) {
    const { ok, result } = await page.act("copyCard", { id: card.id });
    if (!ok) return;
    if (card.protected !== true) return copied(result !== false);
    const revealed = page.revealOf(card.id);
    if (!revealed) return page.inform(`복사했어요. ${protectedCopySeconds}초 안에 클립보드에서 지워져요.`);
    const deadline = Math.min(revealed.expiresAt, Date.now() + protectedCopySeconds * 1000);
    page.informUntil(deadline, (seconds) => `복사했어요. ${seconds}초 뒤 클립보드에서 지워져요.`);
  }

  function copied(written) {
    if (written) page.inform("복사했어요.");
    else page.notify("클립보드에 복사하지 못했어요.");
  }

  // Groups --------------------------------------------------------------------

  let groupTarget = null;
  function openGroupForm(group) {
    groupTarget = group;
    $("group-name").value = group ? group.name : "";
    $("group-form").hidden = false;
    $("group-form").scrollIntoView({ block: "nearest" });
    $("group-name").focus({ preventScroll: true });
  }

  async function saveGroup(event) {
    event.preventDefault();
    const name = $("group-name").value;
    const payload = groupTarget ? { action: "rename", id: groupTarget.id, name } : { action: "create", name };
    if (await page.change("cardGroups", payload)) $("group-form").hidden = true;
  }

  async function deleteGroup(group) {
    const sure = await page.confirmAction({
      title: `‘${group.name}’ 그룹을 삭제할까요?`,
      text: "그룹의 카드는 지워지지 않고 ‘전체’에 남아요.",
      action: "그룹 삭제",
    });
    if (sure) page.change("cardGroups", { action: "delete", id: group.id });
  }

  $("search").addEventListener("input", () => {
    shown.query = $("search").value;
    page.render();
  });
  $("group-form").addEventListener("submit", saveGroup);
  $("group-cancel").addEventListener("click", () => { $("group-form").hidden = true; });

  page.provide({
    button, renderGroups, renderCards, copied,
    shownGroup: () => shown.group,
    shownQuery: () => shown.query,
  });
})();
