// Pasteboard is the desktop's general clipboard as the controller sees it: plain
// text written to it, and a change count that grows with every change of its
// content, the application's own writes and other applications' copies alike, so
// that a reader can tell whether it changed since it last looked (and whether the
// change was the one it made itself).
#pragma once

#include <string>

namespace zindle {

class Pasteboard {
public:
  virtual ~Pasteboard() = default;

  // Replaces the whole content with `text` as plain text. True when the desktop
  // took it; on false the content is as it was.
  virtual bool writeString(const std::string& text) = 0;

  // The same for a secret: the content is marked as concealed and transient, so
  // that clipboard managers and histories that honour the marks do not keep it,
  // and it is never handed to a clipboard manager when the application quits.
  virtual bool writeConcealedString(const std::string& text) = 0;

  // Empties the clipboard while it holds the application's own content; whatever
  // another application put there stays.
  virtual void clearContents() = 0;

  virtual long changeCount() const = 0;
};

} // namespace zindle
