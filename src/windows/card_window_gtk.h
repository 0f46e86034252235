// The card window over GTK 3: a toplevel dialog-type window (no minimize button)
// kept above ordinary windows, in a window group of its own so that its sheets
// block only it, and added to the application so that its focus counts as the
// application's. Editing and protected windows show their title in a one-line
// ProtectedCopyTextView (an entry would always claim PRIMARY), framed and labelled
// "제목" in editing windows. Return in the title, Ctrl+S and Ctrl+Return save;
// Escape closes. A window closed while the user was in it hands the keyboard to
// the application's window the user was in before. Closing hides the window at once and
// destroys it on a later turn, never inside one of its own signals, and a report to
// the delegate keeps the delegate alive until a later turn. Keeping above and
// centring are requests the window manager may refuse; screen capture cannot be
// kept out on X11 or Wayland.
#pragma once

#include "platform/linux/gtk_window_host.h"
#include "windows/card_window_view.h"

#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace zindle {

class GtkCardWindowView final : public CardWindowView, public GtkWindowHost {
public:
  GtkCardWindowView(GtkApplication* application, const CardWindowContent& content);
  ~GtkCardWindowView() override;
  GtkCardWindowView(const GtkCardWindowView&) = delete;
  GtkCardWindowView& operator=(const GtkCardWindowView&) = delete;

  void setDelegate(std::weak_ptr<CardWindowViewDelegate> delegate) override;
  bool setCaptureExcluded() override { return false; }
  void show() override;
  void orderFront() override;
  void close() override;
  bool isVisible() const override;
  bool isMiniaturized() const override;

  void setRemainingTime(const std::string& text, bool low) override;
  void setGuidance(const std::string& text) override;
  void setExtensionPromptVisible(bool visible) override;
  void setExtensionQuestion(const std::string& text, bool failed) override;
  void setMessage(const std::string& text) override;
  void setFilename(const std::string& name) override;
  void showDropZonePreview(PreviewContent* preview) override;
  void setCompactLayout(bool fileCard, double minimumWidth, double maximumWidth,
                        double height) override;

  std::string titleText() const override;
  std::string memoText() const override;
  bool protectChecked() const override;
  int typeIndex() const override;
  void wipeContents() override;

  GtkWindow* gtkWindow() const override;
  GtkWidget* window() const { return window_; }
  GtkWidget* titleView() const { return title_; }
  GtkWidget* titleLabel() const { return titleLabel_; }
  GtkWidget* memoView() const { return memo_; }
  GtkWidget* body() const { return body_; }
  GtkWidget* dropZone() const { return dropZone_; }
  GtkWidget* remainingLabel() const { return remaining_; }
  // Reports an action as the user's press would.
  void perform(CardWindowAction action);

  struct Signals;

private:
  GtkWidget* button(const CardWindowButton& spec);

  GtkWidget* window_; // our own reference
  GtkApplication* application_;
  GtkWidget* title_ = nullptr;
  GtkWidget* titleLabel_ = nullptr; // editing windows
  GtkWidget* typePicker_ = nullptr;
  GtkWidget* memo_ = nullptr;
  GtkWidget* filename_ = nullptr;
  GtkWidget* body_ = nullptr;
  GtkWidget* dropZone_ = nullptr;
  GtkWidget* protect_ = nullptr;
  GtkWidget* remaining_ = nullptr;
  GtkWidget* guidance_ = nullptr;
  GtkWidget* prompt_ = nullptr;
  GtkWidget* question_ = nullptr;
  GtkWidget* message_ = nullptr;
  std::weak_ptr<CardWindowViewDelegate> delegate_;
  bool closed_ = false;
  bool wiped_ = false;
  bool compact_ = false; // the new-card form: an empty message takes no room
  bool editing_ = false;
  ProtectedCopy protectedCopy_;
  // Where Tab goes in the window, in order: the title, the body, the type picker,
  // then the rest as it stands.
  std::vector<GtkWidget*> focusOrder_;
};

class GtkCardWindowViews final : public CardWindowViews {
public:
  explicit GtkCardWindowViews(GtkApplication* application) : application_(application) {}
  std::unique_ptr<CardWindowView> makeView(const CardWindowContent& content) override;

private:
  GtkApplication* application_;
};

} // namespace zindle
