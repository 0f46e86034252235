// CardWindowView is a card window as NativeCardWindow sees it: a floating window
// that shows one card laid out from a CardWindowContent, updates its countdown,
// guidance, extension prompt and message, wipes what it shows, and reports what the
// user does to a CardWindowViewDelegate. The window system's own part (keeping
// above, a dialog with no minimize button, a window group of its own so that its
// sheets block only it) belongs to the implementation (windows/card_window_gtk.h);
// tests use a fake. CardWindowViews makes them.
#pragma once

#include "base/geometry.h"
#include "platform/sheets.h"
#include "windows/protected_copy.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

struct PreviewContent;
class NativeAttachmentDropZone;

enum class CardWindowMode {
  newCard,
  ordinaryEditor,
  protectedEditor,
  ordinaryViewer,
  protectedViewer
};

enum class CardWindowAction {
  copyText,     // "내용 복사"
  revealSource, // "폴더 열기"
  exportFile,   // "내보내기…"
  close,        // "닫기" / "취소" and Escape
  save,         // "저장", Return in the title, Ctrl+S, Ctrl+Return
  extendEditing,
  declineExtension,
  changeType, // the new-card form's memo/file picker
};

struct CardWindowButton {
  std::string title;
  CardWindowAction action;
  std::string shortcut = {}; // shown beside the title, such as "Ctrl+S"
  bool operator==(const CardWindowButton&) const = default;
};

// What fills the window between the title row and the buttons.
enum class CardWindowBody {
  memo,        // the memo text view
  compactForm, // the memo and a compact drop zone, one shown at a time (new-card form)
  dropZone,    // a drop zone in its normal form
  preview,     // the attachment's preview
  message,     // a wrapping label with `bodyMessage`
};

struct CardWindowContent {
  CardWindowMode mode = CardWindowMode::ordinaryViewer;
  std::string windowTitle;
  Size contentSize;
  Size minimumSize;

  std::string title;
  bool editing = false;
  // The title is a one-line copy-controlled text view rather than an entry, which
  // would claim the primary selection: in editing and protected windows.
  bool protectedTitle = false;
  std::optional<int> typeIndex; // editing windows: 0 memo, 1 file
  bool typePickerEnabled = false;
  bool separator = false;

  std::string memoText;
  std::optional<std::string> filename; // shown above a file card's body
  CardWindowBody body = CardWindowBody::memo;
  double bodyMinimumHeight = 0;      // none in the new-card form
  PreviewContent* preview = nullptr; // borrowed; the window keeps it until cleared
  std::string previewName;
  std::string bodyMessage;
  NativeAttachmentDropZone* dropZone = nullptr; // borrowed, as the preview

  bool protectCheckbox = false;
  bool protectChecked = false;

  bool countdown = false;
  std::string remainingTime;
  std::string guidance;
  bool extensionPrompt = false;
  std::string extensionQuestion;

  std::string message;
  std::vector<CardWindowButton> buttons;
  bool buttonsTrailing = false; // editing: after a flexible space

  // Installed on the memo view, the title view and the preview; empty for plain copy.
  ProtectedCopy protectedCopy;
};

class CardWindowViewDelegate {
public:
  virtual ~CardWindowViewDelegate() = default;

  // The user asked to close the window with its close box: true, and the view
  // closes (the delegate has cleared it); false keeps it open (the delegate asks
  // first).
  virtual bool windowShouldClose() = 0;
  virtual void perform(CardWindowAction action) = 0;
};

class CardWindowView : public SheetParent {
public:
  ~CardWindowView() override = default;

  // Reports go to `delegate` while it exists; a report keeps it alive until the
  // signal that carried it has returned.
  virtual void setDelegate(std::weak_ptr<CardWindowViewDelegate> delegate) = 0;

  // Asks that screen capture, recording and sharing get no image of the window;
  // false when the window system cannot do that.
  virtual bool setCaptureExcluded() = 0;
  // Centred, shown and given the focus, in front.
  virtual void show() = 0;
  // Brought in front of other windows, without the focus.
  virtual void orderFront() = 0;
  // Hides the window for good; the window system's resources go on a later turn.
  // No windowWillClose is reported.
  virtual void close() = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMiniaturized() const = 0;

  virtual void setRemainingTime(const std::string& text, bool low) = 0;
  virtual void setGuidance(const std::string& text) = 0;
  virtual void setExtensionPromptVisible(bool visible) = 0;
  virtual void setExtensionQuestion(const std::string& text, bool failed) = 0;
  virtual void setMessage(const std::string& text) = 0;
  // The file name shown above a file card's body.
  virtual void setFilename(const std::string& name) = 0;
  // The drop zone shows `preview` (borrowed until the next call or the wipe; null
  // for none) with the zone's file state.
  virtual void showDropZonePreview(PreviewContent* preview) = 0;
  // The new-card form: the memo or the drop zone shown, and the window's content
  // exactly `height` high, its width free between `minimumWidth` and
  // `maximumWidth`; the top edge stays where it was (it grows downwards).
  virtual void setCompactLayout(bool fileCard, double minimumWidth, double maximumWidth,
                                double height) = 0;

  // What the user typed, read when saving.
  virtual std::string titleText() const = 0;
  virtual std::string memoText() const = 0;
  virtual bool protectChecked() const = 0;
  virtual int typeIndex() const = 0;

  // The wipe of a cleared window, in this order: the title's editor and its undo,
  // the focus; every preview (documents, images, texts); the drop zone; the title,
  // the file name and the memo.
  virtual void wipeContents() = 0;
};

class CardWindowViews {
public:
  virtual ~CardWindowViews() = default;

  // A new hidden window laid out from `content`.
  virtual std::unique_ptr<CardWindowView> makeView(const CardWindowContent& content) = 0;
};

} // namespace zindle
