// The pasteboard over GTK's CLIPBOARD selection. GTK has no change count, so this
// keeps its own: every write of ours counts once, and every "owner-change" of the
// clipboard counts once unless the clipboard still holds what we wrote (that
// change is the write already counted). Losing our content counts when GTK
// releases it, so that a copy made elsewhere shows also where "owner-change" does
// not come (Wayland without the focus): a matching count means GTK still holds our
// copy. Plain text is offered in GTK's text targets and may be kept by a clipboard
// manager when the application quits; a concealed copy also offers
// "x-kde-passwordManagerHint" ("secret") and the empty
// "org.nspasteboard.ConcealedType" and "org.nspasteboard.TransientType" markers and
// is never offered for keeping. Each write names its content with a new owner
// object, so nothing GTK remembers of one copy (such as whether it may be stored)
// carries over to the next. The text we hold is wiped when it is replaced, released
// or cleared. The clipboard is taken on first use, which needs an open display.
// Reads ask the owner for its TARGETS, then for a listed password-manager hint, then
// for the text, each answer arriving through the main loop (never a nested one);
// the protocol's own targets (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS) are not
// content types.
#pragma once

#include "platform/linux/glib_ptr.h"
#include "platform/pasteboard.h"

#include <set>
#include <string>

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GtkSelectionData GtkSelectionData;
typedef union _GdkEvent GdkEvent;

namespace zindle {

class GtkPasteboard final : public Pasteboard {
public:
  GtkPasteboard() = default;
  ~GtkPasteboard() override;
  GtkPasteboard(const GtkPasteboard&) = delete;
  GtkPasteboard& operator=(const GtkPasteboard&) = delete;

  bool writeString(const std::string& text) override { return write(text, false); }
  bool writeConcealedString(const std::string& text) override { return write(text, true); }
  // Drops our content only while GTK still holds it as ours (its clear callback has
  // not run) and, on X, the server still names us the owner: another client's copy
  // is never touched.
  void clearContents() override;
  long changeCount() const override;
  // Clears PRIMARY while GTK holds it for one of our widgets (a web view's or a
  // text view's selection) and, on X, the server names one of our windows its
  // owner.
  void releasePrimarySelection() override;
  void readContents(std::function<bool(const std::vector<std::string>&)> wantsText,
                    std::function<void(PasteboardContents)> done) override;

  struct Read; // one read on its way; outlives the pasteboard when it must

private:
  GtkClipboard* clipboard() const;
  bool holdsOwnContent() const;
  static bool serverOwnerIsOurs(GtkClipboard* clipboard);
  bool write(const std::string& text, bool concealed);

  static void onOwnerChange(GtkClipboard* clipboard, GdkEvent* event, gpointer self);
  static void provideText(GtkClipboard* clipboard, GtkSelectionData* data, guint info,
                          gpointer owner);
  static void releaseText(GtkClipboard* clipboard, gpointer owner);

  mutable GtkClipboard* clipboard_ = nullptr;
  mutable gulong ownerChangeHandler_ = 0;
  mutable long changeCount_ = 0;
  GObjectPtr<GObject> owner_; // names our current content on the clipboard
  std::string text_;
  bool ownsContent_ = false;
  bool releaseCounted_ = false; // the next "owner-change" is that release
  std::set<Read*> reads_;       // told when the pasteboard goes
};

} // namespace zindle
