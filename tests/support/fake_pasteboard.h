// A pasteboard in memory: it keeps the last text written, whether it was written
// concealed, and counts changes as the desktop one does. A test can make it refuse
// writes, or copy something as another application would.
#pragma once

#include "platform/pasteboard.h"

#include <optional>
#include <string>

namespace zindle::test {

class FakePasteboard : public Pasteboard {
public:
  bool writeString(const std::string& value) override { return write(value, false); }
  bool writeConcealedString(const std::string& value) override { return write(value, true); }
  void clearContents() override {
    if (!ours)
      return;
    text.reset();
    concealed = false;
    ours = false;
    ++count;
    ++clears;
  }
  long changeCount() const override { return count; }

  // Another application's copy.
  void foreignCopy(const std::string& value) {
    text = value;
    concealed = false;
    ours = false;
    ++count;
  }

  std::optional<std::string> text; // nothing until something was copied
  bool concealed = false;
  bool ours = false; // the content is the application's own
  long count = 0;
  int clears = 0; // own content withdrawn by clearContents
  bool refuseWrites = false;

private:
  bool write(const std::string& value, bool secret) {
    if (refuseWrites)
      return false;
    text = value;
    concealed = secret;
    ours = true;
    ++count;
    return true;
  }
};

} // namespace zindle::test
