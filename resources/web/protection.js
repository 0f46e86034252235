// Protected cards on the page: values revealed under a timed lease, their
// countdown, masking them again (by the lease's end, a lock, or the application's
// request), and whether protected cards can be used here at all.
"use strict";

(() => {
  const mask = "••••••••";

  const secondsLeft = (expiresAt, now) => Math.max(0, Math.ceil((expiresAt - now) / 1000));

  function remainingText(expiresAt, now) {
    const seconds = secondsLeft(expiresAt, now);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")} 후 잠김`;
  }

  // A reveal answer as the page keeps it, or null: a record without id or lease, one
  // whose lease the application has already asked to mask, or one whose lease has
  // ended is not shown.
  function revealFrom(record, maskedLeases, now) {
    if (!record || typeof record.id !== "string" || typeof record.leaseID !== "string") return null;
    if (maskedLeases.has(record.leaseID)) return null;
    const expiresAt = typeof record.expiresAt === "number" ? record.expiresAt : 0;
    if (expiresAt <= now) return null;
    return {
      leaseID: record.leaseID,
      type: typeof record.type === "string" ? record.type : "text",
      value: typeof record.value === "string" ? record.value : "",
      expiresAt,
    };
  }

  // The card ids whose lease has ended by `now`.
  const expiredIds = (reveals, now) => [...reveals].filter(([, shown]) => shown.expiresAt <= now).map(([id]) => id);

  // For the application's list of withdrawn leases: the leases to remember and the
  // cards to mask (only where the shown value is under that very lease). null when
  // the list is not a list.
  function remaskTargets(reveals, list) {
    if (!Array.isArray(list)) return null;
    const leases = [];
    const ids = [];
    for (const entry of list) {
      if (!entry || typeof entry.leaseID !== "string") continue;
      leases.push(entry.leaseID);
      const shown = typeof entry.id === "string" ? reveals.get(entry.id) : undefined;
      if (shown && shown.leaseID === entry.leaseID) ids.push(entry.id);
    }
    return { leases, ids };
  }

  const logic = { mask, secondsLeft, remainingText, revealFrom, expiredIds, remaskTargets };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  // Revealed protected values by card id: {leaseID, type, value, expiresAt}. Held in
  // memory only while their lease lasts; never stored or logged.
  const reveals = new Map();
  // Leases the application asked to mask: a reveal answer still on its way under one
  // of them is dropped.
  const maskedLeases = new Set();
  // Whether protected cards can be used here, as "appInfo" tells; until it answers
  // they cannot.
  let protection = { available: false, message: "" };
  // A protected card is being edited in a window of the application: the theme and
  // the groups wait until it is closed.
  let protectedEditing = false;

  function protectedValue(card) {
    const value = document.createElement("p");
    const shown = reveals.get(card.id);
    if (!shown) {
      value.className = "card-value masked";
      value.textContent = mask;
      return value;
    }
    // Its countdown shows in the card's title line.
    value.className = "card-value revealed";
    value.dataset.revealed = card.id;
    value.textContent = shown.value;
    return value;
  }

  // Takes a revealed value out of the page: the map and every element showing it.
  function maskCard(id) {
    const shown = reveals.get(id);
    if (!shown) return false;
    maskedLeases.add(shown.leaseID);
    shown.value = "";
    reveals.delete(id);
    for (const element of document.querySelectorAll("[data-revealed]")) {
      if (element.dataset.revealed === id) element.textContent = mask;
    }
    return true;
  }

  function maskAll() {
    for (const id of [...reveals.keys()]) maskCard(id);
    page.render();
  }

  function adoptReveal(record) {
    const shown = revealFrom(record, maskedLeases, Date.now());
    if (shown) reveals.set(record.id, shown);
  }

  async function reveal(id) {
    const { ok, result } = await page.act("revealProtectedCard", { id });
    if (ok) adoptReveal(result);
    page.render();
  }

  async function revealAll() {
    const { ok, result } = await page.act("revealAllProtectedCards");
    if (ok && Array.isArray(result)) result.forEach(adoptReveal);
    page.render();
  }

  // The card opens in a window of the application, after an authentication when
  // its lease has ended.
  async function openProtected(id, action) {
    await page.act("protectedCard", { id, action });
  }

  async function lockCard(id) {
    maskCard(id);
    page.render();
    await page.act("lockCard", { id });
  }

  async function lockAll() {
    maskAll();
    await page.act("lockProtected");
  }

  // Counts every revealed value down and masks it when its lease ends.
  setInterval(() => {
    if (reveals.size === 0) return;
    const expired = expiredIds(reveals, Date.now());
    for (const id of expired) maskCard(id);
    if (expired.length > 0) return page.render();
    for (const element of document.querySelectorAll("[data-remaining]")) {
      const shown = reveals.get(element.dataset.remaining);
      if (shown) element.textContent = remainingText(shown.expiresAt, Date.now());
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
    const protectedCards = page.items().filter((card) => card.protected === true);
    const native = page.nativeList();
    if (native.shown) {
      $("reveal-all").hidden = protectedCards.length === 0;
      $("lock-all").hidden = !native.unlocked;
      $("reveal-all").disabled = native.pending;
      $("lock-all").disabled = native.pending;
      return;
    }
    const webList = page.usesWebList();
    $("reveal-all").hidden = !webList || protectedCards.every((card) => reveals.has(card.id));
    $("lock-all").hidden = !webList || reveals.size === 0;
    $("reveal-all").disabled = false;
    $("lock-all").disabled = false;
  }

  function renderProtectedEditing() {
    $("protected-editing").hidden = !protectedEditing;
    $("settings-theme").disabled = protectedEditing;
    $("group-save").disabled = protectedEditing;
    if (protectedEditing) $("group-form").hidden = true;
  }

  function renderProtection() {
    const { available, message } = protection;
    // A stored card changes protection in its window, never here.
    const editing = page.editing();
    const storedCard = editing !== null && !editing.isNew;
    $("editor-protection").hidden = !available || storedCard;
    if (!available || storedCard) $("editor-protected").checked = false;
    $("protection-note").textContent = available ? "" : message;
    $("protection-note").hidden = available || !message;
  }

  async function askProtection() {
    try {
      const info = await page.send("appInfo");
      protection = {
        available: !!(info && info.protectedCardsAvailable === true),
        message: info && typeof info.protectedCardsMessage === "string" ? info.protectedCardsMessage : "",
      };
    } catch (error) {
      protection = { available: false, message: "" };
    }
    renderProtection();
  }

  // Events from the application --------------------------------------------

  // Everything protected is withdrawn: revealed values are masked and a protected
  // memo being written is dropped.
  window.addEventListener("quovin-lock", () => {
    if (page.editing() && $("editor-protected").checked) {
      $("editor-title").value = "";
      $("editor-value").value = "";
      page.closeEditor();
    }
    maskAll();
  });
  // The card list moved between the page and the application's own list.
  window.addEventListener("quovin-native-clear-web-reads", () => maskAll());
  // Whether a protected card is open in an editor window of the application.
  window.addEventListener("quovin-protected-editing", (e) => {
    protectedEditing = !!(e.detail && e.detail.active === true);
    renderProtectedEditing();
    page.renderGroups();
    page.render();
  });
  // A protected card saved in its window while its value is shown here: the value
  // and its countdown follow; a card not shown stays masked.
  window.addEventListener("quovin-read-updated", (e) => {
    const record = e.detail;
    if (!record || typeof record.id !== "string" || !reveals.has(record.id)) return;
    adoptReveal(record);
    page.render();
  });

  // Masks every value revealed under a listed lease and remembers those leases, all
  // before it returns true: the application lowers its shield on that answer.
  window.quovinRemaskReads = (list) => {
    const targets = remaskTargets(reveals, list);
    if (!targets) return false;
    for (const lease of targets.leases) maskedLeases.add(lease);
    for (const id of targets.ids) maskCard(id);
    page.render();
    return true;
  };

  page.provide({
    protectedValue, reveal, revealAll, openProtected, lockCard, lockAll,
    renderProtectedBar, renderProtection, askProtection,
    revealOf: (id) => reveals.get(id),
    remainingText: (expiresAt) => remainingText(expiresAt, Date.now()),
    protectionAvailable: () => protection.available,
    protectedEditing: () => protectedEditing,
  });
})();
