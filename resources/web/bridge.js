// The page's bridge to the application and the state it shows. It starts the
// registry `window.zindlePage`, on which every later script of the page registers
// what the others call: the bridge, the state, the notice line and the quit
// handshake live here. Loaded first, before any script that registers.
"use strict";

(() => {
  // Commands that must prove the page holds the current state: the application
  // refuses them under any other epoch.
  const epochGuardedCommands = Object.freeze([
    "savePreferences", "saveCard", "deleteCards", "setCardPinned", "reorderCards",
    "timer", "clipboardHistory", "nativeCardsAction", "cardGroups",
  ]);
  const guarded = new Set(epochGuardedCommands);

  const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
  const emptyState = () => ({ privateContent: {} });

  function bridgeMessage(method, payload, epoch) {
    const message = { method, payload };
    if (guarded.has(method)) message.epoch = epoch;
    return message;
  }

  function messageOf(error) {
    if (typeof error === "string") return error;
    return (error && error.message) || "요청을 처리하지 못했어요.";
  }

  // What the application handed over before the page's scripts ran.
  function bootstrapFrom(globals) {
    return {
      state: isObject(globals.__initialState) ? globals.__initialState : emptyState(),
      epoch: typeof globals.__quovinStateEpoch === "string" ? globals.__quovinStateEpoch : "",
    };
  }

  // The state and epoch the page holds after an event from the application. Only an
  // import (a store replaced as a whole) brings a new epoch; an import without a
  // state is an empty store, and a state event without one changes nothing.
  function adoptedFrom(name, detail, held) {
    if (name === "quovin-import") {
      const imported = isObject(detail) ? detail : {};
      return {
        state: isObject(imported.state) ? imported.state : emptyState(),
        epoch: typeof imported.epoch === "string" ? imported.epoch : held.epoch,
      };
    }
    return { state: isObject(detail) ? detail : held.state, epoch: held.epoch };
  }

  const contentOf = (state) => (isObject(state) && isObject(state.privateContent) ? state.privateContent : {});
  const itemsOf = (content) => (Array.isArray(content.items) ? content.items : []);
  const groupsOf = (content) => (Array.isArray(content.cardGroups) ? content.cardGroups : []);

  // The quit and update handshake. `prepare` answers true while anything is under
  // way or a blocker holds unsaved work (which it brings into view); once it has
  // answered false the page starts nothing new until the quit is cancelled.
  class QuitGate {
    constructor() {
      this.reserved = false;
      this.busy = 0;
      this.blockers = [];
      this.reservedListeners = [];
    }

    // `blocker`: {blocks() -> boolean, bringUp()}.
    addBlocker(blocker) {
      this.blockers.push(blocker);
    }

    onReserved(listener) {
      this.reservedListeners.push(listener);
    }

    unsaved() {
      return this.busy > 0 || this.blockers.some((blocker) => blocker.blocks());
    }

    prepare() {
      if (this.unsaved()) {
        for (const blocker of this.blockers) if (blocker.blocks()) blocker.bringUp();
        return true;
      }
      this.reserved = true;
      for (const listener of this.reservedListeners) listener();
      return false;
    }

    cancel() {
      this.reserved = false;
    }

    async busyWith(work) {
      this.busy += 1;
      try {
        return await work();
      } finally {
        this.busy -= 1;
      }
    }
  }

  const logic = {
    epochGuardedCommands, bridgeMessage, messageOf, bootstrapFrom, adoptedFrom,
    contentOf, itemsOf, groupsOf, QuitGate,
  };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  // The registry ------------------------------------------------------------

  const hooks = new Map();
  const page = {
    // Adds named members; a name given twice is a mistake between two scripts.
    provide(members) {
      for (const [name, value] of Object.entries(members)) {
        if (name in page) throw new Error(`zindlePage.${name} is already provided`);
        page[name] = value;
      }
    },
    // Named moments the scripts take part in, in the order they registered:
    // "adopt" (a new state is held), "import" (before an imported store is adopted),
    // "start" (after the first render).
    on(name, listener) {
      if (!hooks.has(name)) hooks.set(name, []);
      hooks.get(name).push(listener);
    },
    emit(name, ...args) {
      for (const listener of hooks.get(name) || []) listener(...args);
    },
  };
  window.zindlePage = page;

  // Bridge ------------------------------------------------------------------

  const held = bootstrapFrom(window);
  const quit = new QuitGate();

  function send(method, payload = {}) {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quovin;
    if (!handler) return Promise.reject(new Error("앱 연결이 종료되었어요."));
    return handler.postMessage(bridgeMessage(method, payload, held.epoch));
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
    if (quit.reserved) return false;
    return quit.busyWith(async () => {
      const { ok, result } = await act(method, payload);
      if (ok && result && typeof result === "object") adopt(result);
      return ok;
    });
  }

  // State -------------------------------------------------------------------

  const stateListeners = [];

  function adopt(state) {
    held.state = state;
    page.emit("adopt");
    for (const listener of stateListeners) listener();
  }

  window.addEventListener("quovin-state", (e) => adopt(adoptedFrom("quovin-state", e.detail, held).state));
  window.addEventListener("quovin-import", (e) => {
    const next = adoptedFrom("quovin-import", e.detail, held);
    held.epoch = next.epoch;
    page.emit("import");
    adopt(next.state);
  });

  // The notice line ----------------------------------------------------------

  // A refusal or a warning stays until a later request succeeds or the user closes
  // it; a confirmation ("info") goes by itself. The line has a place of its own, so
  // neither moves anything on the page. A page without the line tells nothing.
  const notices = { serial: 0, timer: 0, ticker: 0 };
  const infoSeconds = 5;
  const $ = (id) => document.getElementById(id);

  function showNotice(text, kind) {
    notices.serial += 1;
    clearTimeout(notices.timer);
    clearInterval(notices.ticker);
    const notice = $("notice");
    if (!notice) return;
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
    const notice = $("notice");
    if (!notice) return;
    notice.hidden = true;
    notice.textContent = "";
    notice.title = "";
    $("notice-close").hidden = true;
  }

  // A request begun when the notice line had shown `since` notices has succeeded.
  function settled(since) {
    if (notices.serial === since) clearNotice();
  }

  window.addEventListener("quovin-notice", (e) => { if (typeof e.detail === "string") notify(e.detail); });

  // Page functions the application calls ------------------------------------

  // false means nothing blocks quitting or installing an update.
  window.quovinPrepareToQuit = () => quit.prepare();
  window.quovinUpdateIsBusy = () => quit.unsaved();
  window.quovinCancelQuit = () => quit.cancel();

  const content = () => contentOf(held.state);
  page.provide({
    send, act, change, notify, inform, informUntil, clearNotice, messageOf, adopt,
    quit,
    epoch: () => held.epoch,
    state: () => held.state,
    content,
    items: () => itemsOf(content()),
    groups: () => groupsOf(content()),
    onState: (listener) => { stateListeners.push(listener); listener(); },
  });
})();
