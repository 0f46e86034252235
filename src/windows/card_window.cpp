/*
 * Runs one card window from its options to its wipe. The constructor fixes the mode and takes over
 * card and actions; build() then turns them into a CardWindowContent, has the view made from it
 * and starts the lifetime. Input comes back through perform() and windowShouldClose(), and closing
 * leads to clear(), at once or after a question about unsaved changes. clear() sets cleared_,
 * which later callbacks test before they act. Functions that call out to the creator first take a
 * reference to the window or copy the action, since the call may end the window.
 */
#include "windows/card_window.h"

#include "windows/protected_editor_timing.h"

namespace zindle {
namespace {

struct ModeLayout {
  const char* title;
  Size contentSize;
  Size minimumSize;
};

// Both viewers leave the switch and share the last return.
ModeLayout layoutOf(CardWindowMode mode) {
  switch (mode) {
  case CardWindowMode::newCard:
    return {"새 카드", {520, 360}, {440, 210}};
  case CardWindowMode::ordinaryEditor:
  case CardWindowMode::protectedEditor:
    return {"카드 편집", {660, 600}, {480, 500}};
  case CardWindowMode::ordinaryViewer:
  case CardWindowMode::protectedViewer:
    break;
  }
  return {"카드 보기", {660, 540}, {480, 460}};
}

// A missing member reads as an empty string, so callers cannot tell the two apart.
std::string stringOr(const Json& card, const char* key) {
  return stringMember(card, key).value_or("");
}

} // namespace

std::shared_ptr<NativeCardWindow> NativeCardWindow::make(const CardWindowServices& services,
                                                         Options options) {
  // build() has to wait until a shared_ptr owns the window: weak_from_this() is still empty in the
  // constructor, and the callbacks made from it would do nothing.
  std::shared_ptr<NativeCardWindow> window(new NativeCardWindow(services, std::move(options)));
  window->build();
  return window;
}

// The order of the members in the class matters here: isProtectedContent_ is read from the card
// before draft_ takes the card away, and lifetime_ needs it already set. Two of the actions move
// into lifetime_; the body moves the rest.
NativeCardWindow::NativeCardWindow(const CardWindowServices& services, Options options)
    : views_(services.views), decoder_(services.decoder), sheets_(services.sheets),
      isProtectedContent_(boolMember(options.card, "protected")),
      lifetime_(services.scheduler, services.clock, options.editing, isProtectedContent_,
                std::move(options.actions.extendEditing),
                std::move(options.actions.canContinueEditing), [this] { closeSecurely(); }),
      draft_(std::move(options.card), std::move(options.attachment)) {
  const Json& record = draft_.card();
  cardID_ = stringOr(record, "id");
  isEditing_ = options.editing;
  // A protected card never opens as the new form, even with isNew set; it gets the protected
  // editor.
  isNew_ = options.editing && options.isNew && !isProtectedContent_;
  initialAttachmentID_ = stringMember(record, "fileID");
  viewLifetime_ = options.viewLifetime;

  actions_ = std::move(options.actions);
  // A viewer drops the save action even if the creator passed one.
  if (!isEditing_)
    actions_.save = nullptr;

  if (isNew_)
    mode_ = CardWindowMode::newCard;
  else if (isEditing_)
    mode_ = isProtectedContent_ ? CardWindowMode::protectedEditor : CardWindowMode::ordinaryEditor;
  else
    mode_ = isProtectedContent_ ? CardWindowMode::protectedViewer : CardWindowMode::ordinaryViewer;
}

NativeCardWindow::~NativeCardWindow() {
  // Whatever path lost the last reference, nothing of the card outlives the window:
  // the view lets go of the previews first, then they go, then the bytes.
  view_.reset();
  if (preview_)
    preview_->clear();
  draft_.wipe();
}

// The handler holds the window weakly, since the view that receives it belongs to the window. It
// answers false once the window is gone or cleared, and an editor asks for its permission again at
// each copy.
ProtectedCopy NativeCardWindow::copyHandler() {
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  return [weak](const std::string& selection) {
    const auto self = weak.lock();
    if (!self || self->cleared_)
      return false;
    if (self->isEditing_ && !self->lifetime_.validateEditingPermission())
      return false;
    // A copy, because the action may clear the window, which would otherwise destroy the function
    // while it runs.
    const ProtectedCopy action = self->actions_.copySelection;
    return action ? action(selection) : false;
  };
}

// Besides describing the window, this creates preview_ and dropZone_, to which the result points.
// It is meant to run once, from build(): a second run could replace objects the view still uses.
CardWindowContent NativeCardWindow::content() {
  const ModeLayout layout = layoutOf(mode_);
  const Json& card = draft_.card();
  const bool isFile = draft_.isFile();
  CardWindowContent c;
  c.mode = mode_;
  c.windowTitle = layout.title;
  c.contentSize = layout.contentSize;
  c.minimumSize = layout.minimumSize;
  c.title = stringOr(card, "title");
  c.editing = isEditing_;
  c.protectedTitle = isEditing_ || isProtectedContent_;
  if (isEditing_) {
    c.typeIndex = isFile ? 1 : 0;
    c.typePickerEnabled = isNew_;
  }
  c.separator = isNew_;
  if (isEditing_ || isProtectedContent_)
    c.protectedCopy = copyHandler();

  if (!isFile)
    c.memoText = stringOr(card, "value");
  if (isNew_) {
    c.body = CardWindowBody::compactForm;
    dropZone_ = std::make_unique<NativeAttachmentDropZone>(true);
  } else if (!isFile) {
    c.body = CardWindowBody::memo;
  } else {
    // For a file card "value" holds the file name, not a memo. When it is empty the placeholder
    // stands in; that has no extension, so a viewer shows the unsupported text.
    const std::string value = stringOr(card, "value");
    c.filename = value.empty() ? kNoFileName : value;
    if (isEditing_) {
      c.body = CardWindowBody::dropZone;
      dropZone_ = std::make_unique<NativeAttachmentDropZone>(false);
    } else if (const SecretBytes* attachment = draft_.attachment()) {
      // A refused preview is no reason to fail: the window still opens and shows the failure's
      // text in place of the body.
      try {
        preview_ = AttachmentPreview::view(attachment->span(), *c.filename, decoder_);
        c.body = CardWindowBody::preview;
        c.preview = preview_.get();
        c.previewName = *c.filename;
      } catch (const Failure& failure) {
        c.body = CardWindowBody::message;
        c.bodyMessage = failure.description();
      }
    } else {
      c.body = CardWindowBody::message;
      c.bodyMessage = kMissingAttachment;
    }
  }
  if (dropZone_) {
    // The window owns the drop zone, so a strong reference in its callbacks would form a cycle and
    // keep both alive.
    std::weak_ptr<NativeCardWindow> weak = weak_from_this();
    dropZone_->onChoose = [weak] {
      if (const auto self = weak.lock())
        self->chooseAttachment();
    };
    dropZone_->onFile = [weak](const std::filesystem::path& path) {
      if (const auto self = weak.lock())
        self->replaceAttachment(path);
    };
    if (isNew_) {
      dropZone_->onRemove = [weak] {
        if (const auto self = weak.lock())
          self->removeAttachment();
      };
    }
    c.dropZone = dropZone_.get();
  }
  // A file editor gets 100, a protected memo editor 140, the other editor and both viewers 220;
  // the new form sets no minimum.
  if (!isNew_) {
    if (isFile && isEditing_)
      c.bodyMinimumHeight = 100;
    else if (isEditing_ && isProtectedContent_)
      c.bodyMinimumHeight = 140;
    else
      c.bodyMinimumHeight = 220;
  }

  c.protectCheckbox = isEditing_;
  c.protectChecked = isProtectedContent_;
  // Protected windows get the countdown and guidance, ordinary ones a plain message, and the new
  // form neither.
  if (isProtectedContent_) {
    c.countdown = true;
    c.guidance = isEditing_ ? CardWindowLifetime::kEditingGuidance : kViewingGuidance;
    c.extensionPrompt = lifetime_.hasExtensionPrompt();
    c.extensionQuestion = ProtectedEditorTiming::extensionQuestion;
  } else if (!isEditing_) {
    c.message = kOrdinaryViewerMessage;
  } else if (!isNew_) {
    c.message = kOrdinaryEditorMessage;
  }

  if (isEditing_) {
    c.buttonsTrailing = true;
    c.buttons.push_back({isNew_ ? "취소" : "닫기", CardWindowAction::close});
    c.buttons.push_back({"저장", CardWindowAction::save, kSaveShortcut});
  } else {
    const auto type = stringMember(card, "type");
    if (type == "text")
      c.buttons.push_back({"내용 복사", CardWindowAction::copyText});
    if (type == "file") {
      if (actions_.source)
        c.buttons.push_back({"폴더 열기", CardWindowAction::revealSource});
      c.buttons.push_back({"내보내기…", CardWindowAction::exportFile});
    }
    c.buttons.push_back({"닫기", CardWindowAction::close});
  }
  return c;
}

void NativeCardWindow::build() {
  CardWindowContent shown = content();
  view_ = views_.makeView(shown);
  // The memo it shows may be revealed text.
  wipeString(shown.memoText);
  view_->setDelegate(weak_from_this());
  captureExcluded_ = view_->setCaptureExcluded();
  lifetime_.attach(*view_, weak_from_this());
  // Started only after attach() has given the lifetime its view; ordinary windows have no deadline
  // and never start it.
  if (isProtectedContent_)
    lifetime_.start(viewLifetime_);
  if (isEditing_ && dropZone_)
    refreshAttachmentPreview(false);
  updateCompactLayout();
}

void NativeCardWindow::showWindow() {
  if (!cleared_)
    view_->show();
}

void NativeCardWindow::orderFront() {
  if (!cleared_)
    view_->orderFront();
}

void NativeCardWindow::close() {
  view_->close();
}

void NativeCardWindow::closeSecurely() {
  // `closed` may drop the last reference to this window.
  const auto keep = shared_from_this();
  // Cleared first, while the view is still open and its contents can be wiped.
  clear();
  close();
}

void NativeCardWindow::clear() {
  if (cleared_)
    return;
  const auto keep = shared_from_this();
  // Set before anything calls out, so that a nested clear() returns at once and `closed` cannot
  // run twice.
  cleared_ = true;
  lifetime_.stop();

  // Ending the sheet may run its callback; the discard question's callback finds cleared_ set and
  // does nothing.
  if (const auto sheet = sheets_.attachedSheet(*view_))
    sheet->end(sheet_response::cancel);

  // The view lets go of the previews before the content they read goes, and that
  // before the bytes a document reads in place.
  view_->wipeContents();
  if (dropZone_)
    dropZone_->clear();
  if (preview_) {
    preview_->clear();
    preview_.reset();
  }

  draft_.wipe();

  // Dropping the actions also frees whatever their closures captured.
  actions_.save = nullptr;
  actions_.copy = nullptr;
  actions_.copySelection = nullptr;
  actions_.exportFile = nullptr;
  actions_.source = nullptr;
  lifetime_.release();

  // Moved into a local first, so the function stays alive while it runs even if it makes the
  // creator drop the window.
  if (auto closed = std::move(actions_.closed)) {
    actions_.closed = nullptr;
    closed();
  }
}

void NativeCardWindow::copyText() {
  // Called through a copy, as are the next two, since clear() may empty the member during the
  // call.
  if (const auto action = actions_.copy)
    action();
}

void NativeCardWindow::exportFile() {
  if (const auto action = actions_.exportFile)
    action();
}

void NativeCardWindow::revealSource() {
  if (const auto action = actions_.source)
    action();
}

bool NativeCardWindow::hasUnsavedChanges() const {
  if (!isEditing_ || cleared_)
    return false;
  const Json& card = draft_.card();
  // The cheap tests come first, so the texts are fetched from the view only when they decide the
  // answer.
  if (view_->protectChecked() != isProtectedContent_ || draft_.attachmentChanged())
    return true;
  std::string title = view_->titleText();
  std::string memo = view_->memoText();
  // The new form starts empty and a file card has no memo; otherwise the record
  // still holds the memo the editor opened with.
  const Json* opened = isNew_ || draft_.isFile() ? nullptr : member(card, "value");
  // With a stored memo "abc", "abc" counts as unchanged and an emptied field as changed. Without a
  // stored string, anything typed is a change.
  const bool memoChanged =
      opened && opened->is_string() ? memo != opened->get_ref<const std::string&>() : !memo.empty();
  const bool changed = memoChanged || title != stringOr(card, "title");
  // These copies may hold protected text, so they are wiped before returning; the result is
  // computed beforehand for that reason.
  wipeString(title);
  wipeString(memo);
  return changed;
}

void NativeCardWindow::requestClose() {
  if (!hasUnsavedChanges())
    return closeSecurely();
  // A chooser, or this question, is already up on the window.
  if (sheets_.attachedSheet(*view_))
    return;
  AlertSheetOptions options;
  options.message = kDiscardQuestion;
  options.informative = kDiscardDetail;
  // The safe answer first: it is on the left and has the focus.
  options.buttons = {kKeepEditing, kDiscard};
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  sheets_.beginAlert(*view_, options, [weak](long response, std::vector<std::filesystem::path>) {
    const auto self = weak.lock();
    // Buttons count from alertFirstButton, so + 1 is kDiscard. Every other response, a cancelled
    // sheet included, keeps the editor open.
    if (self && !self->cleared_ && response == sheet_response::alertFirstButton + 1)
      self->closeSecurely();
  });
}

// False keeps the window open while the question is up. Otherwise the contents are cleared here
// and true lets the close that is already under way go on, so close() is not called.
bool NativeCardWindow::windowShouldClose() {
  if (hasUnsavedChanges()) {
    requestClose();
    return false;
  }
  clear();
  return true;
}

void NativeCardWindow::perform(CardWindowAction action) {
  // Closing or an action of the creator may drop the last reference while the call is still
  // running.
  const auto keep = shared_from_this();
  switch (action) {
  case CardWindowAction::copyText:
    return copyText();
  case CardWindowAction::revealSource:
    return revealSource();
  case CardWindowAction::exportFile:
    return exportFile();
  case CardWindowAction::close:
    return requestClose();
  case CardWindowAction::save:
    return saveChanges();
  case CardWindowAction::extendEditing:
    return lifetime_.extendEditingTime();
  case CardWindowAction::declineExtension:
    return lifetime_.declineEditingExtension();
  case CardWindowAction::changeType:
    return changeDraftType();
  }
}

} // namespace zindle
