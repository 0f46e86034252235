// A pasteboard in memory: it keeps the last text written and counts changes as the
// desktop one does. A test can make it refuse writes.
#pragma once

#include "platform/pasteboard.h"

#include <optional>
#include <string>

namespace zindle::test {

class FakePasteboard : public Pasteboard {
public:
  bool writeString(const std::string& value) override {
    if (refuseWrites)
      return false;
    text = value;
    ++count;
    return true;
  }
  long changeCount() const override { return count; }

  std::optional<std::string> text; // nothing until something was copied
  long count = 0;
  bool refuseWrites = false;
};

} // namespace zindle::test
