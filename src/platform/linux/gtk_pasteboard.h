// The pasteboard over GTK's CLIPBOARD selection. GTK has no change count, so this
// keeps its own: every write of ours counts once, and every "owner-change" of the
// clipboard counts once unless the clipboard still holds what we wrote (that
// change is the write already counted). Text is offered in GTK's text targets and
// may be kept by a clipboard manager when the application quits. The clipboard is
// taken on first use, which needs an open display.
#pragma once

#include "platform/linux/glib_ptr.h"
#include "platform/pasteboard.h"

#include <string>

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GtkSelectionData GtkSelectionData;
typedef union _GdkEvent GdkEvent;

namespace zindle {

class GtkPasteboard final : public Pasteboard {
public:
  GtkPasteboard();
  ~GtkPasteboard() override;
  GtkPasteboard(const GtkPasteboard&) = delete;
  GtkPasteboard& operator=(const GtkPasteboard&) = delete;

  bool writeString(const std::string& text) override;
  long changeCount() const override;

private:
  GtkClipboard* clipboard() const;
  bool holdsOwnContent() const;

  static void onOwnerChange(GtkClipboard* clipboard, GdkEvent* event, gpointer self);
  static void provideText(GtkClipboard* clipboard, GtkSelectionData* data, guint info,
                          gpointer owner);
  static void releaseText(GtkClipboard* clipboard, gpointer owner);

  mutable GtkClipboard* clipboard_ = nullptr;
  mutable gulong ownerChangeHandler_ = 0;
  mutable long changeCount_ = 0;
  GObjectPtr<GObject> owner_; // names our content on the clipboard
  std::string text_;
  bool ownsContent_ = false;
};

} // namespace zindle
