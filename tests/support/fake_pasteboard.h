// A pasteboard in memory: it keeps the last text written, its types, whether it
// was written concealed, and counts changes as the desktop one does. A test can make
// it refuse writes, copy something as another application would, and answers the
// reads itself (answerReads), so that it can change the content while one is on its
// way.
#pragma once

#include "platform/pasteboard.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindle::test {

class FakePasteboard : public Pasteboard {
public:
  static constexpr const char* kTextType = "UTF8_STRING";

  ~FakePasteboard() override;

  bool writeString(const std::string& value) override { return write(value, false); }
  bool writeConcealedString(const std::string& value) override { return write(value, true); }
  void clearContents() override {
    if (!ours)
      return;
    text.reset();
    types.clear();
    concealed = false;
    ours = false;
    ++count;
    ++clears;
  }
  long changeCount() const override { return count; }
  void releasePrimarySelection() override { ++primaryReleases; }

  void readContents(std::function<bool(const std::vector<std::string>&)> wantsText,
                    std::function<void(PasteboardContents)> done) override {
    reads.push_back({count, std::move(wantsText), std::move(done)});
  }

  // Another application's copy: `value` (none for content without text) offered as
  // `offered`, by default the plain text type alone (nothing without text).
  void foreignCopy(std::optional<std::string> value,
                   std::optional<std::vector<std::string>> offered = std::nullopt) {
    types = offered ? *offered
            : value ? std::vector<std::string>{kTextType}
                    : std::vector<std::string>{};
    text = std::move(value);
    concealed = false;
    ours = false;
    ++count;
  }

  // Answers the reads asked for so far with what the pasteboard holds now; the
  // number answered.
  std::size_t answerReads() {
    std::deque<Read> pending = std::exchange(reads, {});
    for (Read& read : pending) {
      PasteboardContents contents{read.count, types, std::nullopt};
      if (read.wantsText && read.wantsText(types))
        contents.text = text;
      read.done(std::move(contents));
    }
    return pending.size();
  }

  struct Read {
    long count; // the change count when it was asked for
    std::function<bool(const std::vector<std::string>&)> wantsText;
    std::function<void(PasteboardContents)> done;
  };

  std::optional<std::string> text; // nothing until something was copied
  std::vector<std::string> types;
  bool concealed = false;
  bool ours = false; // the content is the application's own
  long count = 0;
  int clears = 0; // own content withdrawn by clearContents
  bool refuseWrites = false;
  int primaryReleases = 0;
  std::deque<Read> reads; // asked for and not yet answered

private:
  bool write(const std::string& value, bool secret) {
    if (refuseWrites)
      return false;
    text = value;
    types = {kTextType};
    if (secret)
      types.insert(types.end(), {"x-kde-passwordManagerHint", "org.nspasteboard.ConcealedType",
                                 "org.nspasteboard.TransientType"});
    concealed = secret;
    ours = true;
    ++count;
    return true;
  }
};

} // namespace zindle::test
