// The panel's page. It renders the sanitized state that the application hands it,
// and asks the application for every change through the "quovin" message handler.
"use strict";

(() => {
  const view = {
    state: window.__initialState || { privateContent: {} },
    epoch: window.__quovinStateEpoch || "",
    group: "all",
    // "cards" or "tools": the page shows one of the two below its top region.
    tab: "cards",
    editing: null, // {id, isNew} while the editor is open
    settingsOpen: false,
    busy: 0,
    quitReserved: false, // nothing blocked quitting; nothing new starts until it is cancelled
    // Whether protected cards can be used here, as "appInfo" tells; until it
    // answers they cannot.
    protection: { available: false, message: "" },
    // Revealed protected values by card id: {leaseID, type, value, expiresAt}. Held
    // in memory only while their lease lasts; never stored or logged.
    reveals: new Map(),
    stagedFiles: new Set(),
    // Leases the application asked to mask: a reveal answer still on its way under
    // one of them is dropped.
    maskedLeases: new Set(),
    // The application's own card list: whether it is shown over the reserved
    // rectangle, and the state it last reported.
    native: { shown: false, refused: false, unlocked: false, pending: false, sent: "" },
    query: "",
    // A protected card is being edited in a window of the application: the theme
    // and the groups wait until it is closed.
    protectedEditing: false,
  };

  const $ = (id) => document.getElementById(id);
  // The open confirmation: {resolve, focus}.
  let confirming = null;
  const content = () => view.state.privateContent || {};
  const items = () => (Array.isArray(content().items) ? content().items : []);
  const groups = () => (Array.isArray(content().cardGroups) ? content().cardGroups : []);

  // Commands that must prove the page holds the current state.
  const guarded = new Set([
    "savePreferences", "saveCard", "deleteCards", "setCardPinned", "reorderCards",
    "timer", "clipboardHistory", "nativeCardsAction", "cardGroups",
  ]);

  function send(method, payload = {}) {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quovin;
    if (!handler) return Promise.reject(new Error("앱 연결이 종료되었어요."));
    const message = { method, payload };
    if (guarded.has(method)) message.epoch = view.epoch;
    return handler.postMessage(message);
  }

  // Runs a request the user made: a refusal is told in the notice line, and a success
  // clears whatever the line said before the request began.
  async function act(method, payload) {
    const since = notices.serial;
    try {
      const result = await send(method, payload);
      settled(since);
      return { ok: true, result };
    } catch (error) {
      notify(messageOf(error));
      return { ok: false, result: undefined };
    }
  }

  // Runs a command that answers with the sanitized state and adopts that state.
  async function change(method, payload) {
    if (view.quitReserved) return false;
    view.busy += 1;
    try {
      const { ok, result } = await act(method, payload);
      if (ok && result && typeof result === "object") adopt(result);
      return ok;
    } finally {
      view.busy -= 1;
    }
  }

  function messageOf(error) {
    if (typeof error === "string") return error;
    return (error && error.message) || "요청을 처리하지 못했어요.";
  }

  // The notice line. A refusal or a warning stays until a later request succeeds or
  // the user closes it; a confirmation ("info") goes by itself. The line has a place
  // of its own, so neither moves anything on the page.
  const notices = { serial: 0, timer: 0, ticker: 0 };
  const infoSeconds = 5;

  function showNotice(text, kind) {
    notices.serial += 1;
    clearTimeout(notices.timer);
    clearInterval(notices.ticker);
    const notice = $("notice");
    notice.textContent = text;
    notice.title = text;
    notice.classList.toggle("info", kind === "info");
    notice.hidden = false;
    $("notice-close").hidden = false;
  }

  function notify(text) {
    showNotice(text, "error");
  }

  function inform(text) {
    showNotice(text, "info");
    const serial = notices.serial;
    notices.timer = setTimeout(() => { if (notices.serial === serial) clearNotice(); }, infoSeconds * 1000);
  }

  // Counts down to `deadline` (ms) with `text(seconds)` and clears at the end.
  function informUntil(deadline, text) {
    const left = () => Math.max(0, Math.ceil((deadline - Date.now()) / 1000));
    showNotice(text(left()), "info");
    const serial = notices.serial;
    notices.ticker = setInterval(() => {
      if (notices.serial !== serial) return;
      if (left() <= 0) return clearNotice();
      $("notice").textContent = $("notice").title = text(left());
    }, 1000);
  }

  function clearNotice() {
    clearTimeout(notices.timer);
    clearInterval(notices.ticker);
    $("notice").hidden = true;
    $("notice").textContent = "";
    $("notice").title = "";
    $("notice-close").hidden = true;
  }

  // A request begun when the notice line had shown `since` notices has succeeded.
  function settled(since) {
    if (notices.serial === since) clearNotice();
  }

  function adopt(state) {
    view.state = state;
    if (view.group !== "all" && !groups().some((g) => g.id === view.group)) view.group = "all";
    render();
    for (const listener of stateListeners) listener();
  }

  // The page's tools (tools.js) share the bridge, the state and the notice line.
  const stateListeners = [];
  const viewListeners = [];
  window.zindlePage = Object.freeze({
    send, act, change, notify, messageOf, confirmAction,
    content: () => content(),
    onState: (listener) => { stateListeners.push(listener); listener(); },
    // Called with "cards" or "tools" whenever the shown view changes.
    onView: (listener) => { viewListeners.push(listener); },
  });

  // The themes whose card list the page draws; the others use the application's own.
  const webListThemes = new Set(["pink", "frost", "mochi", "retro"]);
  const usesWebList = () => webListThemes.has(theme());

  const settings = () => (content().settings && typeof content().settings === "object" ? content().settings : {});
  const theme = () => (typeof settings().theme === "string" ? settings().theme : "mono");

  function newId() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID().toUpperCase();
    return `card-${Date.now()}-${Math.random().toString(16).slice(2)}`;
  }

  // Rendering -------------------------------------------------------------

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
      const b = button(label, () => { view.group = id; render(); }, { action: "filter" });
      b.dataset.group = id;
      b.setAttribute("aria-pressed", String(view.group === id));
      return b;
    };
    nav.append(chip("all", "전체"));
    for (const g of groups()) nav.append(chip(g.id, g.name));
    const changes = [button("+ 그룹", () => openGroupForm(null), { className: "quiet", action: "new-group" })];
    const current = groups().find((g) => g.id === view.group);
    if (current) {
      changes.push(button("이름 바꾸기", () => openGroupForm(current), { className: "quiet", action: "rename-group" }));
      changes.push(button("그룹 삭제", () => deleteGroup(current), { className: "quiet danger", action: "delete-group" }));
    }
    for (const b of changes) b.disabled = view.protectedEditing;
    nav.append(...changes);
  }

  function groupSelect(selected) {
    const select = document.createElement("select");
    const none = new Option("그룹 없음", "");
    select.append(none);
    for (const g of groups()) select.append(new Option(g.name, g.id));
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

    if (card.protected !== true && typeof card.value === "string" && card.value !== "") {
      const value = document.createElement("p");
      value.className = "card-value";
      value.textContent = card.value;
      li.append(value);
    }
    if (card.protected === true && usesWebList()) li.append(protectedValue(card));

    const actions = document.createElement("div");
    actions.className = "card-actions";
    actions.append(button(card.pinned === true ? "고정 해제" : "고정",
      () => change("setCardPinned", { id: card.id, pinned: card.pinned !== true }), { action: "pin" }));
    if (card.protected !== true && card.type !== "file") {
      actions.append(button("편집", () => openEditor(card), { action: "edit" }));
      actions.append(button("복사", () => copy(card), { action: "copy" }));
    }
    if (card.type === "file") {
      actions.append(button("미리보기", () => fileCommand("previewFile", card.id), { action: "preview" }));
      actions.append(button("내보내기…", () => fileCommand("exportFile", card.id), { action: "export" }));
      actions.append(button("원본 폴더 열기", () => fileCommand("revealSourceFile", card.id), { action: "reveal-source" }));
    }
    if (card.protected === true && usesWebList()) {
      actions.append(button("창에서 보기", () => openProtected(card.id, "view"), { action: "window" }));
      actions.append(button("편집", () => openProtected(card.id, "edit"), { action: "edit" }));
      if (card.type !== "file") actions.append(button("복사", () => copy(card), { action: "copy" }));
      if (view.reveals.has(card.id)) {
        actions.append(button("잠그기", () => lockCard(card.id), { action: "lock" }));
      } else {
        actions.append(button("보기", () => reveal(card.id), { action: "reveal" }));
      }
    }
    actions.append(button("위로", () => move(card.id, -1), { action: "up" }));
    actions.append(button("아래로", () => move(card.id, 1), { action: "down" }));
    if (groups().length > 0) {
      const select = groupSelect(card.groupID);
      select.dataset.action = "group";
      select.disabled = view.protectedEditing;
      select.addEventListener("change", () =>
        change("cardGroups", { action: "move", ids: [card.id], groupID: select.value }));
      actions.append(select);
    }
    actions.append(button("삭제", () => remove(card), { className: "danger", action: "delete" }));
    li.append(actions);
    return li;
  }

  function badge(text) {
    const span = document.createElement("span");
    span.className = "card-badge";
    span.textContent = text;
    return span;
  }

  // Protected values ---------------------------------------------------------

  const mask = "••••••••";

  function protectedValue(card) {
    const value = document.createElement("p");
    const shown = view.reveals.get(card.id);
    if (!shown) {
      value.className = "card-value masked";
      value.textContent = mask;
      return value;
    }
    value.className = "card-value revealed";
    value.dataset.revealed = card.id;
    value.textContent = shown.value;
    const left = document.createElement("span");
    left.className = "reveal-remaining";
    left.dataset.remaining = card.id;
    left.textContent = remainingText(shown);
    const box = document.createElement("div");
    box.append(value, left);
    return box;
  }

  function remainingText(shown) {
    const seconds = Math.max(0, Math.ceil((shown.expiresAt - Date.now()) / 1000));
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")} 후 잠김`;
  }

  // Takes a revealed value out of the page: the map and every element showing it.
  function maskCard(id) {
    const shown = view.reveals.get(id);
    if (!shown) return false;
    view.maskedLeases.add(shown.leaseID);
    shown.value = "";
    view.reveals.delete(id);
    for (const element of document.querySelectorAll("[data-revealed]")) {
      if (element.dataset.revealed === id) element.textContent = mask;
    }
    return true;
  }

  function maskAll() {
    for (const id of [...view.reveals.keys()]) maskCard(id);
    render();
  }

  function adoptReveal(record) {
    if (!record || typeof record.id !== "string" || typeof record.leaseID !== "string") return;
    if (view.maskedLeases.has(record.leaseID)) return;
    const expiresAt = typeof record.expiresAt === "number" ? record.expiresAt : 0;
    if (expiresAt <= Date.now()) return;
    view.reveals.set(record.id, {
      leaseID: record.leaseID,
      type: typeof record.type === "string" ? record.type : "text",
      value: typeof record.value === "string" ? record.value : "",
      expiresAt,
    });
  }

  async function reveal(id) {
    const { ok, result } = await act("revealProtectedCard", { id });
    if (ok) adoptReveal(result);
    render();
  }

  async function revealAll() {
    const { ok, result } = await act("revealAllProtectedCards");
    if (ok && Array.isArray(result)) result.forEach(adoptReveal);
    render();
  }

  // Preview, export and the source folder answer true, or false when the user
  // cancelled a panel; only errors are told.
  // The card opens in a window of the application, after an authentication when
  // its lease has ended.
  async function openProtected(id, action) {
    await act("protectedCard", { id, action });
  }

  async function fileCommand(method, id) {
    await act(method, { id });
  }

  async function lockCard(id) {
    maskCard(id);
    render();
    await act("lockCard", { id });
  }

  async function lockAll() {
    maskAll();
    await act("lockProtected");
  }

  // Counts every revealed value down and masks it when its lease ends.
  setInterval(() => {
    if (view.reveals.size === 0) return;
    let expired = false;
    for (const [id, shown] of view.reveals) {
      if (shown.expiresAt <= Date.now()) {
        maskCard(id);
        expired = true;
      }
    }
    if (expired) return render();
    for (const element of document.querySelectorAll("[data-remaining]")) {
      const shown = view.reveals.get(element.dataset.remaining);
      if (shown) element.textContent = remainingText(shown);
    }
  }, 1000);

  // Revealed text leaves the page neither by copy, cut nor drag.
  const touchesRevealed = (node) =>
    node && (node.nodeType === 1 ? node : node.parentElement)?.closest?.(".revealed");
  for (const name of ["copy", "cut"]) {
    document.addEventListener(name, (event) => {
      const selection = document.getSelection();
      if (!selection || selection.rangeCount === 0) return;
      const range = selection.getRangeAt(0);
      const hit = [...document.querySelectorAll(".revealed")].some((element) => range.intersectsNode(element));
      if (hit) event.preventDefault();
    }, true);
  }
  document.addEventListener("dragstart", (event) => {
    if (touchesRevealed(event.target)) event.preventDefault();
  }, true);

  // "모두 잠그기" only while something is revealed; "모두 보기" while something is
  // left to reveal (the application's list tells only whether anything is open).
  function renderProtectedBar() {
    const protectedCards = items().filter((card) => card.protected === true);
    if (view.native.shown) {
      $("reveal-all").hidden = protectedCards.length === 0;
      $("lock-all").hidden = !view.native.unlocked;
      $("reveal-all").disabled = view.native.pending;
      $("lock-all").disabled = view.native.pending;
      return;
    }
    const webList = usesWebList();
    $("reveal-all").hidden = !webList || protectedCards.every((card) => view.reveals.has(card.id));
    $("lock-all").hidden = !webList || view.reveals.size === 0;
    $("reveal-all").disabled = false;
    $("lock-all").disabled = false;
  }

  // Native list -------------------------------------------------------------

  // Tells the application where its list goes, with the group and search shown
  // here: the box of #cards whenever it changes (see the observer below), nothing
  // while the tools or a confirmation show. `always` sends even when nothing changed
  // (the application asked, or the window was resized).
  function reportNativeLayout(always) {
    const list = $("cards");
    const native = !usesWebList();
    list.classList.toggle("native-reserved", native);
    const rect = list.getBoundingClientRect();
    const payload = {
      visible: native && view.tab === "cards" && !confirming && rect.width > 0 && rect.height > 0,
      x: rect.left, y: rect.top, width: rect.width, height: rect.height,
      viewportWidth: window.innerWidth, viewportHeight: window.innerHeight,
      groupID: view.group, query: view.query,
    };
    const text = JSON.stringify(payload);
    if (!always && text === view.native.sent) return;
    view.native.sent = text;
    send("nativeCardsLayout", payload).then(
      (shown) => nativeAnswered(payload.visible, shown === true),
      () => nativeAnswered(payload.visible, false));
  }

  // Only an answer to a report that asked for the list can refuse it; the page then
  // draws the cards itself.
  function nativeAnswered(asked, shown) {
    const refused = asked ? !shown : view.native.refused;
    if (view.native.shown === shown && view.native.refused === refused) return;
    view.native.shown = shown;
    view.native.refused = refused;
    if (!shown) view.native.unlocked = view.native.pending = false;
    render();
  }

  const pageDrawsList = () => usesWebList() || (view.native.refused && !view.native.shown);

  async function nativeHeader(action) {
    await act("nativeCardsAction", { action });
  }

  // Clipboard -------------------------------------------------------------

  const clips = () => (Array.isArray(content().clips) ? content().clips : []);

  function renderClips() {
    $("clip-auto").checked = content().clipboardAutoCapture === true;
    const list = $("clips");
    list.replaceChildren();
    for (const clip of clips()) {
      if (!clip || typeof clip.id !== "string" || typeof clip.text !== "string") continue;
      const li = document.createElement("li");
      li.className = "clip";
      li.dataset.id = clip.id;
      li.append(button(clip.text, () => copyClip(clip), { className: "clip-text", title: "복사", action: "copy-clip" }));
      li.append(button("삭제", () => change("clipboardHistory", { action: "remove", id: clip.id }),
        { className: "quiet danger clip-remove", action: "remove-clip" }));
      list.append(li);
    }
    $("clips-empty").hidden = list.children.length > 0;
  }

  async function copyClip(clip) {
    const { ok, result } = await act("copy", { text: clip.text });
    if (ok) copied(result !== false);
  }

  // Takes what the clipboard holds now; a full history asks before its oldest clip
  // goes. Only the requests count as busy, not the question between them.
  async function captureClipboard() {
    if (view.quitReserved) return;
    const capture = async (payload) => {
      view.busy += 1;
      try {
        return await act("clipboardHistory", payload);
      } finally {
        view.busy -= 1;
      }
    };
    let { ok, result } = await capture({ action: "capture" });
    if (ok && result && result.requiresReplacement === true) {
      const replace = await confirmAction({
        title: "클립보드 기록이 가득 찼어요.",
        text: "가장 오래된 항목을 지우고 지금 복사된 텍스트를 추가할까요?",
        action: "지우고 추가",
      });
      if (!replace || view.quitReserved) return;
      ({ ok, result } = await capture({ action: "capture", replaceOldest: true }));
    }
    if (ok && result && typeof result === "object" && result.privateContent) adopt(result);
  }

  // Ctrl+V on the panel comes from the application: the text goes in at the caret of
  // the focused field, replacing its selection.
  function pasteText(text) {
    const field = document.activeElement;
    const editable = field instanceof HTMLTextAreaElement ||
      (field instanceof HTMLInputElement && /^(text|search|url|tel|password)$/.test(field.type));
    if (!editable || field.disabled || field.readOnly) return;
    field.setRangeText(text, field.selectionStart, field.selectionEnd, "end");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }

  function matchesSearch(card) {
    const words = view.query.trim().toLowerCase().split(/\s+/).filter(Boolean);
    if (words.length === 0) return view.group === "all" || (card.groupID || "") === view.group;
    const text = `${card.title || ""} ${card.protected === true ? "" : card.value || ""}`.toLowerCase();
    return words.every((word) => text.includes(word));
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

  function renderCards() {
    const list = $("cards");
    // A render under the same search keeps as many cards as were built, so the list
    // does not shrink under the reader's scroll position.
    const filter = `${view.group}\n${view.query}`;
    const keep = filter === unbuilt.filter ? unbuilt.next : 0;
    unbuilt.filter = filter;
    unbuilt.cards = view.tab === "cards" && pageDrawsList() ? items().filter(matchesSearch) : [];
    unbuilt.next = 0;
    list.replaceChildren();
    buildCards(Math.max(cardBatch, keep));
    return unbuilt.cards.length;
  }

  function render() {
    renderProtectedBar();
    renderGroups();
    renderClips();
    const shown = renderCards();
    $("empty").hidden = !pageDrawsList() || shown > 0;
    if (view.editing) fillGroupChoices();
    document.body.classList.toggle("theme-frost", theme() === "frost");
    reportGlass();
    reportNativeLayout(false);
  }

  // Glass -----------------------------------------------------------------

  // In frost the application frosts up to four areas behind the page; leaving frost
  // tells it once to clear them.
  const maxGlassAreas = 4;
  let glassSent = "";
  function glassAreas() {
    const areas = [];
    for (const element of document.querySelectorAll(".glass")) {
      if (areas.length === maxGlassAreas) break;
      const box = element.getBoundingClientRect();
      if (element.closest("[hidden]") || box.width <= 0 || box.height <= 0) continue;
      const style = getComputedStyle(element);
      const radius = (name) => parseFloat(style[name]) || 0;
      areas.push({
        x: box.left, y: box.top, width: box.width, height: box.height,
        radii: [radius("borderTopLeftRadius"), radius("borderTopRightRadius"),
          radius("borderBottomRightRadius"), radius("borderBottomLeftRadius")],
      });
    }
    return areas;
  }

  function reportGlass() {
    const current = theme();
    if (current !== "frost") {
      if (glassSent !== "" && glassSent !== "off") send("glass", { theme: current }).catch(() => {});
      glassSent = "off";
      return;
    }
    const payload = { theme: "frost", regions: glassAreas() };
    const text = JSON.stringify(payload);
    if (text === glassSent) return;
    glassSent = text;
    send("glass", payload).catch(() => {});
  }

  if (window.ResizeObserver) {
    const observer = new ResizeObserver(() => reportGlass());
    observer.observe(document.body);
    for (const element of document.querySelectorAll(".glass")) observer.observe(element);
    // The list's box changes with anything opened or closed above it (the column has
    // the panel's height), and when a view hides it.
    const layout = new ResizeObserver(() => reportNativeLayout(false));
    for (const id of ["head", "top", "cards", "status-line"]) layout.observe($(id));
  }
  // Resize observations wait for the page's next frame, which a panel that is not
  // being drawn may never have: whatever shows, hides or fills a part above the list
  // reports at once as well.
  const layoutMutations = new MutationObserver(() => reportNativeLayout(false));
  layoutMutations.observe($("app"), { attributes: true, attributeFilter: ["hidden", "style"], subtree: true });
  for (const id of ["head", "top"]) {
    layoutMutations.observe($(id), { childList: true, characterData: true, subtree: true });
  }
  window.addEventListener("resize", reportGlass);
  // Nothing outside the scroll boxes may scroll (a focus or a find could try): the
  // list's rectangle would move without a report.
  for (const box of [document.scrollingElement, $("app")]) {
    const target = box === document.scrollingElement ? window : box;
    target.addEventListener("scroll", () => {
      if (box.scrollTop === 0 && box.scrollLeft === 0) return;
      box.scrollTop = 0;
      box.scrollLeft = 0;
      reportNativeLayout(false);
    });
  }

  // Settings --------------------------------------------------------------

  function openSettings() {
    const s = settings();
    $("settings-theme").value = theme();
    $("settings-frost").value = typeof s.frostColor === "string" ? s.frostColor : "silver";
    if (!$("settings-frost").value) $("settings-frost").value = "silver";
    $("settings-motion").checked = s.motion === true;
    $("settings-sound").checked = s.sound !== false;
    $("settings-volume").value = typeof s.volume === "number" ? String(s.volume) : "65";
    showFrostChoice();
    view.settingsOpen = true;
    $("settings").hidden = false;
    $("open-settings").setAttribute("aria-expanded", "true");
    $("top").scrollTop = 0;
    send("layout", { settings: true }).catch(() => {});
    render();
  }

  function closeSettings() {
    if (!view.settingsOpen) return;
    view.settingsOpen = false;
    $("settings").hidden = true;
    $("open-settings").setAttribute("aria-expanded", "false");
    send("layout", {}).catch(() => {});
    render();
  }

  function showFrostChoice() {
    $("settings-frost-row").hidden = $("settings-theme").value !== "frost";
  }

  async function saveSettings(event) {
    event.preventDefault();
    const chosen = {
      ...settings(),
      theme: $("settings-theme").value,
      frostColor: $("settings-frost").value,
      motion: $("settings-motion").checked,
      sound: $("settings-sound").checked,
      volume: Number($("settings-volume").value),
    };
    $("settings-save").disabled = true;
    const saved = await change("savePreferences", { preferences: { settings: chosen } });
    $("settings-save").disabled = false;
    if (!saved) return;
    send("interfaceSoundSettings", chosen).catch(() => {});
    closeSettings();
  }

  // Actions ---------------------------------------------------------------

  // A draft with changes is never replaced: the open editor is brought back instead.
  function openEditor(card) {
    if (view.quitReserved) return;
    if (view.editing && $("editor").dataset.dirty === "true") {
      showEditor();
      if (!card || card.id !== view.editing.id) notify("작성 중인 메모를 저장하거나 취소해 주세요.");
      return;
    }
    view.editing = card ? { id: card.id, isNew: false } : { id: newId(), isNew: true };
    // A stored file card keeps its attachment; a new card may take a staged file.
    view.editing.kind = card && card.type === "file" ? "file" : "text";
    view.editing.storedFile = card && card.type === "file" ? { name: card.value || "", fileID: card.fileID } : null;
    view.editing.staged = null;
    $("editor-title").value = card ? card.title || "" : "";
    $("editor-value").value = card && card.type !== "file" ? card.value || "" : "";
    renderEditorFile();
    $("editor-protected").checked = false;
    renderProtection();
    fillGroupChoices(card ? card.groupID : view.group === "all" ? "" : view.group);
    $("editor").hidden = false;
    $("editor").dataset.dirty = "false";
    showEditor();
  }

  function showEditor() {
    showView("cards");
    $("editor").scrollIntoView({ block: "nearest" });
    $("editor-title").focus({ preventScroll: true });
  }

  function fillGroupChoices(selected) {
    const select = $("editor-group");
    const keep = selected === undefined ? select.value : selected;
    select.replaceChildren(new Option("그룹 없음", ""));
    for (const g of groups()) select.append(new Option(g.name, g.id));
    select.value = groups().some((g) => g.id === keep) ? keep : "";
  }

  // The memo/file switch shows for new cards only; a file card shows its file.
  function renderEditorFile() {
    const editing = view.editing;
    const kind = editing ? editing.kind : "text";
    $("editor-kind").hidden = !editing || !editing.isNew;
    for (const input of document.querySelectorAll('input[name="editor-kind"]')) input.checked = input.value === kind;
    $("editor-value").hidden = kind === "file";
    $("editor-file").hidden = kind !== "file";
    $("editor-drop").hidden = !editing || !editing.isNew;
    const shown = editing ? editing.staged || editing.storedFile : null;
    $("editor-staged").hidden = !shown;
    $("editor-file-name").textContent = shown ? shown.name : "";
    const preview = editing && editing.staged && editing.staged.preview;
    const url = preview && typeof preview.dataURL === "string" && preview.dataURL.startsWith("data:image/png;base64,")
      ? preview.dataURL : "";
    $("editor-thumbnail").hidden = !url;
    if (url) $("editor-thumbnail").src = url;
    else $("editor-thumbnail").removeAttribute("src");
  }

  function setEditorKind(kind) {
    if (!view.editing || !view.editing.isNew) return;
    view.editing.kind = kind === "file" ? "file" : "text";
    renderEditorFile();
  }

  // A staged file's answer {id, name, preview?} becomes the new card's file.
  function takeStagedFile(staged) {
    if (!staged || typeof staged.id !== "string" || typeof staged.name !== "string") return;
    view.stagedFiles.add(staged.id);
    if (!view.editing || !view.editing.isNew) return;
    view.editing.staged = staged;
    view.editing.kind = "file";
    $("editor").dataset.dirty = "true";
    renderEditorFile();
  }

  async function chooseFile() {
    if (view.quitReserved) return;
    view.busy += 1;
    try {
      const { ok, result } = await act("chooseFile");
      if (ok && result) takeStagedFile(result);
    } finally {
      view.busy -= 1;
    }
  }

  function readAsBase64(file) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => {
        const text = String(reader.result || "");
        const comma = text.indexOf(",");
        resolve(comma >= 0 ? text.slice(comma + 1) : "");
      };
      reader.onerror = () => reject(new Error("파일을 읽지 못했어요."));
      reader.readAsDataURL(file);
    });
  }

  async function importFile(file) {
    if (view.quitReserved || !file) return;
    if (!view.editing) openEditor(null);
    if (!view.editing.isNew) return;
    setEditorKind("file");
    view.busy += 1;
    try {
      const data = await readAsBase64(file);
      const { ok, result } = await act("importFile", { name: file.name, data });
      if (ok) takeStagedFile(result);
    } catch (error) {
      notify(messageOf(error));
    } finally {
      view.busy -= 1;
    }
  }

  function closeEditor() {
    view.editing = null;
    $("editor").hidden = true;
    $("editor").dataset.dirty = "false";
    renderProtection();
  }

  function renderProtectedEditing() {
    $("protected-editing").hidden = !view.protectedEditing;
    $("settings-theme").disabled = view.protectedEditing;
    $("group-save").disabled = view.protectedEditing;
    if (view.protectedEditing) $("group-form").hidden = true;
  }

  function renderProtection() {
    const { available, message } = view.protection;
    // A stored card changes protection in its window, never here.
    const storedCard = view.editing !== null && !view.editing.isNew;
    $("editor-protection").hidden = !available || storedCard;
    if (!available || storedCard) $("editor-protected").checked = false;
    $("protection-note").textContent = available ? "" : message;
    $("protection-note").hidden = available || !message;
  }

  async function askProtection() {
    try {
      const info = await send("appInfo");
      view.protection = {
        available: !!(info && info.protectedCardsAvailable === true),
        message: info && typeof info.protectedCardsMessage === "string" ? info.protectedCardsMessage : "",
      };
    } catch (error) {
      view.protection = { available: false, message: "" };
    }
    renderProtection();
  }

  async function saveEditor(event) {
    event.preventDefault();
    if (!view.editing) return;
    if ($("editor-title").value.trim() === "") {
      notify("제목을 입력해 주세요.");
      $("editor-title").focus();
      return;
    }
    const stored = items().find((c) => c.id === view.editing.id);
    const card = {
      id: view.editing.id,
      type: "text",
      title: $("editor-title").value,
      value: $("editor-value").value,
      pinned: stored ? stored.pinned === true : false,
      protected: view.protection.available && $("editor-protected").checked,
      groupID: $("editor-group").value,
    };
    if (view.editing.kind === "file") {
      const file = view.editing.staged || view.editing.storedFile;
      if (!file) {
        notify("저장할 파일을 선택해주세요.");
        return;
      }
      card.type = "file";
      card.value = file.name;
      card.fileID = view.editing.staged ? view.editing.staged.id : file.fileID;
    }
    $("editor-save").disabled = true;
    const saved = await change("saveCard", { card });
    $("editor-save").disabled = false;
    if (saved) closeEditor();
  }

  function move(id, step) {
    const order = items().map((c) => c.id);
    const at = order.indexOf(id);
    const to = at + step;
    if (at < 0 || to < 0 || to >= order.length) return;
    [order[at], order[to]] = [order[to], order[at]];
    change("reorderCards", { ids: order });
  }

  async function remove(card) {
    const sure = await confirmAction({
      title: `‘${card.title || "카드"}’ 카드를 삭제할까요?`,
      text: "삭제한 카드는 되돌릴 수 없어요.",
      action: "삭제",
    });
    if (sure) change("deleteCards", { ids: [card.id] });
  }

  // A protected copy leaves the clipboard when its lease ends, after 30 seconds at
  // most; the page knows the lease's end only for a value it shows.
  const protectedCopySeconds = 30;

  async function copy(card) {
    const { ok, result } = await act("copyCard", { id: card.id });
    if (!ok) return;
    if (card.protected !== true) return copied(result !== false);
    const shown = view.reveals.get(card.id);
    if (!shown) return inform(`복사했어요. ${protectedCopySeconds}초 안에 클립보드에서 지워져요.`);
    const deadline = Math.min(shown.expiresAt, Date.now() + protectedCopySeconds * 1000);
    informUntil(deadline, (seconds) => `복사했어요. ${seconds}초 뒤 클립보드에서 지워져요.`);
  }

  function copied(written) {
    if (written) inform("복사했어요.");
    else notify("클립보드에 복사하지 못했어요.");
  }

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
    if (await change("cardGroups", payload)) $("group-form").hidden = true;
  }

  async function deleteGroup(group) {
    const sure = await confirmAction({
      title: `‘${group.name}’ 그룹을 삭제할까요?`,
      text: "그룹의 카드는 지워지지 않고 ‘전체’에 남아요.",
      action: "그룹 삭제",
    });
    if (sure) change("cardGroups", { action: "delete", id: group.id });
  }

  // Confirmation --------------------------------------------------------------

  // Zindle's own confirmation: answers true when the named action is chosen. Until
  // then the rest of the page is out of reach and the application's list is away,
  // so nothing lies over the dialog. Escape cancels, Enter takes the focused button.

  function confirmAction({ title, text = "", action }) {
    if (confirming) finishConfirm(false);
    $("confirm-title").textContent = title;
    $("confirm-text").textContent = text;
    $("confirm-ok").textContent = action;
    confirming = { resolve: null, focus: document.activeElement };
    const answer = new Promise((resolve) => { confirming.resolve = resolve; });
    $("app").inert = true;
    $("confirm").hidden = false;
    reportNativeLayout(false);
    $("confirm-ok").focus();
    return answer;
  }

  function finishConfirm(answer) {
    if (!confirming) return;
    const { resolve, focus } = confirming;
    confirming = null;
    $("confirm").hidden = true;
    $("app").inert = false;
    reportNativeLayout(false);
    if (focus instanceof HTMLElement && focus.isConnected) focus.focus();
    resolve(answer);
  }

  function confirmKey(event) {
    if (!confirming) return;
    const buttons = [$("confirm-cancel"), $("confirm-ok")];
    if (event.key === "Escape") {
      finishConfirm(false);
    } else if (event.key === "Enter") {
      finishConfirm(document.activeElement !== $("confirm-cancel"));
    } else if (event.key === "Tab") {
      const at = buttons.indexOf(document.activeElement);
      buttons[(at + (event.shiftKey ? buttons.length - 1 : 1)) % buttons.length].focus();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  }

  // Events from the application --------------------------------------------

  window.addEventListener("quovin-state", (e) => adopt(e.detail));
  window.addEventListener("quovin-import", (e) => {
    if (e.detail && typeof e.detail.epoch === "string") view.epoch = e.detail.epoch;
    closeEditor();
    adopt(e.detail ? e.detail.state : { privateContent: {} });
  });
  window.addEventListener("quovin-notice", (e) => { if (typeof e.detail === "string") notify(e.detail); });
  window.addEventListener("quovin-paste", (e) => { if (typeof e.detail === "string") pasteText(e.detail); });
  // Shown again, the panel may have moved or resized: its glass is reported anew.
  window.addEventListener("quovin-resume", () => {
    if (glassSent !== "off") glassSent = "";
    render();
  });
  // Everything protected is withdrawn: revealed values are masked and a protected
  // memo being written is dropped.
  window.addEventListener("quovin-lock", () => {
    if (view.editing && $("editor-protected").checked) {
      $("editor-title").value = "";
      $("editor-value").value = "";
      closeEditor();
    }
    maskAll();
  });
  // The card list moved between the page and the application's own list.
  window.addEventListener("quovin-native-clear-web-reads", () => maskAll());
  // The application asks where its list goes; it tells what its list shows.
  window.addEventListener("quovin-native-layout", () => reportNativeLayout(true));
  window.addEventListener("resize", () => reportNativeLayout(true));
  window.addEventListener("quovin-native-cards-state", (e) => {
    const detail = e.detail && typeof e.detail === "object" ? e.detail : {};
    view.native.unlocked = detail.unlocked === true;
    view.native.pending = detail.pending === true;
    renderProtectedBar();
  });
  // Whether a protected card is open in an editor window of the application.
  window.addEventListener("quovin-protected-editing", (e) => {
    view.protectedEditing = !!(e.detail && e.detail.active === true);
    renderProtectedEditing();
    renderGroups();
    render();
  });
  // A protected card saved in its window while its value is shown here: the value
  // and its countdown follow; a card not shown stays masked.
  window.addEventListener("quovin-read-updated", (e) => {
    const record = e.detail;
    if (!record || typeof record.id !== "string" || !view.reveals.has(record.id)) return;
    adoptReveal(record);
    render();
  });
  // Files chosen for cards not yet saved are gone: the editor forgets its file.
  window.addEventListener("quovin-files-cleared", (e) => {
    if (!Array.isArray(e.detail)) return;
    for (const id of e.detail) view.stagedFiles.delete(id);
    if (view.editing && view.editing.staged && e.detail.includes(view.editing.staged.id)) {
      view.editing.staged = null;
      renderEditorFile();
    }
  });

  // Page functions the application calls ------------------------------------

  const draftChanged = () => view.editing !== null && $("editor").dataset.dirty === "true";
  const unsaved = () => view.busy > 0 || draftChanged();
  // false means nothing blocks quitting or installing an update.
  // Once it says nothing blocks, the page starts nothing new until the quit is
  // cancelled, and a question still open is answered "no". A draft that blocks is
  // brought into view, beside the application's notice.
  window.quovinPrepareToQuit = () => {
    if (unsaved()) {
      if (draftChanged()) showEditor();
      return true;
    }
    view.quitReserved = true;
    finishConfirm(false);
    return false;
  };
  window.quovinUpdateIsBusy = () => unsaved();
  window.quovinCancelQuit = () => { view.quitReserved = false; };
  // Masks every value revealed under a listed lease and remembers those leases, all
  // before it returns true: the application lowers its shield on that answer.
  window.quovinRemaskReads = (list) => {
    if (!Array.isArray(list)) return false;
    for (const entry of list) {
      if (!entry || typeof entry.leaseID !== "string") continue;
      view.maskedLeases.add(entry.leaseID);
      const shown = typeof entry.id === "string" ? view.reveals.get(entry.id) : undefined;
      if (shown && shown.leaseID === entry.leaseID) maskCard(entry.id);
    }
    render();
    return true;
  };

  // Views -------------------------------------------------------------------

  // The cards (the list with search, groups and editor) or the tools; the header,
  // the settings and the status line belong to both.
  function showView(name) {
    if (view.tab === name) return;
    view.tab = name;
    const cards = name === "cards";
    for (const [tab, selected] of [["tab-cards", cards], ["tab-tools", !cards]]) {
      $(tab).setAttribute("aria-selected", String(selected));
      $(tab).tabIndex = selected ? 0 : -1;
    }
    $("cards-top").hidden = !cards;
    $("cards-view").hidden = !cards;
    $("tools-view").hidden = cards;
    render();
    for (const listener of viewListeners) listener(name);
  }

  // Wiring -----------------------------------------------------------------

  // Every button press has the theme's tap sound, where the theme has one.
  document.addEventListener("click", (e) => {
    if (e.target instanceof Element && e.target.closest("button")) {
      send("interfaceSound", { cue: "tap" }).catch(() => {});
    }
  }, true);
  $("new-card").addEventListener("click", () => openEditor(null));
  $("reveal-all").addEventListener("click", () => (view.native.shown ? nativeHeader("unlockAll") : revealAll()));
  $("lock-all").addEventListener("click", () => (view.native.shown ? nativeHeader("lockAll") : lockAll()));
  $("search").addEventListener("input", () => {
    view.query = $("search").value;
    render();
  });
  $("open-settings").addEventListener("click", () => (view.settingsOpen ? closeSettings() : openSettings()));
  $("settings").addEventListener("submit", saveSettings);
  $("settings-cancel").addEventListener("click", closeSettings);
  $("settings-theme").addEventListener("change", showFrostChoice);
  $("hide-panel").addEventListener("click", () => send("hide").catch(() => {}));
  $("editor").addEventListener("submit", saveEditor);
  $("editor").addEventListener("input", () => { $("editor").dataset.dirty = "true"; });
  $("editor-cancel").addEventListener("click", closeEditor);
  for (const input of document.querySelectorAll('input[name="editor-kind"]'))
    input.addEventListener("change", () => { if (input.checked) setEditorKind(input.value); });
  $("editor-choose").addEventListener("click", chooseFile);
  // A file dropped anywhere on the panel is imported, never opened as a page.
  const filesIn = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes("Files");
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = filesIn(e) ? "copy" : "none";
    $("editor-drop").classList.toggle("over", filesIn(e) && e.target instanceof Node && $("editor-drop").contains(e.target));
  });
  document.addEventListener("dragleave", () => $("editor-drop").classList.remove("over"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    $("editor-drop").classList.remove("over");
    const files = e.dataTransfer ? e.dataTransfer.files : null;
    if (files && files.length > 0) importFile(files[0]);
  });
  $("group-form").addEventListener("submit", saveGroup);
  $("group-cancel").addEventListener("click", () => { $("group-form").hidden = true; });
  $("clip-auto").addEventListener("change", async () => {
    const wanted = $("clip-auto").checked;
    if (!(await change("clipboardHistory", { action: "setEnabled", enabled: wanted }))) renderClips();
  });
  $("clip-capture").addEventListener("click", captureClipboard);
  $("clip-clear").addEventListener("click", async () => {
    const sure = await confirmAction({
      title: "클립보드 기록을 모두 지울까요?",
      text: "지운 기록은 되돌릴 수 없어요.",
      action: "모두 지우기",
    });
    if (sure) change("clipboardHistory", { action: "clear" });
  });
  $("confirm-cancel").addEventListener("click", () => finishConfirm(false));
  $("confirm-ok").addEventListener("click", () => finishConfirm(true));
  document.addEventListener("keydown", confirmKey, true);
  $("notice-close").addEventListener("click", clearNotice);
  $("tab-cards").addEventListener("click", () => showView("cards"));
  $("tab-tools").addEventListener("click", () => showView("tools"));
  $("views").addEventListener("keydown", (e) => {
    const next = { ArrowLeft: "cards", Home: "cards", ArrowRight: "tools", End: "tools" }[e.key];
    if (!next) return;
    e.preventDefault();
    showView(next);
    $(next === "cards" ? "tab-cards" : "tab-tools").focus();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      if (view.settingsOpen) closeSettings();
      else if (!$("editor").hidden) closeEditor();
      else if (!$("group-form").hidden) $("group-form").hidden = true;
    }
  });

  render();
  renderProtection();
  askProtection();
  // The panel takes its width from the page's view; this page has the usual one only.
  send("layout", {}).catch(() => {});
})();
