// Pasteboard is the desktop's general clipboard as the controllers see it: plain
// text written to it, and a change count that grows with every change of its
// content, the application's own writes and other applications' copies alike, so
// that a reader can tell whether it changed since it last looked (and whether the
// change was the one it made itself). What it holds is read asynchronously: the
// content's type names and its plain text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

// The clipboard's content as one read found it.
struct PasteboardContents {
  long changeCount = 0; // the change count when the read was asked for
  // The names of the content's types; empty when the clipboard holds nothing. A
  // password manager's "secret" hint reads as "org.nspasteboard.ConcealedType".
  std::vector<std::string> types;
  // The plain text: none when the content has none, or when it was not wanted.
  std::optional<std::string> text;
};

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

  // Gives up the primary selection (text selected in one of the application's
  // windows, pasted with the middle button) while the application holds it; a
  // selection another application made stays. Nothing where there is none.
  virtual void releasePrimarySelection() = 0;

  // Reads the types and, when `wantsText` answers true for them, the plain text.
  // `done` runs later on the main thread, never inside this call, and not at all
  // once the pasteboard is gone. The content may have changed by then: compare
  // the change count.
  virtual void readContents(std::function<bool(const std::vector<std::string>& types)> wantsText,
                            std::function<void(PasteboardContents)> done) = 0;
};

} // namespace zindle
