// Automatic capture as the controller runs it. A poll looks at the change count
// only; the pasteboard is read (types first, the text only when the markers allow)
// after the count moved, one read at a time, and the answer is judged at the count
// the read was asked at: a copy made while it was on its way is taken by the next
// poll, never mixed up with the one before.
#include "app/app_delegate.h"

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

void AppDelegate::installClipboardCapture() {
  configureClipboardCapture();
  companions_.clipboardPollTimer = platform_.scheduler.scheduleTimer(
      kPollInterval, true, TimerMode::common, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->pollClipboardCapture();
      });
  // The system events that resume capture (unlock, the session back) reach
  // resumeClipboardCapture through the controller's system-event handlers.
}

void AppDelegate::stopClipboardCapture() {
  if (auto timer = std::move(companions_.clipboardPollTimer))
    timer->invalidate();
}

void AppDelegate::configureClipboardCapture() {
  if (!store_.cards)
    return;
  const ClipboardHistoryState history(privateContentOf(state()));
  companions_.clipboardObserver.configure(history.enabled(), companions_.clipboardSystemSuspended,
                                          platform_.pasteboard.changeCount());
}

void AppDelegate::resumeClipboardCapture() {
  companions_.clipboardSystemSuspended = false;
  configureClipboardCapture();
}

void AppDelegate::pollClipboardCapture() {
  if (!store_.cards || shell_.loadFailed || companions_.clipboardReadPending)
    return;
  Pasteboard& pasteboard = platform_.pasteboard;
  ClipboardChangeObserver& observer = companions_.clipboardObserver;
  const long count = pasteboard.changeCount();
  const bool owned = protectedClipboard().owns(count);
  if (!observer.wouldRead(count) || owned) {
    // The observer moves its baseline, or passes over our protected copy, without
    // anything being read.
    observer.poll(
        count, {}, owned, [] { return std::nullopt; }, [count] { return count; });
    return;
  }
  companions_.clipboardReadPending = true;
  pasteboard.readContents(&ClipboardChangeObserver::wantsText,
                          [weak = weakSelf()](PasteboardContents contents) {
                            if (const auto self = weak.lock())
                              self->clipboardContentsArrived(contents);
                          });
}

void AppDelegate::clipboardContentsArrived(const PasteboardContents& contents) {
  companions_.clipboardReadPending = false;
  Pasteboard& pasteboard = platform_.pasteboard;
  const std::optional<std::string> text = companions_.clipboardObserver.poll(
      contents.changeCount, contents.types, protectedClipboard().owns(contents.changeCount),
      [&] { return contents.text; }, [&pasteboard] { return pasteboard.changeCount(); });
  if (text)
    captureClipboardText(*text);
}

void AppDelegate::captureClipboardText(const std::string& text) {
  if (!store_.cards)
    return;
  ClipboardHistoryState history(privateContentOf(state()));
  if (!history.enabled())
    return;
  try {
    if (!history.capture(text, true))
      return;
    store_.cards->savePreferences(history.preferences());
  } catch (...) {
    jsEvent("quovin-notice", kCaptureFailedText);
    return;
  }
  publishState(false);
}

void AppDelegate::capturableClipboardText(ClipboardTextCompletion completion) {
  if (!completion)
    return;
  Pasteboard& pasteboard = platform_.pasteboard;
  // Our own protected copy is refused without being read back.
  if (protectedClipboard().owns(pasteboard.changeCount()))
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
          result =
              ClipboardCapturePolicy::text(self->protectedClipboard().owns(count), contents.types,
                                           [&] { return std::move(contents.text); });
          if (self->platform_.pasteboard.changeCount() != count)
            result = userFailure(kChangedWhileReadText);
        } catch (const Failure& failure) {
          result = failure;
        }
        completion(std::move(result));
      });
}

} // namespace zindle
