#include "platform/linux/gtk_pasteboard.h"

#include "base/secret_bytes.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

namespace zindle {
namespace {

constexpr const char* kPasteboardKey = "zindle-pasteboard";
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr const char* kConcealedTarget = "org.nspasteboard.ConcealedType";
constexpr const char* kTransientTarget = "org.nspasteboard.TransientType";
constexpr char kPasswordHint[] = "secret";

enum TargetInfo : guint { textInfo, passwordHintInfo, markerInfo };

GtkPasteboard* pasteboardOf(gpointer owner) {
  return static_cast<GtkPasteboard*>(g_object_get_data(G_OBJECT(owner), kPasteboardKey));
}

} // namespace

GtkPasteboard::~GtkPasteboard() {
  if (clipboard_ && ownerChangeHandler_)
    g_signal_handler_disconnect(clipboard_, ownerChangeHandler_);
  // What we still hold stays on offer (or with a clipboard manager) only while we
  // live; the callbacks must not find this object afterwards.
  if (clipboard_ && holdsOwnContent())
    gtk_clipboard_clear(clipboard_);
  if (owner_)
    g_object_set_data(owner_.get(), kPasteboardKey, nullptr);
  wipeString(text_);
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
  return ownsContent_ && owner_ && gtk_clipboard_get_owner(clipboard_) == owner_.get();
}

bool GtkPasteboard::write(const std::string& text, bool concealed) {
  GtkClipboard* board = clipboard();
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, textInfo);
  if (concealed) {
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHintTarget), 0,
                        passwordHintInfo);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kConcealedTarget), 0, markerInfo);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kTransientTarget), 0, markerInfo);
  }
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  // The new content and its owner are in place before the clipboard can ask for it
  // or release what it held before.
  GObjectPtr<GObject> owner(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
  g_object_set_data(owner.get(), kPasteboardKey, this);
  std::string previous = std::move(text_);
  wipeString(text_); // a short text leaves its bytes behind in the moved-from object
  text_ = text;
  GObjectPtr<GObject> previousOwner = std::exchange(owner_, std::move(owner));
  const bool taken = gtk_clipboard_set_with_owner(board, targets, static_cast<guint>(count),
                                                  &GtkPasteboard::provideText,
                                                  &GtkPasteboard::releaseText, owner_.get());
  gtk_target_table_free(targets, count);
  if (!taken) {
    g_object_set_data(owner_.get(), kPasteboardKey, nullptr);
    owner_ = std::move(previousOwner);
    wipeString(text_);
    text_ = std::move(previous);
    return false;
  }
  if (previousOwner)
    g_object_set_data(previousOwner.get(), kPasteboardKey, nullptr);
  wipeString(previous);
  ownsContent_ = true;
  releaseCounted_ = false;
  ++changeCount_;
  if (!concealed)
    gtk_clipboard_set_can_store(board, nullptr, 0);
  return true;
}

// GTK learns that another client took the clipboard only when it handles the
// server's notice; until then it would clear the other client's content with the
// current server time. So on X the server is asked who owns the clipboard now.
bool GtkPasteboard::serverOwnerIsOurs() const {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gtk_clipboard_get_display(clipboard_);
  if (GDK_IS_X11_DISPLAY(display)) {
    // GDK also knows other clients' windows it has met (as requestors, say).
    GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    return owner && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
  }
#endif
  return true;
}

void GtkPasteboard::clearContents() {
  clipboard();
  // Clearing releases our content, which wipes the text.
  if (holdsOwnContent() && serverOwnerIsOurs())
    gtk_clipboard_clear(clipboard_);
}

long GtkPasteboard::changeCount() const {
  clipboard(); // changes are counted from the first look on
  return changeCount_;
}

void GtkPasteboard::onOwnerChange(GtkClipboard*, GdkEvent*, gpointer self) {
  auto* pasteboard = static_cast<GtkPasteboard*>(self);
  if (pasteboard->holdsOwnContent())
    return;
  // The loss of our content was counted when GTK released it.
  if (std::exchange(pasteboard->releaseCounted_, false))
    return;
  ++pasteboard->changeCount_;
}

void GtkPasteboard::provideText(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  GtkPasteboard* pasteboard = pasteboardOf(owner);
  if (!pasteboard || pasteboard->owner_.get() != owner)
    return;
  switch (info) {
  case textInfo:
    gtk_selection_data_set_text(data, pasteboard->text_.data(),
                                static_cast<gint>(pasteboard->text_.size()));
    return;
  case passwordHintInfo:
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(kPasswordHint),
                           sizeof kPasswordHint - 1);
    return;
  case markerInfo:
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(""), 0);
    return;
  }
}

void GtkPasteboard::releaseText(GtkClipboard*, gpointer owner) {
  GtkPasteboard* pasteboard = pasteboardOf(owner);
  // A content we replaced ourselves was already dealt with by the write.
  if (!pasteboard || pasteboard->owner_.get() != owner)
    return;
  // Losing our content is a change even when no "owner-change" follows (Wayland
  // sends it only while we have the focus).
  pasteboard->ownsContent_ = false;
  pasteboard->releaseCounted_ = true;
  ++pasteboard->changeCount_;
  wipeString(pasteboard->text_);
}

} // namespace zindle
