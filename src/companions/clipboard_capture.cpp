/*
 * Judges clipboard changes from what callers hand in: change counts, type names and a reader. The
 * observer compares each polled count with a baseline that configure, ignoreOwnChange and poll all
 * move, and refuses silently. The policy answers a direct request and throws the reason instead.
 * Both check ownership and type markers before calling the reader.
 */
#include "companions/clipboard_capture.h"

#include "base/unicode.h"
#include "companions/clipboard_history.h"

#include <algorithm>

namespace zindle {
namespace {

template <std::size_t N>
bool sharesType(const std::vector<std::string>& types,
                const std::array<std::string_view, N>& marked) {
  return std::ranges::any_of(types, [&](const std::string& type) {
    return std::ranges::find(marked, type) != marked.end();
  });
}

} // namespace

void ClipboardChangeObserver::configure(bool enabled, bool suspended, long changeCount) {
  // Switching on or resuming adopts the current count, so a copy made while off or suspended is
  // not taken. Repeating the same settings keeps the baseline, and a copy still waiting is found
  // by the next poll.
  if (enabled != enabled_ || suspended != suspended_ || !lastChangeCount_)
    lastChangeCount_ = changeCount;
  enabled_ = enabled;
  suspended_ = suspended;
}

void ClipboardChangeObserver::ignoreOwnChange(long changeCount) {
  // Kept apart from the baseline, which a late answer can move back: after ignoring 8, a poll for
  // 7 sets the baseline to 7, and 8 is still recognised as our own.
  ownChangeCount_ = changeCount;
  lastChangeCount_ = changeCount;
}

bool ClipboardChangeObserver::wouldRead(long changeCount) const {
  return enabled_ && !suspended_ && lastChangeCount_ != changeCount;
}

std::optional<std::string>
ClipboardChangeObserver::poll(long changeCount, const std::vector<std::string>& types, bool owned,
                              const ClipboardTextReader& readText,
                              const std::function<long()>& latestChangeCount) {
  if (!enabled_ || suspended_) {
    lastChangeCount_ = changeCount;
    return std::nullopt;
  }
  if (lastChangeCount_ == changeCount)
    return std::nullopt;
  // Moved before the checks, so a refused change is not read again on the next poll.
  lastChangeCount_ = changeCount;
  if (owned || ownChangeCount_ == changeCount)
    return std::nullopt;
  if (sharesType(types, excludedTypes))
    return std::nullopt;
  std::optional<std::string> text = validClipboardText(readText());
  if (!text)
    return std::nullopt;
  // If the read was for 7 and the count is now 8, the text is dropped; the baseline stays at 7, so
  // 8 still counts as new.
  if (latestChangeCount() != changeCount)
    return std::nullopt;
  if (!ClipboardHistoryState::isKeepable(*text))
    return std::nullopt;
  return text;
}

bool ClipboardChangeObserver::wantsText(const std::vector<std::string>& types) {
  return !sharesType(types, excludedTypes);
}

std::string ClipboardCapturePolicy::text(bool owned, const std::vector<std::string>& types,
                                         const ClipboardTextReader& readText) {
  if (owned || sharesType(types, privateTypes))
    throw userFailure(kPrivateText);
  std::optional<std::string> text = validClipboardText(readText());
  // Ill-formed UTF-8 also lands here, and is reported as not text when types are present.
  if (!text)
    throw userFailure(types.empty() ? kEmptyText : kNotTextText);
  if (ClipboardHistoryState::isBlank(*text))
    throw userFailure(kBlankText);
  return std::move(*text);
}

bool ClipboardCapturePolicy::wantsText(const std::vector<std::string>& types) {
  return !sharesType(types, privateTypes);
}

std::optional<std::string> validClipboardText(std::optional<std::string> text) {
  if (text && !unicode::isValidUtf8(*text))
    return std::nullopt;
  return text;
}

} // namespace zindle
