// The application's own card list over the page and the glass behind it: the page
// reports the rectangle the list goes into (with the group and search shown here),
// learns whether the list is shown, and in frost reports the areas to frost.
"use strict";

(() => {
  // The report for the list's box `rect` (the bounding box of #cards). The list
  // shows only over the cards view, never under a confirmation, and never in a
  // box without area.
  function layoutReport({ rect, native, tab, confirming, viewport, group, query }) {
    return {
      visible: native && tab === "cards" && !confirming && rect.width > 0 && rect.height > 0,
      x: rect.left, y: rect.top, width: rect.width, height: rect.height,
      viewportWidth: viewport.width, viewportHeight: viewport.height,
      groupID: group, query,
    };
  }

  // The last report sent: an unchanged one goes again only when `always`.
  class LastReport {
    constructor() {
      this.text = "";
    }

    // The report's text to send, or null.
    next(payload, always) {
      const text = JSON.stringify(payload);
      if (!always && text === this.text) return null;
      this.text = text;
      return text;
    }
  }

  // The list's state after the application answered a report. Only an answer to a
  // report that asked for the list can refuse it; the page then draws the cards
  // itself. null when nothing changes.
  function answeredNative(native, asked, shown) {
    const refused = asked ? !shown : native.refused;
    if (native.shown === shown && native.refused === refused) return null;
    const next = { ...native, shown, refused };
    if (!shown) next.unlocked = next.pending = false;
    return next;
  }

  const pageDrawsList = (webList, native) => webList || (native.refused && !native.shown);

  // In frost the application frosts up to four areas behind the page; leaving frost
  // tells it once to clear them. Answers the message to send (or null) and what
  // counts as sent from now on.
  const maxGlassAreas = 4;
  function glassReport(theme, regions, sent) {
    if (theme !== "frost") {
      const send = sent !== "" && sent !== "off" ? { theme } : null;
      return { send, sent: "off" };
    }
    const payload = { theme: "frost", regions: regions.slice(0, maxGlassAreas) };
    const text = JSON.stringify(payload);
    return { send: text === sent ? null : payload, sent: text };
  }

  const logic = { layoutReport, LastReport, answeredNative, pageDrawsList, glassReport, maxGlassAreas };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  // Whether the application's list is shown over the reserved rectangle, and the
  // state it last reported.
  let native = { shown: false, refused: false, unlocked: false, pending: false };
  const lastLayout = new LastReport();
  let glassSent = "";

  // Tells the application where its list goes: the box of #cards whenever it changes
  // (see the observers below), nothing while the tools or a confirmation show.
  // `always` sends even when nothing changed (the application asked, or the window
  // was resized).
  function reportNativeLayout(always) {
    const list = $("cards");
    const wanted = !page.usesWebList();
    list.classList.toggle("native-reserved", wanted);
    const payload = layoutReport({
      rect: list.getBoundingClientRect(),
      native: wanted,
      tab: page.tab(),
      confirming: page.confirming(),
      viewport: { width: window.innerWidth, height: window.innerHeight },
      group: page.shownGroup(),
      query: page.shownQuery(),
    });
    if (lastLayout.next(payload, always) === null) return;
    page.send("nativeCardsLayout", payload).then(
      (shown) => nativeAnswered(payload.visible, shown === true),
      () => nativeAnswered(payload.visible, false));
  }

  function nativeAnswered(asked, shown) {
    const next = answeredNative(native, asked, shown);
    if (!next) return;
    native = next;
    syncListTabStop();
    page.render();
  }

  // The application's list takes its place in the page's Tab order: the list's box is
  // a tab stop that hands the focus over, and the list hands it back past that place.
  function syncListTabStop() {
    if (native.shown) $("cards").tabIndex = 0;
    else $("cards").removeAttribute("tabindex");
  }

  const focusable = "a[href], button, input, select, textarea, [tabindex]:not([tabindex='-1'])";
  function focusPast(element, direction) {
    const all = [...document.querySelectorAll(focusable)].filter((e) =>
      !e.disabled && !element.contains(e) && !e.closest("[hidden]") && e.getClientRects().length > 0);
    const following = (e) => element.compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING;
    const target = direction === "forward"
      ? all.find(following) || all[0]
      : all.filter((e) => !following(e)).pop() || all[all.length - 1];
    if (target) target.focus();
  }

  // Only Tab hands the keyboard over. The box also gets the focus back whenever the
  // view does, as on a click anywhere in the page while the list had the keyboard:
  // the list would take it again and the click's target, though focused in the page,
  // would get no keys. Tab's focus moves while its keydown is handled.
  let tabbing = false;
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Tab") return;
    tabbing = true;
    setTimeout(() => { tabbing = false; });
  }, true);

  $("cards").addEventListener("focus", async (event) => {
    if (!native.shown || event.target !== $("cards") || !tabbing) return;
    const from = event.relatedTarget;
    const direction = from && (from.compareDocumentPosition($("cards")) & Node.DOCUMENT_POSITION_FOLLOWING)
      ? "forward" : "backward";
    const taken = await page.send("nativeCardsFocus", { direction }).catch(() => false);
    if (taken !== true) focusPast($("cards"), direction);
  });
  window.addEventListener("quovin-native-focus-out", (e) => {
    const direction = e.detail && e.detail.direction === "backward" ? "backward" : "forward";
    focusPast($("cards"), direction);
  });

  async function nativeHeader(action) {
    await page.act("nativeCardsAction", { action });
  }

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
    const theme = page.theme();
    const report = glassReport(theme, theme === "frost" ? glassAreas() : [], glassSent);
    glassSent = report.sent;
    if (report.send) page.send("glass", report.send).catch(() => {});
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

  // Shown again, the panel may have moved or resized: its glass is reported anew.
  window.addEventListener("quovin-resume", () => {
    if (glassSent !== "off") glassSent = "";
    page.render();
  });
  // The application asks where its list goes; it tells what its list shows.
  window.addEventListener("quovin-native-layout", () => reportNativeLayout(true));
  window.addEventListener("resize", () => reportNativeLayout(true));
  window.addEventListener("quovin-native-cards-state", (e) => {
    const detail = e.detail && typeof e.detail === "object" ? e.detail : {};
    native = { ...native, unlocked: detail.unlocked === true, pending: detail.pending === true };
    page.renderProtectedBar();
  });

  $("reveal-all").addEventListener("click", () => (native.shown ? nativeHeader("unlockAll") : page.revealAll()));
  $("lock-all").addEventListener("click", () => (native.shown ? nativeHeader("lockAll") : page.lockAll()));

  page.provide({
    reportNativeLayout, reportGlass,
    nativeList: () => native,
    pageDrawsList: () => pageDrawsList(page.usesWebList(), native),
  });
})();
