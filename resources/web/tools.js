// The panel's tools: the countdown timer, calendar reminders, exchange rates and
// the clipboard history. The timer's settings and the calendar live in the
// preferences; the application notifies when either comes due and tells the page
// with "quovin-native-alert".
"use strict";

(() => {
  const page = window.zindlePage;
  if (!page) return;
  const $ = (id) => document.getElementById(id);
  const timerDone = "타이머가 완료됐어요";
  const maxMinutes = 1440;

  const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
  const timerSettings = () => (isObject(page.content().timer) ? page.content().timer : {});
  const soundOn = () => timerSettings().sound === true;
  const running = () => {
    const deadline = timerSettings().deadline;
    return typeof deadline === "number" && deadline > Date.now() ? deadline : null;
  };
  const calendar = () => (Array.isArray(page.content().calendar) ? page.content().calendar.filter(isObject) : []);
  const reminderOn = (item) => Number.isInteger(item.reminder) && item.reminder >= 0;

  function newId() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID().toUpperCase();
    return `event-${Date.now()}-${Math.random().toString(16).slice(2)}`;
  }

  // Sound and alert ----------------------------------------------------------

  const canPlay = () => typeof window.AudioContext === "function";
  let audio = null;
  function chime() {
    try {
      audio = audio || new AudioContext();
      const start = audio.currentTime;
      for (let i = 0; i < 3; i += 1) {
        const tone = audio.createOscillator();
        const gain = audio.createGain();
        const at = start + i * 0.3;
        tone.frequency.value = 880;
        gain.gain.setValueAtTime(0.2, at);
        gain.gain.exponentialRampToValueAtTime(0.001, at + 0.25);
        tone.connect(gain).connect(audio.destination);
        tone.start(at);
        tone.stop(at + 0.25);
      }
    } catch (error) {
      // Without an audio device the alert stays silent.
    }
  }

  function showAlert(text, sound) {
    $("alert-text").textContent = text;
    $("alert").hidden = false;
    if (sound) chime();
  }

  // Timer ------------------------------------------------------------------

  async function tellTimer(deadline, sound) {
    const payload = { sound, inAppSoundReady: sound && canPlay() };
    if (deadline !== null) payload.deadline = deadline;
    return (await page.act("timer", payload)).ok;
  }

  // Tells the application first, then keeps the settings; a refused request
  // changes nothing.
  async function setTimer(deadline, sound) {
    if (!(await tellTimer(deadline, sound))) return;
    await page.change("savePreferences", { preferences: { timer: { ...timerSettings(), sound, deadline } } });
  }

  function startTimer() {
    const minutes = Number($("timer-minutes").value);
    if (!(minutes > 0) || minutes > maxMinutes) {
      page.notify(`${maxMinutes}분 이하의 시간을 입력해 주세요.`);
      return;
    }
    setTimer(Date.now() + minutes * 60000, $("timer-sound").checked);
  }

  function renderTimer() {
    const deadline = running();
    $("timer-sound").checked = soundOn();
    $("timer-start").hidden = deadline !== null;
    $("timer-cancel").hidden = deadline === null;
    $("timer-minutes").disabled = deadline !== null;
    $("timer-left").hidden = deadline === null;
    if (deadline === null) return;
    const left = Math.max(0, Math.ceil((deadline - Date.now()) / 1000));
    const pad = (n) => String(n).padStart(2, "0");
    $("timer-left").textContent = `${pad(Math.floor(left / 60))}:${pad(left % 60)}`;
  }

  // Calendar ---------------------------------------------------------------

  const saveCalendar = (list) => page.change("savePreferences", { preferences: { calendar: list } });

  function when(ms) {
    return new Date(ms).toLocaleString("ko-KR", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
  }

  function renderCalendar() {
    const list = $("calendar-items");
    list.replaceChildren();
    const now = Date.now();
    const shown = calendar()
      .filter((item) => typeof item.id === "string" && typeof item.due === "number")
      .sort((a, b) => a.due - b.due);
    for (const item of shown) {
      const li = document.createElement("li");
      li.dataset.id = item.id;
      const due = item.due <= now && reminderOn(item) && item.fired !== true;
      li.classList.toggle("due", due);
      const time = document.createElement("span");
      time.className = "when";
      time.textContent = when(item.due);
      const title = document.createElement("span");
      title.className = "what";
      title.textContent = typeof item.title === "string" && item.title ? item.title : "일정 알림";
      li.append(time, title);
      if (!reminderOn(item)) {
        const off = document.createElement("span");
        off.className = "when";
        off.textContent = "알림 끔";
        li.append(off);
      }
      const action = (label, run, name) => {
        const b = document.createElement("button");
        b.type = "button";
        b.textContent = label;
        b.dataset.action = name;
        b.setAttribute("aria-label", `‘${title.textContent}’ ${label}`);
        b.addEventListener("click", run);
        li.append(b);
      };
      if (due) action("확인", () => saveCalendar(calendar().map((i) => (i.id === item.id ? { ...i, fired: true } : i))), "fired");
      action("삭제", () => saveCalendar(calendar().filter((i) => i.id !== item.id)), "delete");
      list.append(li);
    }
  }

  // The date and time of a new item: selects of their own, so that the engine's date
  // field (its placeholder segments and its English messages) never shows. They
  // start at the next full hour.
  const yearsAhead = 5;
  const minuteStep = 5;
  const weekdays = "일월화수목금토";
  const field = {
    year: $("calendar-year"), month: $("calendar-month"), day: $("calendar-day"),
    hour: $("calendar-hour"), minute: $("calendar-minute"),
  };

  const hourLabel = (h) => (h < 12 ? `오전 ${h === 0 ? 12 : h}시` : `오후 ${h === 12 ? 12 : h - 12}시`);

  function options(select, values, label) {
    select.replaceChildren(...values.map((value) => new Option(label(value), String(value))));
  }

  function fillDays() {
    const year = Number(field.year.value);
    const month = Number(field.month.value);
    const last = new Date(year, month, 0).getDate();
    const keep = Math.min(Number(field.day.value) || 1, last);
    const days = Array.from({ length: last }, (_, i) => i + 1);
    options(field.day, days, (d) => `${d}일 (${weekdays[new Date(year, month - 1, d).getDay()]})`);
    field.day.value = String(keep);
  }

  function chooseWhen(date) {
    const first = new Date().getFullYear();
    const years = Array.from({ length: yearsAhead }, (_, i) => first + i);
    if (!years.includes(date.getFullYear())) years.push(date.getFullYear());
    options(field.year, years, (y) => `${y}년`);
    options(field.month, Array.from({ length: 12 }, (_, i) => i + 1), (m) => `${m}월`);
    options(field.hour, Array.from({ length: 24 }, (_, i) => i), hourLabel);
    options(field.minute, Array.from({ length: 60 / minuteStep }, (_, i) => i * minuteStep),
      (m) => `${String(m).padStart(2, "0")}분`);
    field.year.value = String(date.getFullYear());
    field.month.value = String(date.getMonth() + 1);
    field.day.value = String(date.getDate());
    fillDays();
    field.hour.value = String(date.getHours());
    field.minute.value = String(date.getMinutes() - (date.getMinutes() % minuteStep));
  }

  function nextFullHour() {
    const date = new Date();
    date.setHours(date.getHours() + 1, 0, 0, 0);
    return date;
  }

  const chosenDue = () => new Date(Number(field.year.value), Number(field.month.value) - 1,
    Number(field.day.value), Number(field.hour.value), Number(field.minute.value)).getTime();

  // A time that has passed while the tools were away starts over.
  function freshenWhen() {
    if (!(chosenDue() > Date.now())) chooseWhen(nextFullHour());
  }

  async function addEvent(event) {
    event.preventDefault();
    const due = chosenDue();
    if (!Number.isFinite(due)) {
      page.notify("날짜와 시간을 골라 주세요.");
      return;
    }
    if (due <= Date.now()) {
      page.notify("이미 지난 시간이에요. 앞으로의 날짜와 시간을 골라 주세요.");
      return;
    }
    const item = {
      id: newId(),
      title: $("calendar-title").value.trim(),
      due,
      reminder: $("calendar-reminder").checked ? 0 : -1,
      fired: false,
    };
    if (await saveCalendar([...calendar(), item])) $("calendar-title").value = "";
  }

  // Exchange rates -----------------------------------------------------------

  const currencies = [["KRW", "원", 2], ["EUR", "유로", 4], ["JPY", "엔", 2]];
  // The application's answer when no rate service is set up: asking again cannot help.
  const ratesNotSetUp = "환율 서비스가 설정되지 않았어요.";

  function renderRates(table) {
    const rates = isObject(table) && isObject(table.rates) ? table.rates : {};
    const dates = isObject(table) && isObject(table.dates) ? table.dates : {};
    const rows = [];
    for (const [code, name, digits] of currencies) {
      if (typeof rates[code] !== "number") continue;
      const label = document.createElement("dt");
      label.textContent = code;
      const value = document.createElement("dd");
      value.dataset.code = code;
      value.textContent = `${rates[code].toLocaleString("ko-KR", { maximumFractionDigits: digits })} ${name}`;
      const date = document.createElement("dd");
      date.className = "date";
      date.textContent = typeof dates[code] === "string" ? dates[code] : "";
      rows.push(label, value, date);
    }
    $("rates-table").replaceChildren(...rows);
    $("rates-refresh").hidden = false;
    const stale = table.stale === true;
    const fetched = typeof table.fetchedAt === "number" ? new Date(table.fetchedAt).toLocaleString("ko-KR") : "";
    $("rates-note").textContent = `${fetched} 기준${stale ? " · 최신 환율을 불러오지 못했어요" : ""}`;
    $("rates-note").classList.toggle("rates-stale", stale);
    $("rates").dataset.stale = String(stale);
  }

  let ratesBusy = false;
  async function loadRates(refresh) {
    if (ratesBusy) return;
    ratesBusy = true;
    $("rates-refresh").disabled = true;
    try {
      renderRates(await page.send("exchangeRates", refresh ? { refresh: true } : {}));
    } catch (error) {
      const text = page.messageOf(error);
      $("rates-note").textContent = text;
      $("rates-note").classList.remove("rates-stale");
      $("rates-refresh").hidden = text === ratesNotSetUp;
    } finally {
      ratesBusy = false;
      $("rates-refresh").disabled = false;
    }
  }

  // Clipboard -------------------------------------------------------------

  const clips = () => (Array.isArray(page.content().clips) ? page.content().clips : []);

  function renderClips() {
    $("clip-auto").checked = page.content().clipboardAutoCapture === true;
    const list = $("clips");
    list.replaceChildren();
    for (const clip of clips()) {
      if (!clip || typeof clip.id !== "string" || typeof clip.text !== "string") continue;
      const li = document.createElement("li");
      li.className = "clip";
      li.dataset.id = clip.id;
      li.append(page.button(clip.text, () => copyClip(clip), { className: "clip-text", title: "복사", action: "copy-clip" }));
      const remove = page.button("삭제", () => page.change("clipboardHistory", { action: "remove", id: clip.id }),
        { className: "quiet danger clip-remove", action: "remove-clip" });
      const excerpt = clip.text.replace(/\s+/g, " ").trim();
      remove.setAttribute("aria-label", `‘${excerpt.length > 20 ? `${excerpt.slice(0, 20)}…` : excerpt}’ 삭제`);
      li.append(remove);
      list.append(li);
    }
    $("clips-empty").hidden = list.children.length > 0;
  }

  async function copyClip(clip) {
    const { ok, result } = await page.act("copy", { text: clip.text });
    if (ok) page.copied(result !== false);
  }

  // Takes what the clipboard holds now; a full history asks before its oldest clip
  // goes. Only the requests count as busy, not the question between them.
  async function captureClipboard() {
    if (page.quit.reserved) return;
    const capture = (payload) => page.quit.busyWith(() => page.act("clipboardHistory", payload));
    let { ok, result } = await capture({ action: "capture" });
    if (ok && result && result.requiresReplacement === true) {
      const replace = await page.confirmAction({
        title: "클립보드 기록이 가득 찼어요.",
        text: "가장 오래된 항목을 지우고 지금 복사된 텍스트를 추가할까요?",
        action: "지우고 추가",
      });
      if (!replace || page.quit.reserved) return;
      ({ ok, result } = await capture({ action: "capture", replaceOldest: true }));
    }
    if (ok && result && typeof result === "object" && result.privateContent) page.adopt(result);
  }

  // Wiring -----------------------------------------------------------------

  window.addEventListener("quovin-native-alert", (e) => {
    const text = typeof e.detail === "string" ? e.detail : "";
    const timer = text === timerDone;
    showAlert(text, timer && soundOn() && canPlay());
    // The application has ended the countdown; the page forgets it too.
    if (timer && timerSettings().deadline !== null && timerSettings().deadline !== undefined) {
      page.change("savePreferences", { preferences: { timer: { ...timerSettings(), deadline: null } } });
    }
    renderCalendar();
  });
  $("alert-close").addEventListener("click", () => { $("alert").hidden = true; });
  $("timer-start").addEventListener("click", startTimer);
  $("timer-cancel").addEventListener("click", () => setTimer(null, soundOn()));
  $("timer-sound").addEventListener("change", () => setTimer(running(), $("timer-sound").checked));
  $("calendar-form").addEventListener("submit", addEvent);
  field.year.addEventListener("change", fillDays);
  field.month.addEventListener("change", fillDays);
  $("rates-refresh").addEventListener("click", () => loadRates(true));
  $("clip-auto").addEventListener("change", async () => {
    const wanted = $("clip-auto").checked;
    if (!(await page.change("clipboardHistory", { action: "setEnabled", enabled: wanted }))) renderClips();
  });
  $("clip-capture").addEventListener("click", captureClipboard);
  $("clip-clear").addEventListener("click", async () => {
    const sure = await page.confirmAction({
      title: "클립보드 기록을 모두 지울까요?",
      text: "지운 기록은 되돌릴 수 없어요.",
      action: "모두 지우기",
    });
    if (sure) page.change("clipboardHistory", { action: "clear" });
  });

  page.provide({ renderClips });

  // The tools start once the page has drawn itself and asked for its layout.
  page.on("start", () => {
    chooseWhen(nextFullHour());
    page.onView((name) => { if (name === "tools") freshenWhen(); });
    page.onState(() => {
      renderTimer();
      renderCalendar();
    });
    setInterval(renderTimer, 1000);
    setInterval(renderCalendar, 30000);
    // After a start the application no longer knows that the page plays the sound.
    if (running() !== null) tellTimer(running(), soundOn());
    loadRates(false);
  });
})();
