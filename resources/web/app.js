// The panel's page: the two views, Zindle's own confirmation, the one render of
// what the other scripts registered, and the start. It renders the sanitized state
// that the application hands it and asks the application for every change through
// the "quovin" message handler (bridge.js). Loaded last.
"use strict";

(() => {
  // What a key pressed anywhere on the page asks for: "new", "search", "save",
  // "close" or null. Keys are read by position, so that they work under a Korean
  // layout too.
  function pageCommand({ key, code, ctrlKey, altKey, metaKey, shiftKey, isComposing }) {
    if (ctrlKey && !altKey && !metaKey && !shiftKey) return { KeyN: "new", KeyF: "search", KeyS: "save" }[code] || null;
    return key === "Escape" && !isComposing ? "close" : null;
  }

  const logic = { pageCommand };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  // "cards" or "tools": the page shows one of the two below its top region.
  let tab = "cards";
  const viewListeners = [];

  function render() {
    page.renderProtectedBar();
    page.renderGroups();
    page.renderClips();
    const shown = page.renderCards();
    $("empty").hidden = !page.pageDrawsList() || shown > 0;
    $("empty").textContent = page.emptyText();
    // Where the application's list shows, its own add button is the one.
    $("new-card").hidden = !page.pageDrawsList();
    if (page.editing()) page.fillGroupChoices();
    page.renderTheme();
    page.reportGlass();
    page.reportNativeLayout(false);
  }
  // Adopting a state renders after every script before this one has taken it in.
  page.on("adopt", render);

  // Views -------------------------------------------------------------------

  // The cards (the list with search, groups and editor) or the tools; the header,
  // the settings and the status line belong to both.
  function showView(name) {
    if (tab === name) return;
    tab = name;
    const cards = name === "cards";
    for (const [id, selected] of [["tab-cards", cards], ["tab-tools", !cards]]) {
      $(id).setAttribute("aria-selected", String(selected));
      $(id).tabIndex = selected ? 0 : -1;
    }
    $("cards-top").hidden = !cards;
    $("cards-view").hidden = !cards;
    $("tools-view").hidden = cards;
    render();
    for (const listener of viewListeners) listener(name);
  }

  // Confirmation --------------------------------------------------------------

  // Zindle's own confirmation: answers true when the named action is chosen. Until
  // then the rest of the page is out of reach and the application's list is away,
  // so nothing lies over the dialog. Escape cancels, Enter takes the focused button.
  let confirming = null; // {resolve, focus}

  function confirmAction({ title, text = "", action }) {
    if (confirming) finishConfirm(false);
    $("confirm-title").textContent = title;
    $("confirm-text").textContent = text;
    $("confirm-ok").textContent = action;
    confirming = { resolve: null, focus: document.activeElement };
    const answer = new Promise((resolve) => { confirming.resolve = resolve; });
    $("app").inert = true;
    $("confirm").hidden = false;
    page.reportNativeLayout(false);
    // Enter on the focused button must never destroy by itself: the safe one has it.
    $("confirm-cancel").focus();
    return answer;
  }

  function finishConfirm(answer) {
    if (!confirming) return;
    const { resolve, focus } = confirming;
    confirming = null;
    $("confirm").hidden = true;
    $("app").inert = false;
    page.reportNativeLayout(false);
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

  // Keys --------------------------------------------------------------------

  // Whether the user's last move was a key: a focus the page moves itself then
  // shows its ring, as one the user moved would.
  let keyboardLast = false;
  document.addEventListener("keydown", () => { keyboardLast = true; }, true);
  document.addEventListener("pointerdown", () => { keyboardLast = false; }, true);

  function focusTo(element) {
    if (!(element instanceof HTMLElement) || !element.isConnected || element.closest("[hidden]")) return false;
    element.focus(keyboardLast ? { focusVisible: true } : {});
    return document.activeElement === element;
  }

  // A new card: in the page's editor where the page draws the list, else in what the
  // application's list opens for its add button, with the cards in view.
  function newCard() {
    if (page.pageDrawsList()) return page.openEditor(null);
    showView("cards");
    page.act("nativeCardsAction", { action: "add" });
  }

  // The form Ctrl+S saves: the one holding the focus, else the card editor when open.
  function formToSave() {
    const open = [$("editor"), $("group-form"), $("settings")].filter((form) => !form.hidden);
    return open.find((form) => form.contains(document.activeElement)) ||
      open.find((form) => form.id === "editor") || null;
  }

  // Ctrl+N a new card, Ctrl+F the search, Ctrl+S saves the open form, Escape closes
  // the innermost thing open; from anywhere on the page.
  function pageKey(event) {
    if (event.defaultPrevented || confirming) return;
    const command = pageCommand(event);
    // A key that goes elsewhere leaves no card menu open behind it.
    if (command === "new" || command === "search") page.closeMenu(false);
    if (command === "new") {
      event.preventDefault();
      newCard();
    } else if (command === "search") {
      event.preventDefault();
      showView("cards");
      focusTo($("search"));
      $("search").select();
    } else if (command === "save") {
      const form = formToSave();
      if (!form) return;
      event.preventDefault();
      // A save already under way has its button disabled: the key does not repeat it.
      form.querySelector('[type="submit"]').click();
    } else if (command === "close") {
      if (page.menuOpen()) page.closeMenu(true);
      else if (page.settingsOpen()) page.closeSettings();
      else if (!$("editor").hidden) page.dismissEditor();
      else if (!$("group-form").hidden) page.dismissGroupForm();
      else return;
      event.preventDefault();
    }
  }

  // A quit that nothing blocks answers a question still open with "no".
  page.quit.onReserved(() => finishConfirm(false));

  page.provide({
    render, showView, confirmAction, focusTo,
    tab: () => tab,
    confirming: () => confirming !== null,
    // Called with "cards" or "tools" whenever the shown view changes.
    onView: (listener) => { viewListeners.push(listener); },
  });

  // Wiring -----------------------------------------------------------------

  // Every button press has the theme's tap sound, where the theme has one.
  document.addEventListener("click", (e) => {
    if (e.target instanceof Element && e.target.closest("button")) {
      page.send("interfaceSound", { cue: "tap" }).catch(() => {});
    }
  }, true);
  $("hide-panel").addEventListener("click", () => page.send("hide").catch(() => {}));
  $("confirm-cancel").addEventListener("click", () => finishConfirm(false));
  $("confirm-ok").addEventListener("click", () => finishConfirm(true));
  document.addEventListener("keydown", confirmKey, true);
  $("notice-close").addEventListener("click", page.clearNotice);
  $("tab-cards").addEventListener("click", () => showView("cards"));
  $("tab-tools").addEventListener("click", () => showView("tools"));
  $("views").addEventListener("keydown", (e) => {
    const next = { ArrowLeft: "cards", Home: "cards", ArrowRight: "tools", End: "tools" }[e.key];
    if (!next) return;
    e.preventDefault();
    showView(next);
    // Moved by a key, the focus shows its ring whatever moved it before.
    $(next === "cards" ? "tab-cards" : "tab-tools").focus({ focusVisible: true });
  });
  document.addEventListener("keydown", pageKey);
  // Ctrl+F pressed where the page does not see it (the default theme's native list).
  window.addEventListener("quovin-focus-search", () => {
    showView("cards");
    $("search").focus();
    $("search").select();
  });

  render();
  page.renderProtection();
  page.askProtection();
  // The panel takes its width from the page's view; this page has the usual one only.
  page.send("layout", {}).catch(() => {});
  page.emit("start");
  Object.freeze(page);
})();
