// Automatic capture as the controller runs it. A poll looks at the change count
// only; the pasteboard is read (types first, the text only when the markers allow)
// after the count moved, one read at a time, and the answer is judged at the count
// the read was asked at: a copy made while it was on its way is taken by the next
// poll, never mixed up with the one before.
#include "companions/companions_controller.h"

#include "companions/clipboard_history.h"

namespace zindle {
namespace {

constexpr Duration kPollInterval{0.5};
constexpr const char* kCaptureFailedText =
    "클립보드를 저장하지 못했어요. 자동 수집을 확인해주세요.";
constexpr const char* kChangedWhileReadText = "클립보드가 바뀌었어요. 다시 가져오기를 눌러주세요.";

const Json& privateContentOf(const Json& state) {
  static const Json empty = Json::object();
  const Json* content = objectMember(state, "privateContent");
  return content ? *content : empty;
}

} // namespace

void CompanionsController::installClipboardCapture() {
  configureClipboardCapture();
  state_.clipboardPollTimer = services_.scheduler.scheduleTimer(
      kPollInterval, true, TimerMode::common, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->pollClipboardCapture();
      });
  // The system events that resume capture (unlock, the session back) reach
  // resumeClipboardCapture through the controller's system-event handlers.
}

void CompanionsController::stopClipboardCapture() {
  if (auto timer = std::move(state_.clipboardPollTimer))
    timer->invalidate();
}

void CompanionsController::configureClipboardCapture() {
  if (!store_.cards)
    return;
  const ClipboardHistoryState history(privateContentOf(stateDocument()));
  state_.clipboardObserver.configure(history.enabled(), state_.clipboardSystemSuspended,
                                     services_.pasteboard.changeCount());
}

void CompanionsController::resumeClipboardCapture() {
  state_.clipboardSystemSuspended = false;
  configureClipboardCapture();
}

void CompanionsController::suspendClipboardCapture() {
  state_.clipboardSystemSuspended = true;
  configureClipboardCapture();
}

void CompanionsController::ignoreOwnClipboardChange(long changeCount) {
  state_.clipboardObserver.ignoreOwnChange(changeCount);
}

void CompanionsController::pollClipboardCapture() {
  if (!store_.cards || panel_.loadFailed() || state_.clipboardReadPending)
    return;
  Pasteboard& pasteboard = services_.pasteboard;
  ClipboardChangeObserver& observer = state_.clipboardObserver;
  const long count = pasteboard.changeCount();
  const bool owned = reads_.ownsProtectedClipboard(count);
  if (!observer.wouldRead(count) || owned) {
    // The observer moves its baseline, or passes over our protected copy, without
    // anything being read.
    observer.poll(
        count, {}, owned, [] { return std::nullopt; }, [count] { return count; });
    return;
  }
  state_.clipboardReadPending = true;
  pasteboard.readContents(&ClipboardChangeObserver::wantsText,
                          [weak = weakSelf()](PasteboardContents contents) {
                            if (const auto self = weak.lock())
                              self->clipboardContentsArrived(contents);
                          });
}

void CompanionsController::clipboardContentsArrived(const PasteboardContents& contents) {
  state_.clipboardReadPending = false;
  Pasteboard& pasteboard = services_.pasteboard;
  const std::optional<std::string> text = state_.clipboardObserver.poll(
      contents.changeCount, contents.types, reads_.ownsProtectedClipboard(contents.changeCount),
      [&] { return contents.text; }, [&pasteboard] { return pasteboard.changeCount(); });
  if (text)
    captureClipboardText(*text);
}

void CompanionsController::captureClipboardText(const std::string& text) {
  if (!store_.cards)
    return;
  // The capture changes the store: it waits its turn behind a save in flight, and
  // reads the history as it stands then.
  store_.writes->queue([weak = weakSelf(), text] {
    if (const auto self = weak.lock())
      self->storeClipboardText(text);
  });
}

void CompanionsController::storeClipboardText(const std::string& text) {
  if (!store_.cards)
    return;
  ClipboardHistoryState history(privateContentOf(stateDocument()));
  if (!history.enabled())
    return;
  try {
    if (!history.capture(text, true))
      return;
  } catch (...) {
    return panel_.jsEvent("quovin-notice", kCaptureFailedText);
  }
  store_.cards->savePreferences(
      history.preferences(), [weak = weakSelf()](std::exception_ptr error) {
        const auto self = weak.lock();
        if (!self)
          return;
        if (error)
          return self->panel_.jsEvent("quovin-notice", kCaptureFailedText);
        self->panel_.publishState(false);
      });
}

void CompanionsController::capturableClipboardText(ClipboardTextCompletion completion) {
  if (!completion)
    return;
  Pasteboard& pasteboard = services_.pasteboard;
  // Our own protected copy is refused without being read back.
  if (reads_.ownsProtectedClipboard(pasteboard.changeCount()))
    return completion(userFailure(ClipboardCapturePolicy::kPrivateText));
  pasteboard.readContents(
      &ClipboardCapturePolicy::wantsText,
      [weak = weakSelf(), completion = std::move(completion)](PasteboardContents contents) {
        const auto self = weak.lock();
        if (!self)
          return;
        const long count = contents.changeCount;
        ClipboardTextResult result = std::string();
        try {
          result = ClipboardCapturePolicy::text(self->reads_.ownsProtectedClipboard(count),
                                                contents.types,
                                                [&] { return std::move(contents.text); });
          if (self->services_.pasteboard.changeCount() != count)
            result = userFailure(kChangedWhileReadText);
        } catch (const Failure& failure) {
          result = failure;
        }
        completion(std::move(result));
      });
}

} // namespace zindle
