// ClipboardHistoryState is the clipboard history as a value: the user's most recent
// copied texts (at most 50, newest first), whether automatic capture is on, and a
// revision that counts every change. It is read from the preference keys "clips",
// "clipboardAutoCapture" and "clipboardRevision" of `privateContent`, repairing
// whatever is malformed there, and hands back those three keys to store after a
// change. Each user builds a fresh one from the stored state, performs one
// operation and saves `preferences()` when the operation reports a change; an
// operation that fails leaves the value exactly as it was. Texts and ids compare
// under canonical equivalence; lengths count UTF-16 code units.
#pragma once

#include "base/failure.h"
#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

enum class ClipboardHistoryError { empty, tooLarge, full, revisionExhausted };

// A user-facing failure of the history (a Vault failure) that names its case.
class ClipboardHistoryFailure : public Failure {
public:
  explicit ClipboardHistoryFailure(ClipboardHistoryError error);
  ClipboardHistoryError error() const { return error_; }

  static const char* text(ClipboardHistoryError error);

private:
  ClipboardHistoryError error_;
};

class ClipboardHistoryState {
public:
  static constexpr std::size_t capacity = 50;
  static constexpr std::size_t maximumTextLength = 20'000;             // UTF-16 code units
  static constexpr std::int64_t revisionLimit = 9'007'199'254'740'991; // 2^53 - 1

  struct Clip {
    std::string id;
    std::string text; // exactly as copied, never trimmed
    std::string key;  // the form `text` compares in
  };
  using MakeID = std::function<std::string()>;

  // Never fails: malformed pieces fall back to an empty history, capture off and
  // revision 0; invalid or repeated clips are dropped, and only the first 50 kept.
  // `makeID` names new clips (a fresh UUID by default).
  explicit ClipboardHistoryState(const Json& privateContent, MakeID makeID = nullptr);

  const std::vector<Clip>& clips() const { return clips_; }
  bool enabled() const { return enabled_; }
  std::int64_t revision() const { return revision_; }

  // Each returns true when it changed the history (raising the revision by one)
  // and false when there was nothing to change; only a change can fail.
  // Adds `text` as the newest clip, or moves the clip holding the same text to the
  // front with its id. At 50 clips a new text needs `allowEviction`, which drops
  // the oldest.
  bool capture(const std::string& text, bool allowEviction);
  bool remove(const std::string& id);
  bool clear();
  bool setEnabled(bool enabled);

  // {"clips": [{"id", "text"}...], "clipboardAutoCapture", "clipboardRevision"}.
  Json preferences() const;

  // Nothing is left once white space and line breaks (Zs, Zl, Zp, U+0009 to
  // U+000D, U+0085) are trimmed from both ends.
  static bool isBlank(std::string_view text);
  // Not blank and at most 20,000 UTF-16 code units long.
  static bool isKeepable(std::string_view text);

private:
  void raiseRevision();

  std::vector<Clip> clips_;
  bool enabled_ = false;
  std::int64_t revision_ = 0;
  MakeID makeID_;
};

} // namespace zindle
