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

  // The card ids with `id` dropped just before (or `after`) `target`, or null when
  // that changes nothing or either card is unknown.
  function droppedOrder(ids, id, target, after) {
    if (id === target || !ids.includes(id) || !ids.includes(target)) return null;
    const order = ids.filter((each) => each !== id);
    order.splice(order.indexOf(target) + (after ? 1 : 0), 0, id);
    return order.every((each, i) => each === ids[i]) ? null : order;
  }

  // Where the page and the application's own list name the same thing, the page says
  // it in the list's words.
  const words = Object.freeze({
    add: "항목 추가",
    ungrouped: "미분류",
    pin: "상단 고정",
    unpin: "상단 고정 해제",
    copy: "내용 복사",
    edit: "카드 편집",
    preview: "미리보기",
    sourceFolder: "원본 폴더 열기",
    reveal: "내용 보기",
    lock: "카드 잠그기",
    noCards: "첫 번째 항목을 추가해 보세요.",
    noResults: "검색 결과가 없어요.",
    emptyGroup: "이 그룹에 첫 카드를 추가해 보세요.",
  });

  // What the list says when nothing in it matches the group `group` and `query`.
  function emptyText(group, query) {
    if (searchWords(query).length > 0) return words.noResults;
    return group === "all" ? words.noCards : words.emptyGroup;
  }

  // The group filter after a new state: a group that is gone shows everything.
  const groupAfter = (group, groups) => (group === "all" || groups.some((g) => g.id === group) ? group : "all");

  // What a screen reader hears for `action` on a card: the card's title first.
  const cardLabel = (card, action) => `‘${(card && card.title) || "카드"}’ ${action}`;

  // A card's actions: the two most used ones shown on the card, the rest in its
  // menu, the destructive one last. `context`: {webList, revealed, groups}; a
  // protected card's own actions exist only where the page draws the list.
  function cardActions(card, { webList, revealed, groups }) {
    const isFile = card.type === "file";
    const visible = [];
    const menu = [];
    if (card.protected === true && webList) {
      visible.push(revealed ? { action: "lock", label: words.lock } : { action: "reveal", label: words.reveal });
      visible.push(isFile ? { action: "window", label: "창에서 보기" } : { action: "copy", label: words.copy });
      menu.push({ action: "edit", label: words.edit });
      if (!isFile) menu.push({ action: "window", label: "창에서 보기" });
    } else if (card.protected !== true && isFile) {
      visible.push({ action: "preview", label: words.preview }, { action: "export", label: "내보내기…" });
      menu.push({ action: "reveal-source", label: words.sourceFolder });
    } else if (card.protected !== true) {
      visible.push({ action: "copy", label: words.copy }, { action: "edit", label: words.edit });
    }
    menu.push({ action: "pin", label: card.pinned === true ? words.unpin : words.pin });
    menu.push({ action: "up", label: "위로", keys: "Alt+ArrowUp" }, { action: "down", label: "아래로", keys: "Alt+ArrowDown" });
    if (groups.length > 0) {
      menu.push({ separator: true });
      for (const group of [{ id: "", name: words.ungrouped }, ...groups]) {
        menu.push({ action: "group", label: group.name, group: group.id, checked: (card.groupID || "") === group.id });
      }
    }
    menu.push({ separator: true }, { action: "delete", label: "삭제", danger: true });
    return { visible, menu };
  }

  // Alt+↑ (-1) or Alt+↓ (1) moves the card that holds the focus; 0 for any other key.
  function moveStep({ key, altKey, ctrlKey, metaKey, shiftKey }) {
    if (!altKey || ctrlKey || metaKey || shiftKey) return 0;
    return key === "ArrowUp" ? -1 : key === "ArrowDown" ? 1 : 0;
  }

  // The card that takes the focus when `id` leaves the list `ids` (in screen order):
  // the next one, else the one before, else none.
  function neighbourAfter(ids, id) {
    const at = ids.indexOf(id);
    if (at < 0) return null;
    return ids[at + 1] ?? ids[at - 1] ?? null;
  }

  // The menu item that arrow keys, Home and End move to from `at` among `count`, or
  // null for any other key.
  function menuStep(at, count, key) {
    if (count === 0) return null;
    const step = { ArrowDown: (at + 1) % count, ArrowUp: (at - 1 + count) % count, Home: 0, End: count - 1 };
    return key in step ? step[key] : null;
  }

  const logic = {
    words, emptyText, searchFolded, cardMatches, movedOrder, droppedOrder, groupAfter, cardLabel, cardActions,
    moveStep, neighbourAfter, menuStep,
  };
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
      changes[1].setAttribute("aria-label", `‘${current.name}’ 그룹 이름 바꾸기`);
      changes[2].setAttribute("aria-label", `‘${current.name}’ 그룹 삭제`);
    }
    for (const b of changes) b.disabled = page.protectedEditing();
    nav.append(...changes);
  }

  function span(className, text) {
    const element = document.createElement("span");
    element.className = className;
    element.textContent = text;
    return element;
  }

  // Pinned, protected (with the countdown while revealed) and file, at a glance.
  function cardState(card) {
    const state = span("card-state", "");
    if (card.pinned === true) state.append(stateMark("pin", `${words.pin}됨`));
    if (card.protected === true) {
      state.append(stateMark("lock", "보호됨"));
      const revealed = page.usesWebList() && page.revealOf(card.id);
      if (revealed) {
        const left = span("reveal-remaining", page.remainingText(revealed.expiresAt));
        left.dataset.remaining = card.id;
        state.append(left);
      }
    }
    return state;
  }

  // Line icons drawn in the text colour: no emoji font is needed.
  const icons = {
    pin: ["M9 3h6l-1 6 3 3v2H7v-2l3-3z", "M12 14v7"],
    lock: ["M6 11h12v9H6z", "M8.5 11V8a3.5 3.5 0 0 1 7 0v3"],
  };

  function stateMark(icon, name) {
    const mark = span(`state state-${icon === "pin" ? "pinned" : "protected"}`, "");
    mark.setAttribute("role", "img");
    mark.setAttribute("aria-label", name);
    mark.title = name;
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    for (const d of icons[icon]) {
      const path = document.createElementNS("http://www.w3.org/2000/svg", "path");
      path.setAttribute("d", d);
      svg.append(path);
    }
    mark.append(svg);
    return mark;
  }

  // A file card's tile: its kind, read off the name.
  function fileThumb(card) {
    const name = typeof card.value === "string" ? card.value : "";
    const dot = name.lastIndexOf(".");
    const kind = dot > 0 && name.length - dot <= 5 ? name.slice(dot + 1).toUpperCase() : "FILE";
    const thumb = span("card-thumb", kind);
    thumb.setAttribute("aria-hidden", "true");
    return thumb;
  }

  const runners = {
    copy: (card) => copy(card),
    edit: (card) => (card.protected === true ? page.openProtected(card.id, "edit") : page.openEditor(card)),
    window: (card) => page.openProtected(card.id, "view"),
    reveal: (card) => page.reveal(card.id),
    lock: (card) => page.lockCard(card.id),
    preview: (card) => fileCommand("previewFile", card.id),
    export: (card) => fileCommand("exportFile", card.id),
    "reveal-source": (card) => fileCommand("revealSourceFile", card.id),
    pin: (card) => page.change("setCardPinned", { id: card.id, pinned: card.pinned !== true }),
    up: (card) => move(card.id, -1),
    down: (card) => move(card.id, 1),
    delete: (card) => remove(card),
  };

  function renderCard(card) {
    const li = document.createElement("li");
    li.className = "card" + (card.pinned === true ? " pinned" : "");
    li.dataset.id = card.id;
    li.tabIndex = 0;
    li.draggable = true;
    const titleId = `card-title-${card.id}`;
    li.setAttribute("aria-labelledby", titleId);
    li.setAttribute("aria-keyshortcuts", "Alt+ArrowUp Alt+ArrowDown");

    const webList = page.usesWebList();
    const { visible, menu } = cardActions(card, {
      webList, revealed: !!page.revealOf(card.id), groups: page.groups(),
    });

    const head = document.createElement("div");
    head.className = "card-head";
    const title = document.createElement("h3");
    title.className = "card-title";
    title.id = titleId;
    title.textContent = card.title || "";
    const menuButton = button("⋯", () => toggleMenu(li), { className: "quiet card-menu-button", action: "menu" });
    menuButton.setAttribute("aria-label", cardLabel(card, "더 보기"));
    menuButton.setAttribute("aria-haspopup", "menu");
    menuButton.setAttribute("aria-expanded", "false");
    menuButton.title = "더 보기";
    head.append(title, cardState(card), menuButton);

    const body = document.createElement("div");
    body.className = "card-body";
    body.append(head);
    if (card.protected !== true && typeof card.value === "string" && card.value !== "") {
      const value = document.createElement("p");
      value.className = "card-value";
      value.textContent = card.value;
      body.append(value);
    }
    if (card.protected === true && webList) body.append(page.protectedValue(card));

    const main = document.createElement("div");
    main.className = "card-main";
    if (card.type === "file") main.append(fileThumb(card));
    main.append(body);
    li.append(main);

    const foot = document.createElement("div");
    foot.className = "card-foot";
    for (const item of visible) {
      const b = button(item.label, () => runners[item.action](card), { action: item.action });
      b.setAttribute("aria-label", cardLabel(card, item.label));
      foot.append(b);
    }
    const group = page.groups().find((g) => g.id === card.groupID);
    if (group) {
      const chip = span("chip", group.name);
      chip.title = `그룹: ${group.name}`;
      chip.setAttribute("aria-label", `그룹: ${group.name}`);
      foot.append(chip);
    }
    li.append(foot);
    li.append(renderMenu(card, menu, menuButton));
    return li;
  }

  function renderMenu(card, items, menuButton) {
    const list = document.createElement("div");
    list.className = "card-menu";
    list.setAttribute("role", "menu");
    list.setAttribute("aria-label", cardLabel(card, "메뉴"));
    list.hidden = true;
    const menuId = `card-menu-${card.id}`;
    list.id = menuId;
    menuButton.setAttribute("aria-controls", menuId);
    for (const item of items) {
      if (item.separator) {
        const line = document.createElement("hr");
        line.setAttribute("role", "separator");
        list.append(line);
        continue;
      }
      const run = item.action === "group"
        ? () => page.change("cardGroups", { action: "move", ids: [card.id], groupID: item.group })
        : () => runners[item.action](card);
      const entry = button(item.label, () => {
        closeMenu(true);
        run();
      }, { action: item.action, className: item.danger ? "danger" : "" });
      entry.tabIndex = -1;
      if (item.action === "group") {
        entry.setAttribute("role", "menuitemradio");
        entry.setAttribute("aria-checked", String(item.checked));
        entry.dataset.group = item.group;
        entry.disabled = page.protectedEditing();
        entry.setAttribute("aria-label", cardLabel(card, `그룹: ${item.label}`));
      } else {
        entry.setAttribute("role", "menuitem");
        entry.setAttribute("aria-label", cardLabel(card, item.label));
      }
      if (item.keys) entry.setAttribute("aria-keyshortcuts", item.keys);
      list.append(entry);
    }
    return list;
  }

  // One card menu is open at a time: {card, list, button}.
  let openMenu = null;
  const menuItems = (list) => [...list.querySelectorAll('[role^="menuitem"]:not(:disabled)')];

  function toggleMenu(li, focusLast = false) {
    if (openMenu && openMenu.card === li) return closeMenu(true);
    closeMenu(false);
    const list = li.querySelector(".card-menu");
    const menuButton = li.querySelector('[data-action="menu"]');
    openMenu = { card: li, list, button: menuButton };
    list.hidden = false;
    menuButton.setAttribute("aria-expanded", "true");
    list.scrollIntoView({ block: "nearest" });
    const items = menuItems(list);
    if (items.length > 0) items[focusLast ? items.length - 1 : 0].focus({ preventScroll: true });
  }

  function closeMenu(refocus) {
    if (!openMenu) return false;
    const { list, button: menuButton } = openMenu;
    openMenu = null;
    list.hidden = true;
    menuButton.setAttribute("aria-expanded", "false");
    if (refocus && menuButton.isConnected) menuButton.focus({ preventScroll: true });
    return true;
  }

  function menuKey(event) {
    const target = event.target;
    if (!(target instanceof Element) || event.defaultPrevented) return;
    const menuButton = target.closest('[data-action="menu"]');
    const plain = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    if (menuButton && plain && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      if (!openMenu || openMenu.button !== menuButton) toggleMenu(menuButton.closest(".card"), event.key === "ArrowUp");
      return;
    }
    if (!openMenu || !openMenu.list.contains(target)) return;
    const items = menuItems(openMenu.list);
    const next = menuStep(items.indexOf(target), items.length, event.key);
    if (next !== null) {
      event.preventDefault();
      items[next].focus();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeMenu(true);
    } else if (event.key === "Tab") {
      closeMenu(true);
    }
  }

  // Alt+↑/↓ on a card or any of its controls moves the card; the focus stays with it
  // (renderCards keeps it on the same control, an open menu's on its button).
  function cardKey(event) {
    const li = event.target instanceof Element ? event.target.closest(".card") : null;
    const step = moveStep(event);
    if (!li || step === 0) return;
    event.preventDefault();
    move(li.dataset.id, step);
  }

  // Reordering by drag: the card dragged is known to this page only.
  let dragged = null;
  const dropSide = (li, event) => {
    const box = li.getBoundingClientRect();
    return event.clientY > box.top + box.height / 2;
  };
  function clearDropMarks() {
    for (const li of $("cards").querySelectorAll(".drop-before, .drop-after, .dragging")) {
      li.classList.remove("drop-before", "drop-after", "dragging");
    }
  }

  function wireList() {
    const list = $("cards");
    list.addEventListener("keydown", cardKey);
    list.addEventListener("keydown", menuKey);
    list.addEventListener("dragstart", (event) => {
      const li = event.target instanceof Element ? event.target.closest(".card") : null;
      if (!li || event.defaultPrevented || event.target !== li) return;
      dragged = li.dataset.id;
      li.classList.add("dragging");
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("text/x-zindle-card", dragged);
    });
    list.addEventListener("dragover", (event) => {
      const li = event.target instanceof Element ? event.target.closest(".card") : null;
      if (!dragged || !li) return;
      event.preventDefault();
      event.stopPropagation();
      event.dataTransfer.dropEffect = "move";
      const after = dropSide(li, event);
      for (const other of list.querySelectorAll(".drop-before, .drop-after")) {
        if (other !== li) other.classList.remove("drop-before", "drop-after");
      }
      li.classList.toggle("drop-after", after);
      li.classList.toggle("drop-before", !after);
    });
    list.addEventListener("drop", (event) => {
      const li = event.target instanceof Element ? event.target.closest(".card") : null;
      if (!dragged || !li) return;
      event.preventDefault();
      event.stopPropagation();
      const order = droppedOrder(page.items().map((c) => c.id), dragged, li.dataset.id, dropSide(li, event));
      dragged = null;
      clearDropMarks();
      if (order) page.change("reorderCards", { ids: order });
    });
    list.addEventListener("dragend", () => {
      dragged = null;
      clearDropMarks();
    });
    // A click anywhere else closes the open menu.
    document.addEventListener("pointerdown", (event) => {
      if (!openMenu || !(event.target instanceof Node)) return;
      if (!openMenu.list.contains(event.target) && !openMenu.button.contains(event.target)) closeMenu(false);
    }, true);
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
    // The focus stays on the same control of the same card across the new render.
    const active = document.activeElement;
    const focused = active instanceof Element && list.contains(active) && active.closest(".card")
      ? { id: active.closest(".card").dataset.id, action: active.dataset.action || "" }
      : null;
    if (openMenu) closeMenu(false);
    list.replaceChildren();
    buildCards(Math.max(cardBatch, keep));
    if (focused) refocus(focused);
    return unbuilt.cards.length;
  }

  function refocus({ id, action }) {
    const li = [...$("cards").querySelectorAll(".card")].find((card) => card.dataset.id === id);
    if (!li) return;
    const menuEntry = li.querySelector(".card-menu") && action && li.querySelector(`.card-menu [data-action="${action}"]`);
    const target = !action ? li
      : menuEntry ? li.querySelector('[data-action="menu"]')
        : li.querySelector(`[data-action="${action}"]`) || li;
    target.focus({ preventScroll: false });
  }

  // Actions -------------------------------------------------------------------

  // Preview, export and the source folder answer true, or false when the user
  // cancelled a panel; errors are told, and so is where an export went.
  async function fileCommand(method, id) {
    const { ok, result } = await page.act(method, { id });
    if (ok && result && typeof result.notice === "string") page.inform(result.notice);
  }

  function move(id, step) {
    const order = movedOrder(page.items().map((c) => c.id), id, step);
    if (order) page.change("reorderCards", { ids: order });
  }

  const shownCards = () => [...$("cards").querySelectorAll(".card")];
  const cardElement = (id) => shownCards().find((li) => li.dataset.id === id) || null;

  // The focus on the card `id`, else on what starts a new one, else the search.
  function focusCard(id) {
    return page.focusTo(cardElement(id)) || page.focusTo($("new-card")) || page.focusTo($("search"));
  }

  // The deleted card's place in the list keeps the focus: the card after it takes it.
  async function remove(card) {
    const ids = shownCards().map((li) => li.dataset.id);
    const sure = await page.confirmAction({
      title: `‘${card.title || "카드"}’ 카드를 삭제할까요?`,
      text: "삭제한 카드는 되돌릴 수 없어요.",
      action: "삭제",
    });
    if (sure && (await page.change("deleteCards", { ids: [card.id] }))) focusCard(neighbourAfter(ids, card.id));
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
  // Closed, the form hands the focus back to the button that opened it, drawn anew
  // meanwhile; a form closed for another reason leaves the focus where it is.
  function closeGroupForm() {
    const hadFocus = $("group-form").contains(document.activeElement);
    $("group-form").hidden = true;
    if (hadFocus) page.focusTo($("groups").querySelector(`[data-action="${groupTarget ? "rename-group" : "new-group"}"]`));
  }

  function openGroupForm(group) {
    groupTarget = group;
    $("group-name").value = group ? group.name : "";
    $("group-form").dataset.dirty = "false";
    $("group-form").hidden = false;
    $("group-form").scrollIntoView({ block: "nearest" });
    $("group-name").focus({ preventScroll: true });
  }

  async function saveGroup(event) {
    event.preventDefault();
    const name = $("group-name").value;
    const payload = groupTarget ? { action: "rename", id: groupTarget.id, name } : { action: "create", name };
    if (await page.change("cardGroups", payload)) closeGroupForm();
  }

  async function dismissGroupForm() {
    if ($("group-form").hidden) return;
    if ($("group-form").dataset.dirty === "true") {
      const sure = await page.confirmAction({ title: "입력한 그룹 이름을 버릴까요?", action: "버리기" });
      if (!sure) return;
    }
    closeGroupForm();
  }

  async function deleteGroup(group) {
    const sure = await page.confirmAction({
      title: `‘${group.name}’ 그룹을 삭제할까요?`,
      text: "그룹의 카드는 지워지지 않고 ‘전체’에 남아요.",
      action: "그룹 삭제",
    });
    if (sure && (await page.change("cardGroups", { action: "delete", id: group.id }))) {
      page.focusTo($("groups").querySelector('[data-group="all"]'));
    }
  }

  wireList();
  $("search").addEventListener("input", () => {
    shown.query = $("search").value;
    page.render();
  });
  $("group-form").addEventListener("submit", saveGroup);
  $("group-form").addEventListener("input", () => { $("group-form").dataset.dirty = "true"; });
  $("group-cancel").addEventListener("click", closeGroupForm);

  page.provide({
    button, renderGroups, renderCards, copied, closeMenu, dismissGroupForm, focusCard,
    words,
    emptyText: () => emptyText(shown.group, shown.query),
    menuOpen: () => openMenu !== null,
    shownGroup: () => shown.group,
    shownQuery: () => shown.query,
  });
})();
