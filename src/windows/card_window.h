// NativeCardWindow shows or edits exactly one card in a window of its own: the
// new-card form, the ordinary or protected editor, or the ordinary or protected
// viewer. It touches neither storage nor the clipboard: everything it does outside
// goes through the actions its creator gives it. It keeps a copy of the card and of
// its attachment bytes only while open, and wipes them with every text, preview and
// action when it is cleared; `closed` runs once, then. A protected window lives at
// most until its display deadline, with a countdown, and a protected editor asks
// its edit lease before every editing action: its CardWindowLifetime keeps that
// time. The window is drawn by a CardWindowView; callbacks it hands out hold it
// weakly. Main thread only.
#pragma once

#include "base/crypto.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "platform/clock.h"
#include "platform/media_decoder.h"
#include "platform/scheduler.h"
#include "platform/sheets.h"
#include "windows/attachment_drop_zone.h"
#include "windows/attachment_preview.h"
#include "windows/card_window_draft.h"
#include "windows/card_window_lifetime.h"
#include "windows/card_window_view.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

struct CardWindowServices {
  Scheduler& scheduler;
  Clock& clock;
  CardWindowViews& views;
  MediaDecoder& decoder;
  Sheets& sheets;
};

class NativeCardWindow final : public CardWindowViewDelegate,
                               public std::enable_shared_from_this<NativeCardWindow> {
public:
  // The creator calls it once, at once or later: nothing on success, else the error.
  using SaveCompletion = std::function<void(std::optional<Failure> error)>;
  using SaveAction =
      std::function<void(Json card, std::optional<SecretBytes> attachment, SaveCompletion)>;

  struct Actions {
    SaveAction save;
    std::function<void()> copy;
    ProtectedCopy copySelection;
    std::function<void()> exportFile;
    std::function<void()> source; // its presence also shows "폴더 열기"
    // Protected editors only: more time (seconds from now) or nothing; whether
    // editing may go on.
    std::function<std::optional<double>()> extendEditing;
    std::function<bool()> canContinueEditing;
    std::function<void()> closed;
  };

  struct Options {
    Json card = Json::object();
    std::optional<SecretBytes> attachment;
    bool editing = false;
    bool isNew = false;
    std::optional<double> viewLifetime; // protected windows; nothing: the longest
    Actions actions;
  };

  static constexpr const char* kNoFileName = "선택된 파일 없음";
  static constexpr const char* kMissingAttachment = "첨부파일을 찾을 수 없어요.";
  static constexpr const char* kViewingGuidance =
      "시간이 끝나면 자동으로 닫힙니다. 내보낸 파일은 별도로 남아요.";
  static constexpr const char* kOrdinaryViewerMessage =
      "일반 파일 미리보기입니다. 직접 닫을 때까지 열려 있어요.";
  static constexpr const char* kOrdinaryEditorMessage = "변경한 내용은 저장을 누르면 반영됩니다.";
  // Ctrl+Return saves as well; the button names the key people look for first.
  static constexpr const char* kSaveShortcut = "Ctrl+S";
  static constexpr const char* kDiscardQuestion = "작성 중인 내용을 버릴까요?";
  static constexpr const char* kDiscardDetail = "저장하지 않은 변경 내용은 사라져요.";
  static constexpr const char* kKeepEditing = "취소";
  static constexpr const char* kDiscard = "버리기";

  // Builds the window, hidden; the creator shows it.
  static std::shared_ptr<NativeCardWindow> make(const CardWindowServices& services,
                                                Options options);
  ~NativeCardWindow() override;
  NativeCardWindow(const NativeCardWindow&) = delete;
  NativeCardWindow& operator=(const NativeCardWindow&) = delete;

  // Fixed at construction, read by the window registry.
  const std::string& cardID() const { return cardID_; }
  bool isProtectedContent() const { return isProtectedContent_; }
  const std::optional<std::string>& initialAttachmentID() const { return initialAttachmentID_; }

  CardWindowMode mode() const { return mode_; }
  bool isEditing() const { return isEditing_; }
  bool isNew() const { return isNew_; }
  bool cleared() const { return cleared_; }
  // The card and its attachment as the window holds them.
  const CardWindowDraft& draft() const { return draft_; }
  // Whether the window system keeps the window out of screen captures (never on
  // X11 or Wayland).
  bool captureExcluded() const { return captureExcluded_; }
  CardWindowView& view() const { return *view_; }
  const PreviewContent* preview() const { return preview_.get(); }
  const NativeAttachmentDropZone* dropZone() const { return dropZone_.get(); }
  // The display deadline of a protected window, the extension prompt and the
  // editing permission.
  CardWindowLifetime& lifetime() { return lifetime_; }

  // Shows the window in front with the focus; brings it in front without the focus.
  void showWindow();
  void orderFront();

  // clear(), then the window closes.
  void closeSecurely();
  // The close and cancel buttons, Escape and the close box: an editor with
  // unsaved changes asks first, in a sheet, whether to throw them away.
  void requestClose();
  // Whether the title, the memo, the protection or the attachment differ from
  // what the editor opened with.
  bool hasUnsavedChanges() const;
  // The one-shot wipe; calls `closed` once.
  void clear();
  // Closes the window without clearing it (the registry clears first).
  void close();

  // Viewer buttons.
  void copyText();
  void exportFile();
  void revealSource();

  // Editing (card_window_editing.cpp). The readers of a replacement may throw; by
  // default the file is read with readOutsideFile and bookmarked with
  // AttachmentSource.
  using FileReader = std::function<SecretBytes(const std::filesystem::path&)>;
  using BookmarkMaker = std::function<Bytes(const std::filesystem::path&)>;
  static constexpr std::size_t kMaxTitleCharacters = 80;
  static constexpr std::size_t kMaxMemoCharacters = 2'000;
  static constexpr std::size_t kMaxAttachmentBytes = 20'000'000;
  void saveChanges();
  void changeDraftType();
  void chooseAttachment();
  void replaceAttachment(const std::filesystem::path& path, FileReader readData = nullptr,
                         BookmarkMaker makeBookmark = nullptr);
  void removeAttachment();
  const std::string& message() const { return message_; }
  double compactContentHeight() const { return compactContentHeight_; }

  // CardWindowViewDelegate
  bool windowShouldClose() override;
  void perform(CardWindowAction action) override;

private:
  NativeCardWindow(const CardWindowServices& services, Options options);
  void build();
  CardWindowContent content();
  ProtectedCopy copyHandler();

  void refreshAttachmentPreview(bool checkAuthority);
  void updateCompactLayout();
  void showMessage(const std::string& text);

  CardWindowViews& views_;
  MediaDecoder& decoder_;
  Sheets& sheets_;

  std::string cardID_;
  bool isProtectedContent_ = false;
  std::optional<std::string> initialAttachmentID_;
  Actions actions_;
  bool isEditing_ = false;
  bool isNew_ = false;
  CardWindowMode mode_ = CardWindowMode::ordinaryViewer;
  bool captureExcluded_ = false;
  std::unique_ptr<PreviewContent> preview_;
  std::unique_ptr<NativeAttachmentDropZone> dropZone_;
  std::unique_ptr<CardWindowView> view_;
  bool cleared_ = false;
  std::optional<double> viewLifetime_;
  CardWindowLifetime lifetime_;
  CardWindowDraft draft_;
  std::string message_;
  double compactContentHeight_ = 0;
};

} // namespace zindle
