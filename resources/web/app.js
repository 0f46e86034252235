// The panel's page: the two views, Zindle's own confirmation, the one render of
// what the other scripts registered, and the start. It renders the sanitized state
// that the application hands it and asks the application for every change through
// the "quovin" message handler (bridge.js). Loaded last.
"use strict";

(() => {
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
    $("confirm-ok").focus();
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

  // Ctrl+N a new card where the page has the add button, Ctrl+F the search, Escape
  // closes the innermost thing open. Keys are read by position, so that they work
  // under a Korean layout too.
  function pageKey(event) {
    if (event.defaultPrevented || confirming) return;
    const ctrlOnly = event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (ctrlOnly && event.code === "KeyN") {
      event.preventDefault();
      if (!$("new-card").hidden) page.openEditor(null);
    } else if (ctrlOnly && event.code === "KeyF") {
      event.preventDefault();
      showView("cards");
      $("search").focus();
      $("search").select();
    } else if (event.key === "Escape" && !event.isComposing) {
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
    render, showView, confirmAction,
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
    $(next === "cards" ? "tab-cards" : "tab-tools").focus();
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
