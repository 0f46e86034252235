// The settings form and the theme: which theme the stored settings name, and
// whether the page draws the card list itself or leaves it to the application.
"use strict";

(() => {
  // The themes whose card list the page draws; every other theme, "mono" first, uses
  // the application's own list.
  const webListThemes = Object.freeze(["pink", "frost", "mochi", "retro"]);
  // Every theme the panel has a palette for; any other name looks like "mono".
  const themes = Object.freeze(["mono", ...webListThemes]);
  const frostColors = Object.freeze(["silver", "blue", "gold", "rose", "violet"]);
  const defaultVolume = 65;

  const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
  const settingsOf = (content) => (isObject(content) && isObject(content.settings) ? content.settings : {});
  const themeOf = (content) => {
    const theme = settingsOf(content).theme;
    return typeof theme === "string" ? theme : "mono";
  };
  const usesWebList = (theme) => webListThemes.includes(theme);

  // What the form shows for the stored settings.
  function settingsForm(settings) {
    return {
      theme: typeof settings.theme === "string" ? settings.theme : "mono",
      frostColor: frostColors.includes(settings.frostColor) ? settings.frostColor : "silver",
      motion: settings.motion === true,
      sound: settings.sound !== false,
      volume: typeof settings.volume === "number" ? settings.volume : defaultVolume,
    };
  }

  // The classes on body that pick the palette (style.css) for the stored settings.
  function themeClasses(settings) {
    const theme = themes.includes(settings.theme) ? settings.theme : "mono";
    const classes = [`theme-${theme}`];
    if (theme === "frost") classes.push(`frost-${settingsForm(settings).frostColor}`);
    return classes;
  }

  const logic = { webListThemes, themes, frostColors, settingsOf, themeOf, usesWebList, settingsForm, themeClasses };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  let open = false;

  const settings = () => settingsOf(page.content());
  const theme = () => themeOf(page.content());

  function openSettings() {
    const form = settingsForm(settings());
    $("settings-theme").value = form.theme;
    $("settings-frost").value = form.frostColor;
    $("settings-motion").checked = form.motion;
    $("settings-sound").checked = form.sound;
    $("settings-volume").value = String(form.volume);
    showFrostChoice();
    open = true;
    $("settings").hidden = false;
    $("open-settings").setAttribute("aria-expanded", "true");
    $("top").scrollTop = 0;
    // The settings open in the panel as it is: no wider panel, the same list below.
    page.render();
    $("settings-theme").focus({ preventScroll: true });
  }

  function closeSettings() {
    if (!open) return;
    open = false;
    $("settings").hidden = true;
    $("open-settings").setAttribute("aria-expanded", "false");
    const focusWasInside = $("settings").contains(document.activeElement) || document.activeElement === document.body;
    page.render();
    if (focusWasInside) $("open-settings").focus({ preventScroll: true });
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
    const saved = await page.change("savePreferences", { preferences: { settings: chosen } });
    $("settings-save").disabled = false;
    if (!saved) return;
    page.send("interfaceSoundSettings", chosen).catch(() => {});
    closeSettings();
  }

  function renderTheme() {
    const wanted = themeClasses(settings());
    const body = document.body;
    for (const name of [...body.classList]) {
      if (/^(theme|frost)-/.test(name) && !wanted.includes(name)) body.classList.remove(name);
    }
    body.classList.add(...wanted);
  }

  $("open-settings").addEventListener("click", () => (open ? closeSettings() : openSettings()));
  $("settings").addEventListener("submit", saveSettings);
  $("settings-cancel").addEventListener("click", closeSettings);
  $("settings-theme").addEventListener("change", showFrostChoice);

  page.provide({
    theme, renderTheme, closeSettings,
    usesWebList: () => usesWebList(theme()),
    settingsOpen: () => open,
  });
})();
