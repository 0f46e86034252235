// The card editor and the files it takes: a memo or a file card, new or stored;
// a file chosen through the application's dialog or dropped on the panel is staged
// by the application and saved with the card.
"use strict";

(() => {
  // The card the editor saves, or {error} when it cannot be saved yet. `editing` is
  // the open editor's record, `fields` what the form holds, `stored` the card as
  // stored (if any).
  function editorCard(editing, fields, stored, protectionAvailable) {
    if (fields.title.trim() === "") return { error: "제목을 입력해 주세요." };
    const card = {
      id: editing.id,
      type: "text",
      title: fields.title,
      value: fields.value,
      pinned: stored ? stored.pinned === true : false,
      protected: protectionAvailable && fields.protected,
      groupID: fields.groupID,
    };
    if (editing.kind === "file") {
      const file = editing.staged || editing.storedFile;
      if (!file) return { error: "저장할 파일을 선택해주세요." };
      card.type = "file";
      card.value = file.name;
      card.fileID = editing.staged ? editing.staged.id : file.fileID;
    }
    return { card };
  }

  // Only a PNG data URL of the staged file's preview becomes its thumbnail.
  function thumbnailUrl(preview) {
    const url = preview && preview.dataURL;
    return typeof url === "string" && url.startsWith("data:image/png;base64,") ? url : "";
  }

  const logic = { editorCard, thumbnailUrl };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = logic;
    return;
  }

  const page = window.zindlePage;
  const $ = (id) => document.getElementById(id);
  let editing = null; // {id, isNew, kind, storedFile, staged, opener} while the editor is open
  const stagedFiles = new Set();

  function newId() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID().toUpperCase();
    return `card-${Date.now()}-${Math.random().toString(16).slice(2)}`;
  }

  const draftChanged = () => editing !== null && $("editor").dataset.dirty === "true";

  // A draft with changes is never replaced: the open editor is brought back instead.
  function openEditor(card) {
    if (page.quit.reserved) return;
    if (draftChanged()) {
      showEditor();
      if (!card || card.id !== editing.id) page.notify("작성 중인 메모를 저장하거나 취소해 주세요.");
      return;
    }
    editing = card ? { id: card.id, isNew: false } : { id: newId(), isNew: true };
    editing.opener = document.activeElement;
    // A stored file card keeps its attachment; a new card may take a staged file.
    editing.kind = card && card.type === "file" ? "file" : "text";
    editing.storedFile = card && card.type === "file" ? { name: card.value || "", fileID: card.fileID } : null;
    editing.staged = null;
    $("editor-title").value = card ? card.title || "" : "";
    $("editor-value").value = card && card.type !== "file" ? card.value || "" : "";
    renderEditorFile();
    $("editor-protected").checked = false;
    page.renderProtection();
    const group = page.shownGroup();
    fillGroupChoices(card ? card.groupID : group === "all" ? "" : group);
    // Named as the application's card windows are.
    $("editor").setAttribute("aria-label", editing.isNew ? "새 카드" : page.words.edit);
    $("editor").hidden = false;
    $("editor").dataset.dirty = "false";
    showEditor();
  }

  function showEditor() {
    page.showView("cards");
    $("editor").scrollIntoView({ block: "nearest" });
    $("editor-title").focus({ preventScroll: true });
  }

  function fillGroupChoices(selected) {
    const select = $("editor-group");
    const keep = selected === undefined ? select.value : selected;
    select.replaceChildren(new Option(page.words.ungrouped, ""));
    for (const g of page.groups()) select.append(new Option(g.name, g.id));
    select.value = page.groups().some((g) => g.id === keep) ? keep : "";
  }

  // The memo/file switch shows for new cards only; a file card shows its file.
  function renderEditorFile() {
    const kind = editing ? editing.kind : "text";
    $("editor-kind").hidden = !editing || !editing.isNew;
    for (const input of document.querySelectorAll('input[name="editor-kind"]')) input.checked = input.value === kind;
    $("editor-value-field").hidden = kind === "file";
    $("editor-file").hidden = kind !== "file";
    $("editor-drop").hidden = !editing || !editing.isNew;
    const shown = editing ? editing.staged || editing.storedFile : null;
    $("editor-staged").hidden = !shown;
    $("editor-file-name").textContent = shown ? shown.name : "";
    const url = editing && editing.staged ? thumbnailUrl(editing.staged.preview) : "";
    $("editor-thumbnail").hidden = !url;
    if (url) $("editor-thumbnail").src = url;
    else $("editor-thumbnail").removeAttribute("src");
  }

  function setEditorKind(kind) {
    if (!editing || !editing.isNew) return;
    editing.kind = kind === "file" ? "file" : "text";
    renderEditorFile();
  }

  // A staged file's answer {id, name, preview?} becomes the new card's file.
  function takeStagedFile(staged) {
    if (!staged || typeof staged.id !== "string" || typeof staged.name !== "string") return;
    stagedFiles.add(staged.id);
    if (!editing || !editing.isNew) return;
    editing.staged = staged;
    editing.kind = "file";
    $("editor").dataset.dirty = "true";
    renderEditorFile();
  }

  async function chooseFile() {
    if (page.quit.reserved) return;
    await page.quit.busyWith(async () => {
      const { ok, result } = await page.act("chooseFile");
      if (ok && result) takeStagedFile(result);
    });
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
    if (page.quit.reserved || !file) return;
    if (!editing) openEditor(null);
    if (!editing.isNew) return;
    setEditorKind("file");
    await page.quit.busyWith(async () => {
      try {
        const data = await readAsBase64(file);
        const { ok, result } = await page.act("importFile", { name: file.name, data });
        if (ok) takeStagedFile(result);
      } catch (error) {
        page.notify(page.messageOf(error));
      }
    });
  }

  // Escape, which can be pressed by mistake, throws typed changes away only once the
  // user says so in Zindle's own dialog; "취소" is that word already.
  async function dismissEditor() {
    if (!editing) return;
    if (draftChanged()) {
      const sure = await page.confirmAction({
        title: "작성 중인 내용을 버릴까요?",
        text: "저장하지 않은 변경 내용은 사라져요.",
        action: "버리기",
      });
      if (!sure) return;
    }
    closeEditor();
  }

  // The focus, when it was in the editor, goes to the card just saved (`savedID`) or
  // back to what opened the editor.
  function closeEditor(savedID) {
    const hadFocus = $("editor").contains(document.activeElement) || document.activeElement === document.body;
    const opener = editing && editing.opener;
    editing = null;
    $("editor").hidden = true;
    $("editor").dataset.dirty = "false";
    page.renderProtection();
    if (!hadFocus) return;
    if (typeof savedID === "string" || !page.focusTo(opener)) page.focusCard(savedID);
  }

  async function saveEditor(event) {
    event.preventDefault();
    if (!editing) return;
    const fields = {
      title: $("editor-title").value,
      value: $("editor-value").value,
      protected: $("editor-protected").checked,
      groupID: $("editor-group").value,
    };
    const stored = page.items().find((c) => c.id === editing.id);
    const { card, error } = editorCard(editing, fields, stored, page.protectionAvailable());
    if (error) {
      page.notify(error);
      if (fields.title.trim() === "") $("editor-title").focus();
      return;
    }
    $("editor-save").disabled = true;
    const saved = await page.change("saveCard", { card });
    $("editor-save").disabled = false;
    if (saved) closeEditor(card.id);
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

  // A changed draft holds the quit back and is brought into view.
  page.quit.addBlocker({ blocks: draftChanged, bringUp: showEditor });
  page.on("import", () => closeEditor());

  window.addEventListener("quovin-paste", (e) => { if (typeof e.detail === "string") pasteText(e.detail); });
  // Files chosen for cards not yet saved are gone: the editor forgets its file.
  window.addEventListener("quovin-files-cleared", (e) => {
    if (!Array.isArray(e.detail)) return;
    for (const id of e.detail) stagedFiles.delete(id);
    if (editing && editing.staged && e.detail.includes(editing.staged.id)) {
      editing.staged = null;
      renderEditorFile();
    }
  });

  $("new-card").addEventListener("click", () => openEditor(null));
  $("editor").addEventListener("submit", saveEditor);
  $("editor").addEventListener("input", () => { $("editor").dataset.dirty = "true"; });
  $("editor-cancel").addEventListener("click", () => closeEditor());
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

  page.provide({
    openEditor, closeEditor, dismissEditor, fillGroupChoices, draftChanged,
    editing: () => editing,
  });
})();
