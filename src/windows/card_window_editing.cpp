// What an editing card window does with the user's changes: the memo/file switch
// of the new-card form, the attachment's choice, replacement and removal, its
// preview, the compact form's height and the save. Every user action asks
// the lifetime's validateEditingPermission() first, and again after each wait.
#include "windows/card_window.h"

#include "base/failure.h"
#include "base/unicode.h"
#include "files/outside_file.h"
#include "storage/attachment_source.h"

namespace zindle {
namespace {

constexpr const char* kNotLocalFileText = "이 컴퓨터에 저장된 파일을 선택해주세요.";
constexpr const char* kReadTooLargeText = "파일이 너무 커요.";
// The limit is spelled out in the text, so it has to change together with kMaxTitleCharacters; the
// memo message below depends on kMaxMemoCharacters in the same way.
constexpr const char* kTitleText = "제목을 1~80자로 입력해 주세요.";
constexpr const char* kNoFileText = "저장할 파일을 선택해주세요.";
constexpr const char* kMemoTooLongText = "내용은 2,000자 이하로 입력해 주세요.";
constexpr const char* kNoPreviewText =
    "이 파일은 미리보기를 지원하지 않아요. 파일은 그대로 저장할 수 있습니다.";

constexpr double kMemoHeight = 178;
constexpr double kEmptyFileHeight = 140;
constexpr double kFileHeight = 76;
constexpr double kFormChrome = 170; // the framed title row included
constexpr double kMessageHeight = 36;
constexpr double kCompactMinimumWidth = 440;
constexpr double kCompactMaximumWidth = 1200;

} // namespace

void NativeCardWindow::showMessage(const std::string& text) {
  message_ = text;
  view_->setMessage(text);
}

void NativeCardWindow::changeDraftType() {
  if (!isNew_ || !lifetime_.validateEditingPermission())
    return;
  // Index 1 is the picker's second entry, the file; index 0 is the memo.
  const bool file = view_->typeIndex() == 1;
  draft_.setType(file);
  showMessage("");
  updateCompactLayout();
}

void NativeCardWindow::chooseAttachment() {
  if (!lifetime_.validateEditingPermission() || !draft_.isFile())
    return;
  OpenPanelOptions options;
  options.chooseFiles = true;
  options.chooseFolders = false;
  options.multiple = false;
  options.title = "첨부할 파일 선택";
  // The panel's answer may come after the window is gone, so it holds only a weak reference and
  // does not prolong the window's life.
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  sheets_.beginOpenPanel(*view_, options,
                         [weak](long response, std::vector<std::filesystem::path> paths) {
                           const auto self = weak.lock();
                           // Clearing the window ends the panel: its answer finds the permission
                           // gone.
                           if (!self || !self->lifetime_.validateEditingPermission() ||
                               response != sheet_response::ok || paths.empty())
                             return;
                           self->replaceAttachment(paths.front());
                         });
}

// Reads the file and makes its bookmark before touching the draft, so a failure or a lost
// permission leaves the earlier attachment in place. An empty readData or makeBookmark is replaced
// by the default below.
void NativeCardWindow::replaceAttachment(const std::filesystem::path& path, FileReader readData,
                                         BookmarkMaker makeBookmark) {
  if (!lifetime_.validateEditingPermission() || !draft_.isFile())
    return;
  // Keeps the window alive to the end of this method, even if a call below releases its last other
  // owner.
  const auto keep = shared_from_this();
  if (!readData)
    readData = [](const std::filesystem::path& file) {
      return readOutsideFile(FileSystem::system(), file.string(), kMaxAttachmentBytes,
                             kChosenTooLargeText);
    };
  if (!makeBookmark)
    makeBookmark = [](const std::filesystem::path& file) {
      return AttachmentSource::bookmark(file);
    };

  SecretBytes data;
  Bytes bookmark;
  try {
    if (path.empty() || !path.is_absolute())
      throw userFailure(kNotLocalFileText);
    data = readData(path);
    if (!lifetime_.validateEditingPermission())
      return;
    // The default reader is given this limit already, but a reader passed in by the caller need
    // not apply it. A file of exactly kMaxAttachmentBytes is accepted.
    if (data.size() > kMaxAttachmentBytes)
      throw userFailure(kReadTooLargeText);
    bookmark = makeBookmark(path);
    if (!lifetime_.validateEditingPermission())
      return;
  } catch (const std::exception& error) {
    // The bytes may have been read before the bookmark failed, so they are wiped before anything
    // else happens.
    data.wipe();
    if (!lifetime_.validateEditingPermission())
      return;
    showMessage(errorText(error));
    updateCompactLayout();
    return;
  }

  draft_.replaceAttachment(std::move(data), path.filename().string(), bookmark);
  view_->setFilename(draft_.fileDraftName());
  showMessage("");
  updateCompactLayout();
  refreshAttachmentPreview(true);
}

void NativeCardWindow::removeAttachment() {
  if (!isNew_ || !lifetime_.validateEditingPermission() || !draft_.isFile())
    return;
  draft_.removeAttachment();
  view_->setFilename("");
  if (dropZone_)
    dropZone_->setFile(false, "", 0);
  // The permission was checked above and the draft holds no bytes now, so this call only clears
  // the old preview and the drop zone.
  refreshAttachmentPreview(false);
  showMessage("");
  updateCompactLayout();
}

// Rebuilds the preview from the draft's bytes. With checkAuthority the full editing permission is
// asked before and after decoding; without it, only a protected card's remaining time counts.
void NativeCardWindow::refreshAttachmentPreview(bool checkAuthority) {
  if (cleared_ || !dropZone_)
    return;
  if (checkAuthority && !lifetime_.validateEditingPermission())
    return;
  const auto keep = shared_from_this();
  // The view lets go of the old preview before its content goes.
  view_->showDropZonePreview(nullptr);
  if (preview_) {
    preview_->clear();
    preview_.reset();
  }
  const SecretBytes* attachment = draft_.attachment();
  if (!attachment) {
    dropZone_->setFile(false, "", 0);
    view_->showDropZonePreview(nullptr);
    updateCompactLayout();
    return;
  }

  std::unique_ptr<PreviewContent> preview;
  // A failure to decode is not an error for the user: preview stays null, and the two cases below
  // decide what is shown instead.
  try {
    preview = AttachmentPreview::view(attachment->span(), draft_.fileDraftName(), decoder_);
  } catch (const Failure&) {
  }
  if (isNew_) {
    // The compact form only ever shows a picture.
    if (preview && preview->kind != PreviewContent::Kind::image) {
      AttachmentPreview::clear(*preview);
      preview.reset();
    }
  } else if (!preview) {
    preview = std::make_unique<PreviewContent>();
    preview->kind = PreviewContent::Kind::text;
    preview->text = kNoPreviewText;
  }

  // Decoding can take long enough for the permission to run out, so it is judged again before any
  // content reaches the view. If it is gone, the new preview is cleared and the window closes.
  const bool stillAllowed = checkAuthority
                                ? lifetime_.validateEditingPermission()
                                : !cleared_ && (!isProtectedContent_ || lifetime_.inTime());
  if (!stillAllowed) {
    if (preview)
      preview->clear();
    if (!cleared_)
      closeSecurely();
    return;
  }
  // The window owns the content and the view gets a plain pointer to it, so preview_ must be in
  // place before the view is told.
  preview_ = std::move(preview);
  dropZone_->setFile(true, draft_.fileDraftName(), static_cast<std::int64_t>(attachment->size()));
  view_->showDropZonePreview(preview_.get());
  updateCompactLayout();
}

void NativeCardWindow::updateCompactLayout() {
  if (!isNew_ || cleared_ || !view_)
    return;
  const bool file = draft_.isFile();
  compactContentHeight_ = !file                    ? kMemoHeight
                          : draft_.hasAttachment() ? kFileHeight
                                                   : kEmptyFileHeight;
  // A memo without a message needs 178 + 170 = 348, and 384 with one. An empty file form needs 140
  // + 170 = 310, and 246 once a file is chosen.
  const double total =
      compactContentHeight_ + kFormChrome + (message_.empty() ? 0 : kMessageHeight);
  view_->setCompactLayout(file, kCompactMinimumWidth, kCompactMaximumWidth, total);
}

void NativeCardWindow::saveChanges() {
  if (!lifetime_.validateEditingPermission() || !actions_.save)
    return;
  const std::string title = view_->titleText();
  // Counted in characters after trimming, so a title of spaces alone has length 0 and is refused.
  const std::size_t titleLength = unicode::characterCount(unicode::trimmed(title));
  if (titleLength == 0 || titleLength > kMaxTitleCharacters) {
    showMessage(kTitleText);
    return updateCompactLayout();
  }
  const bool file = draft_.isFile();
  // Only a new card must have its bytes here; an existing file card can be saved without them.
  if (file && isNew_ && !draft_.hasAttachment()) {
    showMessage(kNoFileText);
    return updateCompactLayout();
  }
  // This is a plain copy of the memo, so each path from here wipes it: the refusal below, or the
  // line after the record is built.
  std::string memo = file ? std::string() : view_->memoText();
  if (!file && unicode::characterCount(memo) > kMaxMemoCharacters) {
    wipeString(memo);
    showMessage(kMemoTooLongText);
    return updateCompactLayout();
  }
  Json record = CardWindowDraft::saveRecord(draft_.card(), title, view_->protectChecked(), memo);
  wipeString(memo);
  if (!lifetime_.validateEditingPermission()) {
    wipeJson(record);
    return;
  }
  std::optional<SecretBytes> bytes = draft_.changedAttachment();
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  // The copy keeps the function alive while it runs, even if actions_ is emptied during the call.
  const SaveAction save = actions_.save;
  // On an error the window stays open with the draft untouched, so the user can try again; on
  // success it closes. An answer that comes after clearing is ignored.
  save(std::move(record), std::move(bytes), [weak](std::optional<Failure> error) {
    const auto self = weak.lock();
    if (!self || self->cleared_)
      return;
    if (error) {
      self->showMessage(error->description());
      self->updateCompactLayout();
      return;
    }
    self->closeSecurely();
  });
}

} // namespace zindle
