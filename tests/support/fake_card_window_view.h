// Card window views without a window system. A view keeps what it was told to show
// and lets a test do what the user would: close it, press its buttons, select text
// and copy it (through the protected copy when one is installed, else onto the
// given pasteboard, as the real views do). FakeCardWindowViews makes them and knows
// the ones still alive.
#pragma once

#include "platform/pasteboard.h"
#include "windows/card_window_view.h"

#include <string>
#include <utility>
#include <vector>

namespace zindle::test {

class FakeCardWindowViews;

class FakeCardWindowView : public CardWindowView {
public:
  FakeCardWindowView(FakeCardWindowViews& owner, const CardWindowContent& content);
  ~FakeCardWindowView() override;

  void setDelegate(std::weak_ptr<CardWindowViewDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  bool setCaptureExcluded() override {
    captureExclusionRequested = true;
    return false;
  }
  void show() override;
  void orderFront() override;
  void close() override;
  bool isVisible() const override { return visible; }
  bool isMiniaturized() const override { return miniaturized; }

  void setRemainingTime(const std::string& text, bool low) override {
    remainingTime = text;
    remainingLow = low;
  }
  void setGuidance(const std::string& text) override { guidance = text; }
  void setExtensionPromptVisible(bool visible) override { promptVisible = visible; }
  void setExtensionQuestion(const std::string& text, bool failed) override {
    question = text;
    questionFailed = failed;
  }
  void setMessage(const std::string& text) override { message = text; }
  void setFilename(const std::string& name) override { filename = name; }
  void showDropZonePreview(PreviewContent* preview) override {
    dropZonePreview = preview;
    ++dropZonePreviewShows;
  }
  void setCompactLayout(bool fileCard, double minimumWidth, double maximumWidth,
                        double height) override {
    compactFile = fileCard;
    compactWidths = {minimumWidth, maximumWidth};
    compactHeight = height;
    ++compactLayouts;
  }

  std::string titleText() const override { return title; }
  std::string memoText() const override { return memo; }
  bool protectChecked() const override { return protect; }
  int typeIndex() const override { return type; }
  void wipeContents() override;

  // What the user does. Each reports as the real view would.
  void userClose();
  void press(CardWindowAction action);
  // Selects `text` and presses Ctrl+C: the protected copy's answer, or whether
  // the pasteboard took the text when there is none.
  bool copySelection(const std::string& text);
  // The buttons' titles, in order.
  std::vector<std::string> buttonTitles() const;

  CardWindowContent content;
  Pasteboard* pasteboard = nullptr;
  bool captureExclusionRequested = false;
  bool visible = false;
  bool miniaturized = false;
  bool closed = false;
  int shows = 0;
  int frontOrders = 0;
  bool wiped = false;
  std::string title;
  std::string memo;
  std::string filename;
  bool protect = false;
  int type = 0;
  std::string remainingTime;
  bool remainingLow = false;
  std::string guidance;
  bool promptVisible = false;
  std::string question;
  bool questionFailed = false;
  std::string message;
  PreviewContent* dropZonePreview = nullptr;
  int dropZonePreviewShows = 0;
  bool compactFile = false;
  std::pair<double, double> compactWidths;
  double compactHeight = 0;
  int compactLayouts = 0;

private:
  FakeCardWindowViews& owner_;
  std::weak_ptr<CardWindowViewDelegate> delegate_;
};

class FakeCardWindowViews : public CardWindowViews {
public:
  std::unique_ptr<CardWindowView> makeView(const CardWindowContent& content) override;

  // The views alive, in the order they were made.
  std::vector<FakeCardWindowView*> live;
  int made = 0;
  Pasteboard* pasteboard = nullptr; // given to every view made from now on
};

} // namespace zindle::test
