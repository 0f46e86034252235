/*
 * Loads the stored history, applies one change to it and hands back the values to save. The
 * constructor and capture give each clip a canonical key, by which equal texts are found, so the
 * list holds no text twice. Each change makes its refusing checks first, then calls raiseRevision,
 * which may throw, and edits the members last; that order is what leaves a failed operation
 * without effect.
 */
#include "companions/clipboard_history.h"

#include "base/failure.h"
#include "base/unicode.h"
#include "base/uuid.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zindle {
namespace {

// The form under which two texts (or ids) are the same: canonical equivalence.
// Ill-formed text, which no valid text can equal, keeps its own bytes behind a
// byte that never occurs in UTF-8.
std::string canonicalKey(std::string_view text) {
  if (unicode::isValidUtf8(text))
    return unicode::nfc(text);
  std::string key(1, '\xff');
  key.append(text);
  return key;
}

bool readEnabled(const Json& content) {
  // Only a JSON boolean turns capture on; a stored 1 or "true" reads as off.
  const Json* value = member(content, "clipboardAutoCapture");
  return value && value->is_boolean() && value->get<bool>();
}

std::int64_t readRevision(const Json& content) {
  const Json* value = member(content, "clipboardRevision");
  if (!value)
    return 0;
  constexpr std::int64_t limit = ClipboardHistoryState::revisionLimit;
  // Compared while still unsigned, so a value beyond the signed range gives 0 instead of being
  // cast to a negative number.
  if (value->is_number_unsigned())
    return value->get<std::uint64_t>() <= static_cast<std::uint64_t>(limit)
               ? static_cast<std::int64_t>(value->get<std::uint64_t>())
               : 0;
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    return n >= 0 && n <= limit ? n : 0;
  }
  // A whole number stored as a float is accepted: 12.0 reads as 12, while 12.5 and -1.0 give 0.
  if (value->is_number_float()) {
    const double n = value->get<double>();
    // Every integer up to the limit is exact in a double.
    if (std::isfinite(n) && n >= 0 && n <= static_cast<double>(limit) && std::floor(n) == n)
      return static_cast<std::int64_t>(n);
  }
  return 0;
}

} // namespace

ClipboardHistoryFailure::ClipboardHistoryFailure(ClipboardHistoryError error)
    : Failure(userFailure(text(error))), error_(error) {}

const char* ClipboardHistoryFailure::text(ClipboardHistoryError error) {
  switch (error) {
  case ClipboardHistoryError::empty:
    return "클립보드에 텍스트가 없어요. 텍스트를 복사한 뒤 다시 눌러주세요.";
  case ClipboardHistoryError::tooLarge:
    return "20,000자 이하의 텍스트만 보관할 수 있어요.";
  case ClipboardHistoryError::full:
    return "클립보드가 가득 찼어요. 오래된 항목을 지우고 추가할지 확인해주세요.";
  case ClipboardHistoryError::revisionExhausted:
    break;
  }
  return "클립보드 기록 상태를 갱신할 수 없어요. 앱을 다시 실행해 주세요.";
}

ClipboardHistoryState::ClipboardHistoryState(const Json& privateContent, MakeID makeID)
    : enabled_(readEnabled(privateContent)), revision_(readRevision(privateContent)),
      makeID_(makeID ? std::move(makeID) : MakeID(&makeUuid)) {
  const Json* stored = arrayMember(privateContent, "clips");
  // One element that is not an object empties the whole list, whereas a malformed object in the
  // loop below loses only itself. The switch and the revision are already read and stay as they
  // are.
  if (!stored || !std::ranges::all_of(*stored, [](const Json& e) { return e.is_object(); }))
    return;
  std::set<std::string> seenIDs;
  std::set<std::string> seenTexts;
  for (const Json& element : *stored) {
    // Counts accepted clips, not stored elements: with 3 invalid entries among the first 53, the
    // other 50 all load.
    if (clips_.size() == capacity)
      break;
    const Json* idValue = member(element, "id");
    const Json* textValue = member(element, "text");
    if (!idValue || !idValue->is_string() || !textValue || !textValue->is_string())
      continue;
    const std::string* id = &idValue->get_ref<const std::string&>();
    const std::string* text = &textValue->get_ref<const std::string&>();
    // Tested before the id is claimed, so a clip dropped here leaves its id free for a later one.
    if (id->empty() || !isKeepable(*text))
      continue;
    // A clip dropped for its repeated text still claims its id.
    if (!seenIDs.insert(canonicalKey(*id)).second)
      continue;
    // With (a, "x"), (b, "x"), (b, "y") stored, the second falls to its text and the third to its
    // id, leaving only the first.
    std::string key = canonicalKey(*text);
    if (!seenTexts.insert(key).second)
      continue;
    clips_.push_back({*id, *text, std::move(key)});
  }
}

bool ClipboardHistoryState::isBlank(std::string_view text) {
  return unicode::trimmed(text).empty();
}

bool ClipboardHistoryState::isKeepable(std::string_view text) {
  return !isBlank(text) && unicode::utf16Length(text) <= maximumTextLength;
}

void ClipboardHistoryState::raiseRevision() {
  // The limit itself can be reached but not passed, which keeps the revision within the range
  // readRevision accepts back.
  if (revision_ >= revisionLimit)
    throw ClipboardHistoryFailure(ClipboardHistoryError::revisionExhausted);
  ++revision_;
}

bool ClipboardHistoryState::capture(const std::string& text, bool allowEviction) {
  // The two halves of isKeepable are tested separately so that each refusal carries its own error.
  if (isBlank(text))
    throw ClipboardHistoryFailure(ClipboardHistoryError::empty);
  if (unicode::utf16Length(text) > maximumTextLength)
    throw ClipboardHistoryFailure(ClipboardHistoryError::tooLarge);

  std::string key = canonicalKey(text);
  const auto same = std::ranges::find_if(clips_, [&](const Clip& clip) { return clip.key == key; });
  if (same != clips_.end()) {
    // The text is already newest: the revision stays, and the caller has nothing to save.
    if (same == clips_.begin())
      return false;
    raiseRevision();
    // Moves one clip and keeps the order of the rest: A B C D with C matched becomes C A B D. The
    // clip keeps its stored spelling, even if the new text is only canonically equal.
    std::rotate(clips_.begin(), same, same + 1);
    return true;
  }
  // Comes after the search for an equal text, so a full history can still bring an existing clip
  // forward without eviction.
  if (clips_.size() >= capacity && !allowEviction)
    throw ClipboardHistoryFailure(ClipboardHistoryError::full);
  // The id is made before the revision rises, so a makeID_ that throws changes nothing.
  Clip clip{makeID_(), text, std::move(key)};
  raiseRevision();
  clips_.insert(clips_.begin(), std::move(clip));
  // Inserting into 50 clips gives 51; the resize cuts the last, which is the oldest.
  if (clips_.size() > capacity)
    clips_.resize(capacity);
  return true;
}

bool ClipboardHistoryState::remove(const std::string& id) {
  const std::string key = canonicalKey(id);
  const auto matches = [&](const Clip& clip) { return canonicalKey(clip.id) == key; };
  // An unknown id returns false before raiseRevision, so it uses up no revision and cannot fail at
  // the limit.
  if (std::ranges::none_of(clips_, matches))
    return false;
  raiseRevision();
  std::erase_if(clips_, matches);
  return true;
}

bool ClipboardHistoryState::clear() {
  if (clips_.empty())
    return false;
  raiseRevision();
  clips_.clear();
  return true;
}

bool ClipboardHistoryState::setEnabled(bool enabled) {
  if (enabled == enabled_)
    return false;
  raiseRevision();
  enabled_ = enabled;
  return true;
}

// The comparison key is not stored; the constructor derives it again from the text.
Json ClipboardHistoryState::preferences() const {
  Json clips = Json::array();
  for (const Clip& clip : clips_)
    clips.push_back({{"id", clip.id}, {"text", clip.text}});
  return {{"clips", std::move(clips)},
          {"clipboardAutoCapture", enabled_},
          {"clipboardRevision", revision_}};
}

} // namespace zindle
