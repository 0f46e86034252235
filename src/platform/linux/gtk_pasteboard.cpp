#include "platform/linux/gtk_pasteboard.h"

#include <gtk/gtk.h>

namespace zindle {
namespace {

constexpr const char* kPasteboardKey = "zindle-pasteboard";

GtkPasteboard* pasteboardOf(gpointer owner) {
  return static_cast<GtkPasteboard*>(g_object_get_data(G_OBJECT(owner), kPasteboardKey));
}

} // namespace

GtkPasteboard::GtkPasteboard()
    : owner_(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr))) {
  g_object_set_data(owner_.get(), kPasteboardKey, this);
}

GtkPasteboard::~GtkPasteboard() {
  if (clipboard_ && ownerChangeHandler_)
    g_signal_handler_disconnect(clipboard_, ownerChangeHandler_);
  // What we still hold stays on offer (or with a clipboard manager) only while we
  // live; the callbacks must not find this object afterwards.
  if (clipboard_ && holdsOwnContent())
    gtk_clipboard_clear(clipboard_);
  g_object_set_data(owner_.get(), kPasteboardKey, nullptr);
}

GtkClipboard* GtkPasteboard::clipboard() const {
  if (!clipboard_) {
    clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    ownerChangeHandler_ =
        g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&GtkPasteboard::onOwnerChange),
                         const_cast<GtkPasteboard*>(this));
  }
  return clipboard_;
}

bool GtkPasteboard::holdsOwnContent() const {
  return ownsContent_ && gtk_clipboard_get_owner(clipboard_) == owner_.get();
}

bool GtkPasteboard::writeString(const std::string& text) {
  GtkClipboard* board = clipboard();
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  // The text is in place before the clipboard can ask for it.
  std::string previous = std::move(text_);
  text_ = text;
  const bool taken = gtk_clipboard_set_with_owner(board, targets, static_cast<guint>(count),
                                                  &GtkPasteboard::provideText,
                                                  &GtkPasteboard::releaseText, owner_.get());
  gtk_target_table_free(targets, count);
  if (!taken) {
    text_ = std::move(previous);
    return false;
  }
  ownsContent_ = true;
  ++changeCount_;
  gtk_clipboard_set_can_store(board, nullptr, 0);
  return true;
}

long GtkPasteboard::changeCount() const {
  clipboard(); // changes are counted from the first look on
  return changeCount_;
}

void GtkPasteboard::onOwnerChange(GtkClipboard*, GdkEvent*, gpointer self) {
  auto* pasteboard = static_cast<GtkPasteboard*>(self);
  if (!pasteboard->holdsOwnContent())
    ++pasteboard->changeCount_;
}

void GtkPasteboard::provideText(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
  if (GtkPasteboard* pasteboard = pasteboardOf(owner))
    gtk_selection_data_set_text(data, pasteboard->text_.data(),
                                static_cast<gint>(pasteboard->text_.size()));
}

void GtkPasteboard::releaseText(GtkClipboard*, gpointer owner) {
  if (GtkPasteboard* pasteboard = pasteboardOf(owner)) {
    pasteboard->ownsContent_ = false;
    pasteboard->text_.clear();
  }
}

} // namespace zindle
